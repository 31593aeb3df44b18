// The reader of the own video container: the .vci info file and its .vcd
// data files. Uncompressed frames are read straight from disk (cluster
// aligned, unbuffered) into a small memory cache filled ahead of the play
// position by a thread of its own, or into the pixel-buffer ring of the
// texture, on the calling thread or on an upload thread. The reader keeps
// its own playback clock, maps frame numbers into the loop range and keeps
// the sound file beside the video in step.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kesa/audio/aci_media_file_decoder.h"
#include "kesa/media/media_file_decoder.h"
#include "kesa/threading/semaphore.h"
#include "kesa/threading/thread.h"
#include "kesa/video/mem_buffer.h"

namespace kesa::gl {
class pbo;
}
namespace kesa::system {
class ifile_stream;
}
namespace kesa::timing {
class rate_counter;
class sample_history;
} // namespace kesa::timing

namespace kesa::video {

class h264_hw_decoder;
class yuv_hw_converter;

/// The .vci reader (media kind 0).
class vci_media_file_decoder : public media::media_file_decoder, public threading::thread {
public:
    vci_media_file_decoder();
    /// `close`; the upload thread is joined there.
    ~vci_media_file_decoder() override;

    std::int32_t get_media_kind() const override { return media::media_kind_vci; }
    void close() override;
    bool open(const std::string& path) override;
    bool is_open() const override;
    bool is_playing() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void step_backward(std::int32_t count) override;
    void step_forward(std::int32_t count) override;
    void set_speed(double speed) override;
    double get_speed() const override;
    void set_position(double fraction) override;
    double get_position() const override;
    void set_time(double seconds) override;
    double get_time() const override;
    void set_frame(std::int64_t frame, bool raw) override;
    std::int64_t get_frame(bool raw) const override;
    double get_frame_phase() const override;
    std::int64_t wrap_frame(std::int64_t frame, bool unfold) const override;
    bool is_looping() const override;
    void set_looping(bool looping) override;
    void set_loop_start(std::int32_t frame) override;
    void set_loop_end(std::int32_t frame) override;
    std::int32_t get_loop_start() const override;
    std::int32_t get_loop_end() const override;
    std::int32_t get_sequence_start() const override;
    bool touch_files() override;
    double get_frame_rate() const override;
    void set_frame_rate(double rate) override;
    std::int32_t get_frame_count() const override;
    double get_duration() const override;
    bool has_video() const override;
    std::int32_t get_width() const override;
    std::int32_t get_height() const override;
    std::int32_t get_original_width() const override;
    std::int32_t get_original_height() const override;
    std::int32_t get_codec() const override;
    void set_video_format(std::int32_t code) override;
    std::int32_t get_video_format() const override;
    void set_loop_mode(std::int32_t mode) override;
    std::int32_t get_loop_mode() const override;
    bool has_region() const override;
    media::media_region get_region() const override;
    bool is_read_ahead() const override;
    void set_read_ahead(bool read_ahead) override;
    void set_region(double x0, double y0, double x1, double y1) override;
    bool has_audio() const override;
    std::int32_t get_channel_count() const override;
    double get_volume() const override;
    void set_volume(double volume) override;
    media::channel_map get_channel_map() const override;
    void set_channel_map(const media::channel_map& map) override;
    media::channel_gains get_channel_gains() const override;
    void set_channel_gains(const media::channel_gains& gains) override;
    double get_audio_sync_tolerance() const override;
    void set_audio_sync_tolerance(double seconds) override;
    bool get_texture(gl::texture& texture, std::int32_t frame, bool force) override;
    bool get_texture_at_position(gl::texture& texture, double fraction) override;
    bool get_current_texture(gl::texture& texture) override;
    bool get_picture(media::picture_rgba8& picture) override;
    bool get_picture(media::picture_rgb8& picture) override;
    using media::media_file_decoder::get_picture;
    bool async_upload(std::int32_t frame) override;
    bool get_texture_async(gl::texture& texture) override;

    /// The frame `frame` (the current one when negative) as a picture; from
    /// the memory cache only.
    bool get_picture(media::picture_rgba8& picture, std::int64_t frame);
    bool get_picture(media::picture_rgb8& picture, std::int64_t frame);

    /// The stored bytes of `frame` (of the band when one is set), from the
    /// memory cache as `get_picture` takes them; false in PBO mode.
    bool get_frame_data(std::int64_t frame, std::vector<std::uint8_t>& out);

    /// Opens the info file at `path` (".vci" appended when missing).
    bool open_read_file(std::string path, bool read_ahead, bool persistent_pbo);
    /// The band setter: start and size as fractions of the frame.
    void apply_band(double start, double size);

    /// Frames go into pixel-buffer objects instead of the memory cache.
    bool use_pbo() const;
    /// Bytes of one stored frame.
    std::uint32_t frame_size() const;
    /// Frames the memory cache holds.
    std::int32_t buffer_count() const;
    /// The delivered size and whether bands run along columns.
    std::int32_t get_output_width() const;
    std::int32_t get_output_height() const;
    bool is_column() const;
    /// Frames the memory cache holds now (unlocked ones), for inspection.
    std::vector<std::int32_t> cached_frames() const;
    std::int32_t cache_count() const { return pool_.count(); }
    std::int32_t cache_buffer_size() const { return pool_.buffer_size(); }
    /// The frame last read into memory.
    std::int32_t get_last_read_frame() const;
    /// The read-ahead thread is running.
    bool is_reading_ahead() const;
    /// The data file and byte range `read_frame` would read for `frame`:
    /// file number, read start, read size (all 0 when none).
    struct read_plan {
        std::int32_t file = -1;
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        std::uint32_t offset = 0;
    };
    read_plan plan_read(std::int64_t frame) const;
    /// The sound file's player, for inspection.
    const audio::aci_media_file_decoder& sound() const { return sound_; }

protected:
    void on_start() override;
    void run(void* argument) override;

private:
    void close_locked();
    void read_info();
    bool open_data_stream();
    bool read_frame(std::int64_t frame);
    std::uint64_t wait_async_read();
    void update_output_size();
    void ensure_pool();
    bool is_band_format() const;
    std::uint64_t band_bytes(double fraction) const;
    std::int64_t clock_frame(std::int64_t now_ms) const;
    void rebase_clock(std::int64_t frame);
    void sync_audio(double video_time);
    mem_buffer* get_mem_frame(std::int64_t frame);
    bool get_texture_uncompressed(gl::texture& texture, std::int64_t frame, bool force);
    bool get_using_pbo(gl::texture& texture, std::int64_t frame, bool force);
    void pbo_upload_convert(gl::texture& texture);
    /// Uploads the frame just read from its buffer while the next frame is
    /// read into the following one.
    void upload_while_reading(gl::texture& texture, std::int64_t next);
    bool get_texture_h264(gl::texture& texture, std::int64_t frame);
    void pbo_async_init();
    void pbo_async_upload();
    void destroy_ring();
    void stop_read_ahead();
    void stop_upload_thread();
    void read_ahead_loop();
    /// One pass of reading ahead: frees far frames and starts the read of
    /// the nearest frame in play direction that the pool lacks.
    void read_ahead_once();
    std::int32_t memory_format_count() const;
    std::string sound_path() const;
    template <class Picture>
    bool copy_picture(Picture& picture, std::int64_t frame, bool format_fits, std::size_t channels);
    void release_h264();

    mutable std::recursive_mutex state_mutex_;
    mutable std::recursive_mutex io_mutex_;

    std::string info_path_;
    std::string folder_;
    std::string base_name_;
    std::int32_t vci_type_ = 1;
    std::int32_t video_format_ = -1;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t original_width_ = 0;
    std::int32_t original_height_ = 0;
    std::int32_t video_length_ = 0;
    std::int32_t vcd_count_ = 0;
    std::int32_t video_max_block_length_ = 0;
    double frame_rate_ = 25.0;
    std::uint32_t sequence_start_ = 0;
    std::int32_t split_[6] = {};
    bool split_present_ = false;
    std::vector<std::uint64_t> frame_offsets_;

    std::int32_t output_width_ = 0;
    std::int32_t output_height_ = 0;
    bool column_ = false;
    double band_start_ = 0.0;
    double band_size_ = 1.0;

    std::int32_t data_file_ = -1;
    std::unique_ptr<system::ifile_stream> data_;
    bool read_ahead_ = true;
    bool persistent_pbo_ = false;
    bool open_ = false;
    bool picture_update_ = false;
    std::uint64_t read_start_ = 0;
    /// Reads run on the framework stream's threads (toggle 28) or complete
    /// at once on the plain descriptor; which one the read in flight used.
    bool pending_threaded_ = false;
    /// The pixel-buffer read being started runs on the stream's I/O worker
    /// (while an upload from another buffer goes on) instead of at once.
    bool overlap_read_ = false;

    std::int32_t current_read_frame_ = -1;
    std::int32_t texture_frame_ = -1;
    std::int32_t last_delivered_frame_ = -1;
    std::int32_t last_read_frame_ = -1;
    mem_buffer* current_buffer_ = nullptr;

    mem_buffer_pool pool_;
    std::unique_ptr<gl::pbo> ring_;
    std::unique_ptr<yuv_hw_converter> converter_;
    std::unique_ptr<h264_hw_decoder> h264_decoder_;
    std::unique_ptr<system::ifile_stream> h264_stream_;
    std::unique_ptr<timing::rate_counter> read_rate_;

    audio::aci_media_file_decoder sound_;
    bool has_sound_file_ = false;
    bool sound_open_ = false;
    bool sound_wanted_ = false;

    bool thread_stopped_ = true;
    bool stop_request_ = false;

    // Playback.
    std::int32_t position_ = 0;
    std::int64_t clock_t0_ = 0;
    std::int64_t clock_f0_ = 0;
    double speed_ = 1.0;
    std::int32_t loop_mode_ = 0;
    std::int32_t loop_start_ = 0;
    std::int32_t loop_end_ = 0;
    std::unique_ptr<timing::sample_history> sync_history_;
    double audio_sync_tolerance_ = 0.075;

    // The upload thread.
    std::atomic<std::int32_t> async_frame_{-1};
    std::thread upload_thread_;
    std::atomic<bool> upload_stop_{false};
    std::unique_ptr<threading::semaphore> request_semaphore_;
    std::unique_ptr<threading::semaphore> done_semaphore_;
    /// Uploads finished whose result nobody collected (a request cancelled
    /// by a repeated one); `get_texture_async` consumes them first.
    std::atomic<std::int32_t> stale_uploads_{0};
    /// The ring buffer mapped for the upload thread's reads.
    void* async_target_ = nullptr;
};

} // namespace kesa::video
