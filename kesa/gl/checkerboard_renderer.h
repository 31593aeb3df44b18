// Shows images with transparency over a grey checker pattern: the media
// preview, the input device previews, the preview windows and the colour
// correction draw their textures through one of these.
#pragma once

#include <cstdint>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"

namespace kesa::gl {

class checkerboard_renderer {
public:
    checkerboard_renderer() = default;
    /// Deletes the framebuffer's GL objects in every context first.
    ~checkerboard_renderer();
    checkerboard_renderer(const checkerboard_renderer&) = delete;
    checkerboard_renderer& operator=(const checkerboard_renderer&) = delete;

    /// Draws the checker over a `width` x `height` pixel area, letterboxed
    /// to `aspect` (width over height), one pattern repeat per cell size
    /// pixels; blending is off for the draw and restored after.
    void draw_background(std::int32_t width, std::int32_t height, bool ortho, float aspect = 1.0f);
    /// Clears to black and draws `source` letterboxed to `aspect`, over the
    /// checker when its format has alpha; the state it changes is restored.
    void draw_texture(texture& source, const texture& destination, float aspect);
    /// `draw_texture` into `destination` through the renderer's framebuffer.
    void render_to_texture(texture& source, texture& destination);

    std::int32_t get_cell_size() const { return cell_size_; }

private:
    framebuffer framebuffer_{0, true};
    texture_2d checker_{true};
    std::int32_t cell_size_ = 30;
};

} // namespace kesa::gl
