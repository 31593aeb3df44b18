// The CPU frame paths of the video decoder: padded uncompressed samples,
// QuickTime Animation samples (partial updates, crafted bad ones), the
// framebuffer fit, box resampling and the planar 4:2:0 conversion, each
// against a reference written out here.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kesa/picture.h"
#include "kesa/video/wmf_frame_paths.h"

using namespace kesa::video;
using bytes = std::vector<std::uint8_t>;

TEST(copy_sample_buffer, takes_padded_rows_and_rejects_other_lengths)
{
    const int w = 1000, h = 10, pw = 1008, ph = 16;
    bytes padded(static_cast<std::size_t>(pw) * ph * 4);
    for (std::size_t i = 0; i < padded.size(); ++i)
        padded[i] = static_cast<std::uint8_t>(i * 7 + i / 4032);
    kesa::picture<std::uint8_t, 4> p;
    ASSERT_TRUE(copy_sample_buffer(p, padded.data(), static_cast<std::int64_t>(padded.size()), w, h));
    ASSERT_EQ(p.width(), w);
    ASSERT_EQ(p.height(), h);
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(p.data() + y * w * 4, padded.data() + y * pw * 4, w * 4)) << y;

    const kesa::picture<std::uint8_t, 4> before = p;
    bytes longer = padded;
    longer.push_back(0);
    EXPECT_FALSE(copy_sample_buffer(p, longer.data(), static_cast<std::int64_t>(longer.size()), w, h));
    EXPECT_EQ(0, std::memcmp(p.data(), before.data(), static_cast<std::size_t>(p.data_size())));
    // A 3-byte frame is not a 4-byte one, and the reverse.
    kesa::picture<std::uint8_t, 3> rgb;
    const bytes plain3(static_cast<std::size_t>(w) * h * 3, 9);
    EXPECT_FALSE(copy_sample_buffer(p, plain3.data(), static_cast<std::int64_t>(plain3.size()), w, h));
    EXPECT_TRUE(copy_sample_buffer(rgb, plain3.data(), static_cast<std::int64_t>(plain3.size()), w, h));
    EXPECT_FALSE(copy_sample_buffer(rgb, padded.data(), 12, w, h));
}

namespace {

/// Builds Animation samples: header, then lines of codes.
struct anim_sample {
    bytes b{0, 0, 0, 0};
    explicit anim_sample(int start_line = -1, int line_count = 0)
    {
        if (start_line < 0) {
            be16(0);
            return;
        }
        be16(0x0008);
        be16(start_line);
        be16(0);
        be16(line_count);
        be16(0);
    }
    void be16(int v)
    {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
    }
    anim_sample& byte(int v)
    {
        b.push_back(static_cast<std::uint8_t>(v));
        return *this;
    }
    /// Pads to the smallest sample the decoder reads.
    bytes done()
    {
        while (b.size() < 14)
            b.push_back(0xff);
        return b;
    }
};

} // namespace

TEST(decode_animation_sample, a_partial_update_changes_only_its_lines)
{
    const int w = 4, h = 120;
    bytes frame(static_cast<std::size_t>(w) * h * 3, 0x55);
    anim_sample s(100, 10);
    for (int line = 0; line < 10; ++line) {
        s.byte(1).byte(w); // no skip, w literal pixels
        for (int x = 0; x < w; ++x)
            s.byte(10 + line).byte(20 + x).byte(30); // red, green, blue
        s.byte(0xff);
    }
    const bytes sample = s.done();
    EXPECT_TRUE(decode_animation_sample(frame.data(), w, h, 24, sample.data(), sample.size()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = frame.data() + (y * w + x) * 3;
            if (y >= 100 && y < 110) {
                EXPECT_EQ(p[0], 30); // blue first
                EXPECT_EQ(p[1], 20 + x);
                EXPECT_EQ(p[2], 10 + (y - 100));
            } else {
                ASSERT_EQ(p[0], 0x55) << y;
            }
        }
}

TEST(decode_animation_sample, runs_skips_and_line_ends)
{
    const int w = 4, h = 2;
    bytes frame(static_cast<std::size_t>(w) * h * 4, 0x11);
    anim_sample s;
    // Line 0: skip one pixel, then a repeat run of two ARGB pixels.
    s.byte(2).byte(0xfe).byte(0xa0).byte(0x01).byte(0x02).byte(0x03).byte(0xff);
    // Line 1: end at once, unchanged.
    s.byte(1).byte(0xff);
    const bytes sample = s.done();
    EXPECT_TRUE(decode_animation_sample(frame.data(), w, h, 32, sample.data(), sample.size()));
    const bytes expected_line0 = {0x11, 0x11, 0x11, 0x11, 3, 2, 1, 0xa0, 3, 2, 1, 0xa0, 0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(bytes(frame.begin(), frame.begin() + 16), expected_line0);
    EXPECT_EQ(bytes(frame.begin() + 16, frame.end()), bytes(16, 0x11));
}

TEST(decode_animation_sample, crafted_samples_never_write_outside_their_lines)
{
    const int w = 3, h = 3;
    struct crafted {
        const char* what;
        bytes sample;
    };
    auto make = [](std::initializer_list<int> codes, int start = -1, int count = 0) {
        anim_sample s(start, count);
        for (int c : codes)
            s.byte(c);
        return s.done();
    };
    const std::vector<crafted> cases = {
        {"first skip 0 (one pixel before the line)", make({0, 1, 9, 9, 9, 0xff}, 1, 1)},
        {"skip 0 after code 0", make({1, 0, 0, 1, 9, 9, 9, 0xff}, 1, 1)},
        {"literal run past the last line", make({1, 127, 9, 9, 9}, 2, 1)},
        {"repeat run past the last line", make({1, 0x81, 9, 9, 9, 0xff}, 2, 1)},
        {"skip past the last line", make({255, 1, 9, 9, 9, 0xff}, 2, 1)},
        {"line count past the picture", make({1, 0xff, 1, 0xff, 1, 0xff, 1, 0xff}, 2, 60000)},
        {"literal run longer than the sample", make({1, 3, 9, 9}, 0, 1)},
    };
    for (const auto& c : cases) {
        // The frame sits between guard bytes; nothing before line 1's start
        // (or after the picture) may change.
        bytes memory(static_cast<std::size_t>(w) * h * 3 + 64, 0x77);
        std::uint8_t* frame = memory.data() + 32;
        decode_animation_sample(frame, w, h, 24, c.sample.data(), c.sample.size());
        for (int i = 0; i < 32; ++i) {
            ASSERT_EQ(memory[static_cast<std::size_t>(i)], 0x77) << c.what;
            ASSERT_EQ(memory[memory.size() - 1 - static_cast<std::size_t>(i)], 0x77) << c.what;
        }
        if (std::string(c.what).find("skip 0") != std::string::npos) {
            for (int i = 0; i < w * 3; ++i)
                ASSERT_EQ(frame[i], 0x77) << c.what << ": line 0 was written";
        }
    }
}

namespace {

template <class T>
kesa::picture<T, 4> ramp(int w, int h, int scale)
{
    kesa::picture<T, 4> p(w, h);
    for (int i = 0; i < p.data_size(); ++i)
        p.data()[i] = static_cast<T>((i * 37 % 251) * scale);
    return p;
}

/// The box mean restated: block floor(w/W) x floor(h/H) at floor(i * w / W), cut at the edge.
template <class T>
std::vector<T> box_reference(const kesa::picture<T, 4>& s, int W, int H)
{
    std::vector<T> out;
    const double sx = static_cast<double>(s.width()) / W, sy = static_cast<double>(s.height()) / H;
    for (int j = 0; j < H; ++j)
        for (int i = 0; i < W; ++i)
            for (int c = 0; c < 4; ++c) {
                const int x0 = static_cast<int>(i * sx), y0 = static_cast<int>(j * sy);
                double sum = 0;
                int n = 0;
                for (int y = y0; y < std::min(y0 + static_cast<int>(sy), s.height()); ++y)
                    for (int x = x0; x < std::min(x0 + static_cast<int>(sx), s.width()); ++x, ++n)
                        sum += s.at(x, y, c);
                out.push_back(n ? static_cast<T>(sum / n) : T{});
            }
    return out;
}

} // namespace

TEST(resample_box, matches_the_block_mean_for_8_and_16_bit)
{
    for (auto [w, h, W, H] : {std::array{7, 5, 3, 2}, std::array{8, 8, 4, 4}, std::array{5, 3, 5, 3},
                              std::array{3, 3, 5, 4}}) {
        const auto s8 = ramp<std::uint8_t>(w, h, 1);
        kesa::picture<std::uint8_t, 4> d8;
        s8.resample_box(d8, W, H);
        EXPECT_EQ(std::vector<std::uint8_t>(d8.data(), d8.data() + d8.data_size()), box_reference(s8, W, H));
        const auto s16 = ramp<std::uint16_t>(w, h, 257);
        kesa::picture<std::uint16_t, 4> d16;
        s16.resample_box(d16, W, H);
        EXPECT_EQ(std::vector<std::uint16_t>(d16.data(), d16.data() + d16.data_size()), box_reference(s16, W, H));
    }
}

TEST(fit_to_framebuffer, reduces_four_byte_frames_and_drops_three_byte_ones)
{
    kesa::picture<std::uint8_t, 3> rgb;
    auto rgba = ramp<std::uint8_t>(8, 6, 1);
    kesa::picture<std::uint16_t, 4> rgba16;
    const auto original = rgba;

    fit_to_framebuffer(rgb, rgba, rgba16, 8, 6, 0, 0); // limits not known yet
    fit_to_framebuffer(rgb, rgba, rgba16, 8, 6, 8, 6); // within the limits
    ASSERT_EQ(rgba.width(), 8);

    fit_to_framebuffer(rgb, rgba, rgba16, 8, 6, 4, 16);
    ASSERT_EQ(rgba.width(), 4);
    ASSERT_EQ(rgba.height(), 6);
    EXPECT_EQ(std::vector<std::uint8_t>(rgba.data(), rgba.data() + rgba.data_size()), box_reference(original, 4, 6));

    rgba16 = ramp<std::uint16_t>(8, 6, 3);
    rgba = {};
    fit_to_framebuffer(rgb, rgba, rgba16, 8, 6, 16, 3);
    EXPECT_EQ(rgba16.height(), 3);

    rgb.resize(8, 6);
    fit_to_framebuffer(rgb, rgba, rgba16, 8, 6, 4, 4);
    EXPECT_TRUE(rgb.empty());
    EXPECT_EQ(rgba16.height(), 3); // only the first picture that holds pixels is touched
}

TEST(to_yv12, gives_bt601_planes_with_rows_reversed)
{
    const int w = 5, h = 4; // odd width: the last column has no chroma of its own
    kesa::picture<std::uint8_t, 3> bgr(w, h);
    for (int i = 0; i < bgr.data_size(); ++i)
        bgr.data()[i] = static_cast<std::uint8_t>(i * 53 % 256);
    bytes out(static_cast<std::size_t>(w * h + 2 * (w / 2) * (h / 2)), 0);
    kesa::picture<std::uint8_t, 3> intermediate;
    bgr.to_yv12(out.data(), &intermediate);

    auto pixel = [&](int x, int y) { return bgr.data() + ((h - 1 - y) * w + x) * 3; }; // output row y
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int b = pixel(x, y)[0], g = pixel(x, y)[1], r = pixel(x, y)[2];
            ASSERT_EQ(out[static_cast<std::size_t>(y * w + x)], ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
        }
    const int cw = w / 2, ch = h / 2;
    for (int j = 0; j < ch; ++j)
        for (int i = 0; i < cw; ++i) {
            int cb = 0, cr = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* p = pixel(2 * i + dx, 2 * j + dy);
                    cb += static_cast<std::uint8_t>(((-38 * p[2] - 74 * p[1] + 112 * p[0] + 128) >> 8) + 128);
                    cr += static_cast<std::uint8_t>(((112 * p[2] - 94 * p[1] - 18 * p[0] + 128) >> 8) + 128);
                }
            EXPECT_EQ(out[static_cast<std::size_t>(w * h + j * cw + i)], cr / 4); // Cr plane first
            EXPECT_EQ(out[static_cast<std::size_t>(w * h + cw * ch + j * cw + i)], cb / 4);
        }
    EXPECT_EQ(intermediate.width(), w);
}
