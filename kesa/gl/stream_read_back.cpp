// The preview stream's read-back on the GL side: a region of the framebuffer
// bound for reading becomes a rectangle texture; a viewer's size is drawn
// from it on the GPU and read back through a ring of two pixel-pack buffers,
// one read behind, so the render thread never waits for the transfer it has
// just started. Installed as the streamer's region reader when the library loads.
#include "kesa/gl/stream_read_back.h"

#include <GL/glew.h>

#include <limits>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/texture_drawing.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/socket/video_stream_server.h"

namespace kesa::gl {

namespace {

class region_source : public socket::video_stream_source {
public:
    region_source(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
    {
        if (width > 0 && height > 0)
            region_.read_gl_buffer(x, y, width, height, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE);
    }

    std::int32_t get_width() const override { return region_.is_valid() ? region_.get_width() : 0; }
    std::int32_t get_height() const override { return region_.is_valid() ? region_.get_height() : 0; }

    bool read_back(std::int32_t width, std::int32_t height, socket::stream_readback& state,
                   picture_rgb8& pixels) override
    {
        if (!region_.is_valid() || width <= 0 || height <= 0)
            return false;
        const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 3;
        if (bytes > std::numeric_limits<std::int32_t>::max())
            return false;
        auto ring = std::static_pointer_cast<gl_pbo>(state.ring);
        {
            monitoring::profile_scope resize("video_stream_server::GL RESIZE");
            texture_rectangle scaled(true);
            scaled.allocate(width, height, GL_RGB);
            framebuffer fb(0, true);
            fb.bind();
            fb.attach(scaled);
            fb.push_viewport(0, 0, width, height);
            glColor4f(1, 1, 1, 1);
            region_.draw(0, 0, 1, 1, true, false, false);
            if (!ring || ring->size() != bytes) {
                ring = gl_pbo::create(static_cast<std::int32_t>(bytes), GL_STREAM_READ, GL_PIXEL_PACK_BUFFER, nullptr);
                state.ring = ring;
                state.primed = false;
                state.ready = false;
            }
            ring->bind();
            read_pixels(0, 0, width, height, nullptr, GL_RGB, GL_UNSIGNED_BYTE);
            ring->unbind();
            ring->swap();
            if (!state.primed)
                state.primed = true;
            else
                state.ready = true;
            fb.pop_viewport();
            fb.unbind();
        }
        if (!state.ready)
            return false;
        ring->bind();
        const auto* mapped = static_cast<const std::uint8_t*>(ring->map(GL_READ_ONLY));
        if (mapped)
            pixels.set(width, height, mapped);
        ring->unmap();
        ring->unbind();
        return mapped != nullptr;
    }

private:
    texture_rectangle region_{true};
};

const bool installed = [] {
    socket::video_stream_server::set_gl_region_reader(make_stream_region_source);
    return true;
}();

} // namespace

std::shared_ptr<socket::video_stream_source> make_stream_region_source(std::int32_t x, std::int32_t y,
                                                                       std::int32_t width, std::int32_t height)
{
    return std::make_shared<region_source>(x, y, width, height);
}

} // namespace kesa::gl
