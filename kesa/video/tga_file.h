// The still-image decoder's own TGA reader: uncompressed (type 2) and
// run-length encoded (type 10) true-colour files of 16, 24 and 32 bits.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/picture.h"

namespace kesa::video {

/// The 18-byte TGA file header, field by field.
struct tga_header {
    std::uint8_t id_length = 0;
    std::uint8_t colormap_type = 0;
    std::uint8_t image_type = 0;
    std::uint16_t colormap_first = 0;
    std::uint16_t colormap_length = 0;
    std::uint8_t colormap_entry_bits = 0;
    std::uint16_t x_origin = 0;
    std::uint16_t y_origin = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t bits_per_pixel = 0;
    std::uint8_t descriptor = 0;
};

/// Width, height and bytes per pixel from the header of the file; false
/// when it cannot be opened or is shorter than a header.
bool read_tga_header(const std::string& path, std::int32_t& width, std::int32_t& height,
                     std::int32_t& bytes_per_pixel);

/// Reads the file into `picture` as RGBA, pixels in file order (no flip by
/// the origin bit). Unsupported kinds, sizes that cannot be held and data
/// shorter than the header announces are refused with an ERROR in the log,
/// before anything is allocated where the file's size shows it.
bool load_tga(const std::string& path, picture_rgba8& picture);

/// One pixel of `bytes_per_pixel` bytes (BGRA, BGR or 5-5-5-1) as RGBA.
void convert_tga_pixel(std::uint8_t* destination, const std::uint8_t* source, std::int32_t bytes_per_pixel);

} // namespace kesa::video
