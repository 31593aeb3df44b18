// The decoder of linear time code (LTC) from one channel of an audio input.
// It polls its sample source every 2 ms on a thread of its own; whenever the
// chosen device has delivered a new block it decodes the newest samples and
// publishes the newest complete frame's time code, the time at which that
// value last changed, a frame-rate estimate and the channel's level.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kesa/threading/thread.h"

namespace kesa::audio {

/// What the decoder reads of the audio devices: the audio device manager
/// installs one; without it the decoders decode nothing.
class ltc_sample_source {
public:
    virtual ~ltc_sample_source() = default;
    /// The input level of a channel of the device in `slot`; 0 when none.
    virtual double get_input_level(std::int32_t slot, std::int32_t channel) = 0;
    /// Whether the slot holds a device that runs.
    virtual bool is_running(std::int32_t slot) = 0;
    /// The time (ms) at which the slot's device delivered its last block.
    virtual std::int64_t get_last_buffer_time(std::int32_t slot) = 0;
    /// The newest `count` samples of a channel (fewer when it holds fewer).
    virtual void read_channel_samples(std::int32_t slot, std::int32_t channel, std::int32_t count,
                                      std::vector<std::int32_t>& out) = 0;
};

/// Installs the process-wide sample source (null removes it).
void set_ltc_sample_source(std::shared_ptr<ltc_sample_source> source);
std::shared_ptr<ltc_sample_source> get_ltc_sample_source();

/// A thread named "ltc_decoder", started by the constructor and stopped and
/// joined by the destructor. Every accessor takes the decoder's lock.
class ltc_decoder : public threading::thread {
public:
    /// The sync word that ends every 80-bit frame, in order of reception.
    static constexpr const char* ltc_sync_word = "0011111111111101";

    ltc_decoder(std::int32_t device = -1, std::int32_t channel = 1, std::int32_t samples = 4096);
    ~ltc_decoder() override;

    void on_start() override;
    void run(void* argument) override;

    void set_enabled(bool enabled);
    bool is_enabled() const;
    void set_device_index(std::int32_t device);
    void set_channel(std::int32_t channel);
    void set_sample_count(std::int32_t samples);
    std::int32_t device() const;
    std::int32_t channel() const;
    std::int32_t samples() const;

    /// The packed HHMMSSFF time code (0 after a block without a valid frame)
    /// and the samples time at which it last changed.
    std::pair<std::int64_t, std::int64_t> get_time_code() const;
    /// Frames per second as measured; 0 until measured.
    double get_frame_rate() const;
    double get_level() const;

    /// Decodes one block of samples taken at `samples_time` (ms), as the
    /// loop does for every new block of its device.
    void decode_samples(const std::vector<std::int32_t>& samples, std::int64_t samples_time);

    /// The biphase-mark bits of a block ('0' and '1'); empty when its peak is below 500.
    static std::string samples_to_bits(const std::vector<std::int32_t>& samples);
    /// "0000" to "1001" give 0 to 9; anything else -1.
    static std::int32_t bcd_digit(const std::string& bits);
    /// The packed time code of the newest complete frame in a bit string:
    /// -1 when there is none, 0 when a digit is not decimal.
    static std::int64_t decode_bits(const std::string& bits);

private:
    void publish(std::int64_t packed);

    mutable std::recursive_mutex mutex_;
    std::int64_t samples_time_ = 0;
    std::int64_t change_time_ = 0;
    std::int64_t packed_ = 0;
    double level_ = 0.0;
    double frame_rate_ = 0.0;
    double total_time_ = 0.0;
    std::int64_t total_frames_ = 0;
    std::int32_t device_;
    std::int32_t channel_;
    std::int32_t samples_;
    bool enabled_ = false;
    bool running_ = false;
    bool finished_ = true;
    std::vector<std::int32_t> read_buffer_;
    std::vector<std::int32_t> sample_buffer_;
};

} // namespace kesa::audio
