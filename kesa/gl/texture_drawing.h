// Drawing the unit quad and reading pixels back from the framebuffer bound
// for reading, into pictures or the caller's memory. Every read-back counts
// its bytes into the "GL Read:" transfer rate. All need a GL context current.
#pragma once

#include <cstdint>

#include "kesa/picture.h"

namespace kesa::gl {

/// Draws the quad (x, y)-(x + width, y + height) with texture coordinates
/// 0..1 (mirrored horizontally with `mirrored`) as `primitive_mode`, inside
/// a projection of the unit square pushed for the call when `ortho` is set.
/// The caller binds the texture.
void draw_unit_quad(float x, float y, float width, float height, std::uint32_t primitive_mode, bool ortho,
                    bool mirrored);

/// Reads width x height pixels at (x, y), rows from the bottom up as the
/// picture holds them, one byte per channel. The picture is remade only when
/// its size differs. Nothing is read when the size is not positive or when
/// `format` does not have the picture's channel count (reported).
void read_pixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, picture_grey8& destination,
                 std::uint32_t format);
void read_pixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, picture_rgb8& destination,
                 std::uint32_t format);
/// Reads into `destination`, which holds width x height x
/// bits_per_pixel(format, type) / 8 bytes; with a pixel-pack buffer bound,
/// `destination` is the offset in that buffer (null: its start).
void read_pixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, void* destination,
                 std::uint32_t format, std::uint32_t type);

} // namespace kesa::gl
