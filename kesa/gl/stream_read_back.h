// The preview stream's GL read-back: a region of the framebuffer bound for
// reading becomes a stream source that scales on the GPU and reads back
// through a ring of two pixel-pack buffers kept in the stream's state, one
// read behind. The GL layer installs it as the streamer's region reader.
#pragma once

#include <cstdint>
#include <memory>

namespace kesa::socket {
class video_stream_source;
}

namespace kesa::gl {

/// Copies the region (x, y, width, height) of the framebuffer bound for
/// reading into a new RGB rectangle texture and makes it a stream source;
/// a region without pixels gives a source that holds no image.
std::shared_ptr<socket::video_stream_source> make_stream_region_source(std::int32_t x, std::int32_t y,
                                                                       std::int32_t width, std::int32_t height);

} // namespace kesa::gl
