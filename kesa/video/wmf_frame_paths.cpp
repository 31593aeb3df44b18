#include "kesa/video/wmf_frame_paths.h"

#include <algorithm>

namespace kesa::video {

namespace {

/// Reads a sample front to back; every read is bounded by the sample.
struct sample_reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    bool has(std::size_t n) const { return pos <= size && n <= size - pos; }
    std::uint16_t be16()
    {
        const std::uint16_t v = static_cast<std::uint16_t>((data[pos] << 8) | data[pos + 1]);
        pos += 2;
        return v;
    }
};

} // namespace

bool decode_animation_sample(std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                             std::int32_t bits_per_pixel, const std::uint8_t* sample, std::size_t length)
{
    if (!KESA_ASSERT(bits_per_pixel == 24 || bits_per_pixel == 32, "bpp == 24 || bpp == 32"))
        return false;
    if (!pixels || !sample || length < 14 || width <= 0 || height <= 0)
        return false;
    const std::int64_t b = bits_per_pixel / 8;
    const std::int64_t r = width * b;
    sample_reader in{sample, length, 4};
    const std::uint16_t header = in.be16();
    std::int64_t start_line = 0;
    std::int64_t line_count = height;
    if (header & 0x0008) {
        start_line = in.be16();
        in.pos += 2;
        line_count = in.be16();
        in.pos += 2;
    }
    std::int64_t line = r * start_line;
    const std::int64_t limit = r * std::min<std::int64_t>(start_line + line_count, height);
    for (std::int64_t n = 0; n < line_count; ++n, line += r) {
        if (line >= limit)
            return true; // the remaining lines lie below the picture
        if (!KESA_ASSERT(in.has(1), "buffer_pos + 1 < buffer_size"))
            return false;
        // A skip count of 0 would step back one pixel, before the line's start.
        std::int64_t p = line + (static_cast<std::int64_t>(in.data[in.pos++]) - 1) * b;
        if (p < line || p > limit)
            return false;
        while (true) {
            if (!in.has(1))
                return false;
            const auto code = static_cast<std::int8_t>(in.data[in.pos++]);
            if (code == -1)
                break;
            if (code == 0) {
                if (!KESA_ASSERT(in.has(1), "buffer_pos + 1 < buffer_size"))
                    return false;
                p += (static_cast<std::int64_t>(in.data[in.pos++]) - 1) * b;
                if (p < line || p > limit)
                    return false;
                continue;
            }
            const std::int64_t count = code > 0 ? code : -static_cast<std::int64_t>(code);
            if (p + count * b > limit)
                return false;
            auto put = [&](std::int64_t at) {
                const std::uint8_t* s = in.data + in.pos;
                std::uint8_t* d = pixels + at;
                if (b == 4) {
                    d[0] = s[3];
                    d[1] = s[2];
                    d[2] = s[1];
                    d[3] = s[0];
                } else {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                }
            };
            if (code > 0) {
                if (!KESA_ASSERT(in.has(static_cast<std::size_t>(count * b)), "buffer_pos + depth < buffer_size"))
                    return false;
                for (std::int64_t i = 0; i < count; ++i, p += b, in.pos += static_cast<std::size_t>(b))
                    put(p);
            } else {
                if (!KESA_ASSERT(in.has(static_cast<std::size_t>(b)), "buffer_pos + depth < buffer_size"))
                    return false;
                for (std::int64_t i = 0; i < count; ++i, p += b)
                    put(p);
                in.pos += static_cast<std::size_t>(b);
            }
        }
    }
    return true;
}

void fit_to_framebuffer(picture<std::uint8_t, 3>& rgb, picture<std::uint8_t, 4>& rgba,
                        picture<std::uint16_t, 4>& rgba16, std::int32_t width, std::int32_t height,
                        std::int32_t max_width, std::int32_t max_height)
{
    // Before the first GL context the limits are not known: nothing to fit to.
    if (max_width <= 0 || max_height <= 0)
        return;
    const std::int32_t w = std::clamp(width, 0, max_width);
    const std::int32_t h = std::clamp(height, 0, max_height);
    if (w == width && h == height)
        return;
    if (!rgb.empty()) {
        rgb = {};
    } else if (!rgba.empty()) {
        picture<std::uint8_t, 4> out;
        rgba.resample_box(out, w, h);
        rgba = std::move(out);
    } else if (!rgba16.empty()) {
        picture<std::uint16_t, 4> out;
        rgba16.resample_box(out, w, h);
        rgba16 = std::move(out);
    }
}

} // namespace kesa::video
