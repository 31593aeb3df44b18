// One offline render export: a screen of a sequence (or the scene's 3D view)
// over a time range, one frame written per application frame into an
// uncompressed .vci recording or an MP4 file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa::gl {
class framebuffer;
class texture_rectangle;
} // namespace kesa::gl
namespace kesa::video {
class mp4_media_file_encoder;
class uncompressed_vci_encoder;
} // namespace kesa::video

namespace kesa::show {

class sequence_interface;

/// Filled by the rendering module when an export starts; the writer of the
/// job's kind is opened by it too.
class render_job {
public:
    render_job();
    ~render_job();
    render_job(const render_job&) = delete;
    render_job& operator=(const render_job&) = delete;

    /// What `render_frame` returns.
    enum result : std::int32_t { failed = 0, written = 1, past_end = 2 };

    /// Checks the sequence and screen, then opens the writer of the job's
    /// kind; false (writers closed) when the export cannot start. An MP4
    /// size that does not fit is replaced by the fitted one.
    bool start();
    /// Renders the export frame at `t` and hands it to the writer.
    std::int32_t render_frame(const timing::time& t);
    /// Resets progress and the running flag and closes the writer.
    void finish();

    sequence_interface* sequences = nullptr;
    double width = 320.0;
    double height = 240.0;
    timing::time range_start;
    timing::time range_end;
    std::int32_t samples = 0;
    /// 1 uncompressed ".vci", 2 MP4.
    std::int32_t writer_kind = 1;
    /// 0 the screen's texture ("Preview 2D"), 1 the scene's 3D view ("Preview 3D").
    std::int32_t output_mode = 0;
    bool alpha = false;
    std::int32_t sequence_id = -1;
    std::int32_t screen_id = -1;
    /// mHz.
    std::int32_t frame_rate = 30000;
    std::string file_name;
    /// 0 to 100.
    std::int32_t mp4_quality = 80;
    double progress = 0.0;
    std::int32_t frame_count = 0;
    bool running = false;
    std::unique_ptr<gl::texture_rectangle> target;
    std::unique_ptr<gl::framebuffer> framebuffer;
    std::int32_t framebuffer_samples = -1;
    std::unique_ptr<video::uncompressed_vci_encoder> vci_writer;
    std::unique_ptr<video::mp4_media_file_encoder> mp4_writer;
    /// The last frame written: rows bottom-up flipped to top-down, 3 bytes a pixel (BGR).
    std::vector<std::uint8_t> frame;

private:
    std::vector<std::uint8_t> yv12_;
};

} // namespace kesa::show
