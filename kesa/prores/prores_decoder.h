// Our own ProRes decoder: one compressed ProRes frame into a caller's pixel
// buffer, in a packed YCbCr or RGB layout named by a FourCC, at full or
// reduced size, on a pool of worker threads that lives as long as the decoder.
#pragma once

#include <cstdint>

namespace kesa::prores {

/// A FourCC: four characters packed big-endian into 32 bits ('2vuy' is 0x32767579).
constexpr std::uint32_t make_fourcc(char a, char b, char c, char d)
{
    return (std::uint32_t(std::uint8_t(a)) << 24) | (std::uint32_t(std::uint8_t(b)) << 16) |
           (std::uint32_t(std::uint8_t(c)) << 8) | std::uint32_t(std::uint8_t(d));
}

/// Destination formats. 32-bit ARGB is the plain integer 32.
inline constexpr std::uint32_t prores_format_argb32 = 32;
inline constexpr std::uint32_t prores_format_bgra = make_fourcc('B', 'G', 'R', 'A');
inline constexpr std::uint32_t prores_format_r10k = make_fourcc('R', '1', '0', 'k');
inline constexpr std::uint32_t prores_format_b64a = make_fourcc('b', '6', '4', 'a');
inline constexpr std::uint32_t prores_format_l302 = make_fourcc('l', '3', '0', '2');
inline constexpr std::uint32_t prores_format_n302 = make_fourcc('n', '3', '0', '2');
inline constexpr std::uint32_t prores_format_r210 = make_fourcc('r', '2', '1', '0');
inline constexpr std::uint32_t prores_format_r408 = make_fourcc('r', '4', '0', '8');
inline constexpr std::uint32_t prores_format_r4fl = make_fourcc('r', '4', 'f', 'l');
inline constexpr std::uint32_t prores_format_v210 = make_fourcc('v', '2', '1', '0');
inline constexpr std::uint32_t prores_format_v216 = make_fourcc('v', '2', '1', '6');
inline constexpr std::uint32_t prores_format_v408 = make_fourcc('v', '4', '0', '8');
inline constexpr std::uint32_t prores_format_w216 = make_fourcc('w', '2', '1', '6');
inline constexpr std::uint32_t prores_format_y408 = make_fourcc('y', '4', '0', '8');
inline constexpr std::uint32_t prores_format_y416 = make_fourcc('y', '4', '1', '6');
inline constexpr std::uint32_t prores_format_2vuy = make_fourcc('2', 'v', 'u', 'y');
inline constexpr std::uint32_t prores_format_yuvs = make_fourcc('y', 'u', 'v', 's');

/// Results of `prores_decoder_decode_frame`; success is the frame's byte size (above 20).
inline constexpr std::int32_t prores_error_null_argument = -50;
inline constexpr std::int32_t prores_error_unsupported = -1;
inline constexpr std::int32_t prores_error_bad_frame = -2;
inline constexpr std::int32_t prores_error_bad_mode = -3;
inline constexpr std::int32_t prores_error_destination_too_small = -4;

/// The destination of a decode, filled by the caller; the decoder never writes it.
struct prores_pixel_buffer {
    std::uint8_t* base = nullptr;       ///< first byte of the top row
    std::int32_t row_bytes = 0;         ///< bytes from one row to the next
    std::uint32_t pixel_format = 0;     ///< destination FourCC
    std::int32_t width = 0;             ///< destination width in pixels
    std::int32_t height = 0;            ///< destination height in rows
};

/// A function each worker thread calls once when it starts.
using prores_thread_start_fn = void (*)();

/// The caller's handle: a slot holding the decoder.
struct prores_decoder_handle;

/// Smallest `row_bytes` a destination of `width` pixels in `pixel_format`
/// needs at `scale` (2 = half size); 0 for a format outside the table, a
/// negative width or a row that does not fit in 32 bits.
std::int32_t prores_min_row_bytes(std::int32_t width, std::uint32_t pixel_format, std::int32_t scale);

/// Creates a decoder with `thread_count` workers (0 or less: one per usable
/// processor, at most 64). `thread_start_hook`, when it and the function it
/// points to are set, is called once by every worker as it starts. Throws
/// std::bad_alloc when the workers cannot be started.
prores_decoder_handle* prores_decoder_create(std::int32_t thread_count, prores_thread_start_fn* thread_start_hook);

/// Decodes one frame of `size` bytes into `destination`. `scale`: 0 full
/// size, 1 half height (the first field of an interlaced frame), 2 half size;
/// other values mean full size. Returns the frame size or a negative code.
std::int32_t prores_decoder_decode_frame(prores_decoder_handle* handle, const void* data, std::int32_t size,
                                         const prores_pixel_buffer* destination, std::int32_t scale,
                                         bool skip_alpha);

/// Stops and joins the workers and frees the decoder; accepts null.
void prores_decoder_destroy(prores_decoder_handle* handle);

} // namespace kesa::prores
