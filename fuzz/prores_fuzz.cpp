// Fuzz target for the ProRes frame reader. The first eight bytes choose the
// destination format, scale, alpha flag, size given and destination shape;
// the rest is the frame. The destination is fenced by guard bytes, and a
// byte written outside its rows aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "kesa/prores/prores_decoder.h"

namespace {

using namespace kesa::prores;

const std::uint32_t formats[] = {
    prores_format_2vuy, prores_format_argb32, prores_format_bgra, prores_format_r10k, prores_format_b64a,
    prores_format_l302, prores_format_n302,   prores_format_r210, prores_format_r408, prores_format_r4fl,
    prores_format_v210, prores_format_v216,   prores_format_v408, prores_format_w216, prores_format_y408,
    prores_format_y416, prores_format_yuvs,
};

constexpr std::size_t guard = 64;
constexpr std::uint8_t guard_byte = 0xA5;

std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return 0;
    static prores_decoder_handle* handle = prores_decoder_create(2, nullptr);
    const std::uint32_t format = formats[data[0] % std::size(formats)];
    const int scales[] = {0, 1, 2, 5, -1};
    const int scale = scales[data[1] % 5];
    const bool skip_alpha = data[2] & 1;
    const std::uint8_t* frame = data + 8;
    const std::size_t frame_size = size - 8;

    // The frame's own size from its header decides the destination, within
    // bounds that keep a run cheap; the control bytes shrink or pad it.
    std::uint32_t width = 64, height = 64;
    const std::size_t header = frame_size > 5 && frame[4] == 0x01 && frame[5] == 0x12 ? 0 : 8;
    if (frame_size >= header + 12) {
        const bool compact = frame[header + 4] == 0x01 && frame[header + 5] == 0x12;
        width = be16(frame + header + (compact ? 6 : 8));
        height = be16(frame + header + (compact ? 8 : 10));
    }
    width = std::uint32_t(std::max(0, int(std::min<std::uint32_t>(width, 1024)) + data[4] % 3 - 1));
    height = std::uint32_t(std::max(0, int(std::min<std::uint32_t>(height, 512)) + data[5] % 3 - 1));
    std::int32_t row_bytes = prores_min_row_bytes(std::int32_t(width), format, scale);
    row_bytes += std::int32_t(data[6] % 5) - 2;
    if (row_bytes <= 0)
        row_bytes = 16;
    const std::size_t area = std::size_t(row_bytes) * height;
    std::vector<std::uint8_t> memory(area + 2 * guard + 15);
    std::memset(memory.data(), guard_byte, memory.size());
    std::uint8_t* base = memory.data() + guard + (data[7] & 15);

    std::int32_t given = std::int32_t(std::min<std::size_t>(frame_size, 1 << 24));
    if (data[3] % 8 == 1)
        given = -given - 1; // negative
    else if (data[3] % 8 == 2)
        given /= 2; // short
    prores_pixel_buffer dst{base, row_bytes, format, std::int32_t(width), std::int32_t(height)};
    prores_decoder_decode_frame(handle, frame, given, &dst, scale, skip_alpha);

    for (std::uint8_t* p = memory.data(); p < base; ++p)
        if (*p != guard_byte)
            std::abort();
    for (std::uint8_t* p = base + area; p < memory.data() + memory.size(); ++p)
        if (*p != guard_byte)
            std::abort();
    return 0;
}
