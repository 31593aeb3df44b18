// JPEG files and in-memory JPEG streams to and from 8-bit pictures.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/picture.h"

namespace kesa {

/// Reads a JPEG file into an RGB picture, row 0 at the bottom. Grey files
/// give equal channels; CMYK files are converted to RGB.
bool load_jpeg(const std::string& path, picture_rgb8& picture);

/// Decodes a JPEG stream held in the bytes of `compressed` (width x height
/// bytes) into a grey picture, first stream row in row 0. Colour streams are
/// decoded to their luminance. Silent on failure.
bool decode_jpeg(const picture_grey8& compressed, picture_grey8& picture);

/// Compresses `picture` (its row 0 becomes the first scanline) at `quality`
/// 0 to 100. The stream is stored in the first n bytes of `container`, a
/// picture 1024 wide and n / 3072 + 1 high. Returns n, or -1 on failure.
std::int32_t encode_jpeg(picture_rgb8& container, const picture_rgb8& picture, std::int32_t quality);

} // namespace kesa
