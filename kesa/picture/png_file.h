// PNG files to and from 8-bit RGB and RGBA pictures.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/picture.h"

namespace kesa {

/// Size and channel count of a PNG as the readers would deliver it.
struct image_info {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
};

/// Reads the header of a PNG; `info.channels` is 3, or 4 when the file has an
/// alpha channel or a transparency chunk.
bool read_png_info(const std::string& path, image_info& info);

/// Reads a PNG of any colour type as 8-bit RGBA; with `bottom_up` the top
/// image row lands in picture row height - 1. Pixels with alpha 0 come back
/// as (0, 0, 0, 0).
bool load_png(const std::string& path, picture_rgba8& picture, bool bottom_up);

/// Reads a PNG of any colour type as 8-bit RGB, dropping any transparency.
bool load_png_rgb(const std::string& path, picture_rgb8& picture, bool bottom_up);

/// Writes an 8-bit RGB PNG; the picture's last row is the file's first.
bool save_png(const std::string& path, const picture_rgb8& picture);

/// Writes an 8-bit RGBA PNG; the picture's last row is the file's first.
bool save_png_rgba(const std::string& path, const picture_rgba8& picture);

} // namespace kesa
