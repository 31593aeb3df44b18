// The CPU steps between a file's sample and the picture the video decoder
// uploads: QuickTime Animation run-length decoding, uncompressed samples with
// row padding, and the reduction of frames larger than the GL framebuffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kesa/picture.h"

namespace kesa::video {

/// Decodes one QuickTime Animation sample (`bits_per_pixel` 24 or 32) into
/// `pixels`, a frame of `width` x `height` holding the previous frame, top
/// row first, in blue, green, red (, alpha) order. Lines and pixels the
/// sample does not update keep their values. Malformed data stops the
/// decoding with the pixels written so far; false then.
bool decode_animation_sample(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                             std::int32_t bits_per_pixel, const std::uint8_t* sample, std::size_t length);

/// Copies an uncompressed sample of `width` x `height` pixels whose rows and
/// row count may be padded to a multiple of `alignment`; a length that fits
/// neither leaves `picture` as it was. True when the picture was written.
template <int N>
bool copy_sample_buffer(picture<std::uint8_t, N>& picture, const std::uint8_t* sample, std::int64_t length,
                        std::int32_t width, std::int32_t height, std::int32_t alignment = 16)
{
    if (width <= 0 || height <= 0 || alignment < 1 || !picture.size_fits(width, height))
        return false;
    const std::int64_t plain = static_cast<std::int64_t>(width) * height * N;
    const std::int64_t padded = (width + alignment - 1LL) / alignment * alignment *
                                ((height + alignment - 1LL) / alignment * alignment) * N;
    if (length != plain && length != padded)
        return false;
    picture.set_aligned(sample, length, width, height, alignment);
    return true;
}

/// Keeps a frame within the largest framebuffer (`max_width` x `max_height`,
/// 0 meaning not known yet): the first of the three pictures that holds
/// pixels is box-averaged to the clamped size, or, for the 3-byte picture
/// (which may hold a YUV frame's bytes), emptied so that no oversized frame is
/// delivered. `width` x `height` is the frame size the decoder reports.
void fit_to_framebuffer(picture<std::uint8_t, 3>& rgb, picture<std::uint8_t, 4>& rgba,
                        picture<std::uint16_t, 4>& rgba16, std::int32_t width, std::int32_t height,
                        std::int32_t max_width, std::int32_t max_height);

} // namespace kesa::video
