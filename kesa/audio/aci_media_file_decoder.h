// The own audio container: a tag-per-line .aci header and a raw .acd file
// of interleaved 4-byte samples. A player thread reads blocks at the play
// position, shapes them to the playback device (speed, direction, loop
// mode, block size, channel planes, volume) and queues them for it.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/media/media_file_decoder.h"
#include "kesa/threading/thread.h"

namespace kesa::system {
class ifile_stream;
}

namespace kesa::audio {

class audio_buffer_queue;

/// The header values of an .aci file.
struct aci_header {
    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    std::uint64_t frame_count = 0;
    std::uint32_t bytes_per_frame = 0;
    bool is_float = true;

    /// Reads the elements in any order, skipping unknown tokens.
    void read(std::istream& is);
    /// The layout every writer of the system uses.
    void write(std::ostream& os) const;
};

/// The .aci decoder and its player thread.
class aci_media_file_decoder : public media::media_file_decoder, public threading::thread {
public:
    aci_media_file_decoder();
    ~aci_media_file_decoder() override;

    std::int32_t get_media_kind() const override { return media::media_kind_aci; }
    void close() override;
    bool open(const std::string& path) override;
    bool is_open() const override;
    bool is_playing() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void set_speed(double speed) override;
    double get_speed() const override;
    void set_position(double fraction) override;
    double get_position() const override;
    void set_time(double seconds) override;
    double get_time() const override;
    void set_frame(std::int64_t frame, bool raw) override;
    std::int64_t get_frame(bool raw) const override;
    std::int32_t get_loop_start() const override;
    std::int32_t get_loop_end() const override;
    double get_frame_rate() const override;
    std::int32_t get_frame_count() const override;
    double get_duration() const override;
    void set_loop_mode(std::int32_t mode) override;
    std::int32_t get_loop_mode() const override;
    bool has_audio() const override { return true; }
    std::int32_t get_channel_count() const override;
    double get_volume() const override;
    void set_volume(double volume) override;
    media::channel_map get_channel_map() const override;
    void set_channel_map(const media::channel_map& map) override;
    media::channel_gains get_channel_gains() const override;
    void set_channel_gains(const media::channel_gains& gains) override;
    bool read_audio_overview(const std::string& path, std::int32_t resolution,
                             std::shared_ptr<audio_buffer>& buffer, bool& is_float) override;

    using media::media_file_decoder::set_loop_end;
    using media::media_file_decoder::set_loop_start;
    /// Opens `path`.aci and `path`.acd (`path` without extension).
    bool open_file(const std::string& path, bool start_thread);
    void set_loop_start(std::uint32_t frame, bool move_position);
    void set_loop_end(std::uint32_t frame, bool move_position);

    /// The header as read (zeros when closed).
    aci_header get_header() const;
    /// The queue the device takes the blocks from.
    audio_buffer_queue& queue() { return *queue_; }

protected:
    void on_start() override {}
    void run(void* argument) override { (void)argument; execute(); }

private:
    std::uint64_t read_data_from_stream_file(void* buffer, std::uint64_t count);
    void execute();
    void stop_thread();
    /// One pass of the player thread; false when the thread is to end.
    bool make_block_pass(bool& device_active);
    /// Fills `block` (B bytes) in play order from the data stream; the bytes read.
    std::uint64_t fill_block(std::uint8_t* block, std::uint64_t bytes);
    void reverse_frames(std::uint8_t* data, std::uint64_t bytes) const;
    void close_locked();

    mutable std::recursive_mutex mutex_;
    aci_header header_;
    std::unique_ptr<system::ifile_stream> data_;
    std::int64_t position_ = 0;
    std::int32_t loop_mode_ = 0;
    std::uint32_t loop_start_ = 0;
    std::uint32_t loop_end_ = 0;
    double speed_ = 1.0;
    double direction_speed_ = 1.0;
    double volume_ = 1.0;
    bool playing_ = false;
    bool device_active_ = false;
    bool thread_running_ = false;
    bool stop_request_ = false;
    bool turn_ = false;
    std::unique_ptr<audio_buffer_queue> queue_;
};

/// Decimated samples of the .aci beside `media_path` for the waveform.
bool load_audio_overview(const std::string& media_path, std::int32_t resolution,
                         std::shared_ptr<audio_buffer>& buffer, bool& is_float, double& duration,
                         double& sample_rate);

} // namespace kesa::audio
