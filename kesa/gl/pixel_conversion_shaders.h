// The packed 10-bit RGB conversion programs, as process-wide constants: Cg
// fragment programs that pack a row into big-endian bytes and unpack
// little-endian packed words (their GLSL translations are the framework's
// pixel-packing library), and a GLSL compute shader that packs a whole image
// into little-endian 32-bit words of a storage buffer. Four 30-bit pixels
// fill 15 bytes (one pixel group).
#pragma once

#include <cstdint>
#include <string>

namespace kesa::gl {

/// Entries no_conversion_fp, conversion_32_to_30_be_fp and
/// conversion_30_to_32_fp; uniforms texture (rectangle) and tex_ratio.
extern const std::string pixel_conversion_source;
/// GLSL "#version 460 core" compute shader, work groups of 32: the image at
/// image unit 0, the words at storage binding 1 (dst_buffer), the image's
/// format at uniform location 0 (src_image_format: 8, 10, 16, 0x32F, else
/// 16-bit float).
extern const std::string pgroup_pack_compute_source;

/// Packed words of a width x height image: w·h·30/32.
std::int64_t pgroup_pack_word_count(std::int64_t width, std::int64_t height);
/// Work groups to dispatch for a width x height image; the storage buffer
/// must hold 32 words per group.
std::int64_t pgroup_pack_group_count(std::int64_t width, std::int64_t height);

} // namespace kesa::gl
