// A folder of numbered image files played as a video clip: one frame held in
// memory, the requested frame loaded on a loader thread of its own, colour
// bars for frames whose file is missing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/system/file_sequence.h"
#include "kesa/threading/semaphore.h"
#include "kesa/threading/thread.h"
#include "kesa/video/image_media_file_decoder.h"

namespace kesa::gl {
class framebuffer;
class fragment_program;
} // namespace kesa::gl

namespace kesa::video {

/// The image-sequence decoder (media kind 4). Destroy it with a GL context
/// current when it has handed out textures.
class image_sequence_media_file_decoder : public image_media_file_decoder {
public:
    /// Starts the loader thread; the sequence is not valid yet.
    image_sequence_media_file_decoder();
    /// Stops and joins the loader thread.
    ~image_sequence_media_file_decoder() override;

    /// Finds the numbered sequences in the folder and loads the first frame
    /// of the first one; several sequences are logged and the first plays.
    bool open(const std::string& path) override;
    bool is_open() const override { return sequence_.is_valid(); }
    bool is_playing() const override;
    void play() override { set_speed(1.0); }
    void pause() override;
    void stop() override { pause(); }
    void step_forward(std::int32_t count) override;
    void set_speed(double speed) override;
    double get_speed() const override { return speed_.load(); }
    /// Requests frame `frame`, taken modulo the frame count into 0 .. count - 1.
    void set_frame(std::int64_t frame, bool raw) override;
    std::int64_t get_frame(bool raw) const override;
    std::int32_t get_sequence_start() const override;
    double get_frame_rate() const override { return frame_rate_.load(); }
    void set_frame_rate(double rate) override { frame_rate_.store(rate); }
    std::int32_t get_frame_count() const override;
    std::int32_t get_width() const override { return width_.load(); }
    std::int32_t get_height() const override { return height_.load(); }
    std::int32_t get_video_format() const override { return video_format_.load(); }
    /// The loaded frame's texture when it is the current frame; colour bars
    /// for a frame whose file is missing (GL).
    bool get_current_texture(gl::texture& texture) override;
    bool get_picture(media::picture_rgba8& picture) override;
    bool get_picture(media::picture_rgb8& picture) override;
    using media::media_file_decoder::get_picture;

    /// The sequence index held in the pictures, -1 when none.
    std::int32_t get_loaded_frame() const { return loaded_frame_.load(); }
    const system::sequence_info& get_sequence() const { return sequence_; }

private:
    class loader_thread;

    bool load_frame(std::int32_t index);
    bool frame_file_exists(std::int64_t index) const;
    void draw_missing_frame(gl::texture& texture);
    void loader_loop();
    /// `frame` taken modulo the frame count, never negative.
    std::int32_t wrap(std::int64_t frame) const;
    template <class P>
    bool copy_current(P& picture);

    system::sequence_info sequence_;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    /// The colour bars of missing frames, compiled on first use.
    std::unique_ptr<gl::fragment_program> bars_;
    std::atomic<std::int32_t> width_{0};
    std::atomic<std::int32_t> height_{0};
    std::atomic<std::int32_t> video_format_{-1};
    mutable std::recursive_mutex mutex_;
    std::atomic<std::int32_t> loaded_frame_{-1};
    std::atomic<std::int32_t> target_frame_{0};
    std::atomic<double> frame_rate_;
    std::atomic<double> speed_{0.0};
    std::atomic<double> clock_start_us_{0.0};
    threading::semaphore wake_{0, 1};
    std::atomic<bool> stop_{false};
    std::unique_ptr<loader_thread> loader_;
};

} // namespace kesa::video
