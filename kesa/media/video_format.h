// The video format codes shared by the decoders, the own containers, the
// recorders and the YUV converter: one integer per pixel layout, with the
// name shown for it.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::media {

/// Pixel layouts by code. 14, 15 and 18 to 29 are not named; 15 is packed
/// 4:2:2 in U Y V Y byte order.
enum video_format : std::int32_t {
    pixel_format_auto = 0,
    pixel_format_BGR = 1,
    pixel_format_YV12 = 2,
    pixel_format_UYVY = 3,
    pixel_format_YUYV = 4,
    pixel_format_YVYU = 5,
    pixel_format_YUY2 = 6,
    pixel_format_YVU9 = 7,
    pixel_format_BGRA = 8,
    pixel_format_RGB = 9,
    pixel_format_YA14 = 10,
    pixel_format_UYVYT = 11,
    pixel_format_RGBA = 12,
    pixel_format_ARGB = 13,
    pixel_format_UYVY_709 = 15,
    pixel_format_YA16 = 16,
    pixel_format_UYVA = 17,
    pixel_format_BGRA64 = 30,
    pixel_format_ARGB64 = 31,
    pixel_format_BGR48 = 32,
    pixel_format_P016 = 33,
    pixel_format_BGR32 = 34,
    pixel_format_RGB32 = 35,
    pixel_format_V210 = 36,
    pixel_format_RGBA64F = 37,
    pixel_format_RGB48F = 38,
    pixel_format_YA16F = 39,
    pixel_format_RGB30 = 40,
};

/// The name shown for a code ("BGRA", "YV12" ...); "-" for a code without one.
std::string video_format_name(std::int32_t code);

/// Whether frames of this code carry alpha (8, 10, 12, 13, 16, 17, 30, 31,
/// 37 and 39); false for negative codes.
bool video_format_has_alpha(std::int32_t code);

/// The packed 4:2:2 layouts (two pixels in four bytes): 3, 4, 5, 6, 11, 15.
bool is_packed_422(std::int32_t code);

} // namespace kesa::media
