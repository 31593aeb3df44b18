// Blocks of audio samples and the per-player queues that carry them to the
// playback device: every queue is registered process-wide for its lifetime,
// and the device's callback mixes the front block of each queue into its
// output channels, then removes it and counts the source frames it played.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace kesa::audio {

/// A block of channel-planar samples: channel c holds `frames_` samples from
/// sample index c x `frames_`. Never resized after construction.
class audio_buffer {
public:
    /// Zero-filled; `source_frames` 0 stands for `frames`.
    audio_buffer(std::uint32_t frames, std::uint32_t bytes_per_sample, std::uint32_t channels,
                 std::uint32_t source_frames = 0);
    ~audio_buffer();
    audio_buffer(const audio_buffer&) = delete;
    audio_buffer& operator=(const audio_buffer&) = delete;

    /// frames x bytes per sample x channels.
    std::uint64_t buffer_size() const;
    float* float_data() { return reinterpret_cast<float*>(data_); }
    const float* float_data() const { return reinterpret_cast<const float*>(data_); }

    std::uint8_t* data_ = nullptr;
    std::uint32_t frames_ = 0;
    std::uint32_t bytes_per_sample_ = 0;
    std::uint32_t channels_ = 0;
    std::uint32_t source_frames_ = 0;
};

using channel_map = std::map<int, int>;
using gain_map = std::map<int, float>;

/// One player's road to the playback device.
class audio_buffer_queue {
public:
    /// Registers the queue in the process-wide list.
    audio_buffer_queue();
    /// `clear`, then unregisters.
    ~audio_buffer_queue();
    audio_buffer_queue(const audio_buffer_queue&) = delete;
    audio_buffer_queue& operator=(const audio_buffer_queue&) = delete;

    void push(std::shared_ptr<audio_buffer> buffer);
    /// Drops every block and resets the consumed frames.
    void clear();
    std::size_t size() const;
    std::size_t get_queued_count() const { return size(); }
    std::uint32_t get_consumed_frames() const;
    void reset_consumed_frames();
    /// Reads the consumed frames and resets them in one step.
    std::uint32_t take_consumed_frames();
    channel_map get_channel_map() const;
    void set_channel_map(const channel_map& map);
    gain_map get_channel_gains() const;
    void set_channel_gains(const gain_map& gains);
    gain_map get_gain_map() const { return get_channel_gains(); }
    void set_gain_map(const gain_map& gains) { set_channel_gains(gains); }

    /// Adds every queue's front block, through its channel map and gains, to
    /// output channel `channel` of the mono block `out`; true when a queue
    /// held a block. For the playback device's callback.
    static bool mix_channel(std::int32_t channel, const std::shared_ptr<audio_buffer>& out);
    /// Removes the front block of every queue, counting its source frames.
    static void pop_all();

    std::recursive_mutex& mutex() const { return mutex_; }

private:
    std::deque<std::shared_ptr<audio_buffer>> buffers_;
    std::uint32_t consumed_frames_ = 0;
    channel_map channel_map_;
    gain_map gain_map_;
    mutable std::recursive_mutex mutex_;
};

/// What a player needs of a playback device.
class audio_device {
public:
    virtual ~audio_device() = default;
    virtual bool is_playback() const = 0;
    virtual std::int32_t get_sample_rate() const = 0;
    /// Frames per callback.
    virtual std::int32_t get_sampling_size() const = 0;
};

/// The process-wide device manager, as far as players ask it.
class audio_device_manager {
public:
    static audio_device_manager& instance();

    /// Puts `device` into slot `slot` (null empties it).
    void set_device(std::int32_t slot, std::shared_ptr<audio_device> device);
    /// A slot's device plays.
    bool has_active_device() const;
    /// Of the first playing device; 0 when none plays.
    std::int32_t get_sample_rate() const;
    std::int32_t get_sampling_size() const;

private:
    std::shared_ptr<audio_device> first_playing() const;

    mutable std::recursive_mutex mutex_;
    std::map<std::int32_t, std::shared_ptr<audio_device>> slots_;
};

} // namespace kesa::audio
