// Our decoder against FFmpeg's prores decoder on frames that FFmpeg's
// prores_ks encoder makes at test time in the test's own folder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kesa/prores/prores_decoder.h"
#include "prores_oracle.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::prores;

struct fixture_case {
    const char* name;
    prores_oracle::fixture_spec spec;
};

const fixture_case fixtures[] = {
    {"proxy", {320, 180, 0, 0, false}},
    {"lt", {320, 180, 1, 0, false}},
    {"standard", {320, 180, 2, 0, false}},
    {"hq", {320, 180, 3, 0, false}},
    {"hq_width_not_16", {200, 120, 3, 0, false}},
    {"hq_top_field_first", {200, 120, 3, 1, false}},
    {"lt_bottom_field_first", {320, 180, 1, 2, false}},
    {"4444_alpha", {200, 120, 4, 0, true}},
    {"4444_top_field_first", {320, 180, 4, 1, false}},
    {"4444xq_bottom_field_first", {200, 120, 5, 2, true}},
};

struct picture_2vuy {
    int width = 0;
    int height = 0;
    int row_bytes = 0;
    std::vector<std::uint8_t> bytes;
    std::uint8_t at(int x, int y, int byte) const { return bytes[std::size_t(y) * row_bytes + 4 * (x / 2) + byte]; }
    std::uint8_t luma(int x, int y) const { return at(x, y, x % 2 ? 3 : 1); }
};

class prores_ffmpeg : public ::testing::TestWithParam<fixture_case> {
protected:
    void SetUp() override
    {
        const fixture_case& c = GetParam();
        const std::string path = kesa::test::make_temp_subdir(std::string("prores_") + c.name) + "/frame.prores";
        ASSERT_TRUE(prores_oracle::write_file(path, prores_oracle::encode_frame(c.spec)));
        frame_ = prores_oracle::read_file(path);
        ASSERT_GT(frame_.size(), 100u);
        ASSERT_TRUE(prores_oracle::decode_frame(frame_, ref_));
        ASSERT_EQ(ref_.width, c.spec.width);
        handle_ = prores_decoder_create(3, nullptr);
    }
    void TearDown() override { prores_decoder_destroy(handle_); }

    picture_2vuy decode(int scale)
    {
        picture_2vuy p;
        const int h_shift = scale == 2 ? 1 : 0;
        const int v_shift = scale == 0 ? 0 : 1;
        p.width = ref_.width >> h_shift;
        p.height = ref_.height >> v_shift;
        p.row_bytes = prores_min_row_bytes(ref_.width, prores_format_2vuy, scale);
        p.bytes.assign(std::size_t(p.row_bytes) * p.height, 0);
        prores_pixel_buffer dst{p.bytes.data(), p.row_bytes, prores_format_2vuy, p.width, p.height};
        EXPECT_EQ(prores_decoder_decode_frame(handle_, frame_.data(), std::int32_t(frame_.size()), &dst, scale, false),
                  std::int32_t(frame_.size()));
        return p;
    }

    double ref_cb(int cx, int y) const { return ref_.cb[std::size_t(y) * ref_.chroma_width() + cx]; }
    double ref_cr(int cx, int y) const { return ref_.cr[std::size_t(y) * ref_.chroma_width() + cx]; }

    std::vector<std::uint8_t> frame_;
    prores_oracle::planes ref_;
    prores_decoder_handle* handle_ = nullptr;
};

int to_8bit(int v10) { return std::min(255, (v10 + 2) >> 2); }

TEST_P(prores_ffmpeg, full_size_2vuy_within_one_code)
{
    const picture_2vuy p = decode(0);
    int worst = 0;
    for (int y = 0; y < ref_.height; ++y)
        for (int x = 0; x < ref_.width; ++x) {
            worst = std::max(worst, std::abs(p.luma(x, y) - to_8bit(ref_.y[std::size_t(y) * ref_.width + x])));
            if (x % 2)
                continue;
            const int cx = ref_.chroma_444 ? x : x / 2; // 4:4:4 keeps the left pixel's chroma
            worst = std::max(worst, std::abs(p.at(x, y, 0) - to_8bit(int(ref_cb(cx, y)))));
            worst = std::max(worst, std::abs(p.at(x, y, 2) - to_8bit(int(ref_cr(cx, y)))));
        }
    EXPECT_LE(worst, 1);
}

// Reduced decodes against FFmpeg's full-size picture averaged over each
// output sample's footprint: half height is a pair of rows of a progressive
// frame, or one row of the first field of an interlaced one.
TEST_P(prores_ffmpeg, reduced_2vuy_reaches_30_db)
{
    const bool interlaced = GetParam().spec.interlace != 0;
    const int first_field = GetParam().spec.interlace == 2 ? 1 : 0;
    for (int scale : {1, 2}) {
        const picture_2vuy p = decode(scale);
        const int fx = scale == 2 ? 2 : 1;
        const auto source_rows = [&](int y, auto&& visit) {
            if (interlaced) {
                visit(std::min(ref_.height - 1, 2 * y + first_field));
                return 1;
            }
            visit(2 * y);
            visit(std::min(ref_.height - 1, 2 * y + 1));
            return 2;
        };
        double squared = 0;
        std::size_t count = 0;
        const int rows = interlaced ? ref_.height / 2 : p.height;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < p.width; ++x) {
                double sum = 0;
                const int n = source_rows(y, [&](int sy) {
                    for (int i = 0; i < fx; ++i)
                        sum += ref_.y[std::size_t(sy) * ref_.width + std::min(ref_.width - 1, fx * x + i)];
                });
                const double d = p.luma(x, y) - sum / (n * fx) / 4.0;
                squared += d * d;
                ++count;
                if (x % 2)
                    continue;
                // The chroma of output pair x / 2: 4:2:2 averages the pair's
                // footprint, 4:4:4 the left pixel's (the writer decimates).
                double cb = 0, cr = 0;
                const int first = ref_.chroma_444 ? fx * x : (fx * x) / 2;
                const int span = ref_.chroma_444 ? fx : fx;
                const int m = source_rows(y, [&](int sy) {
                    for (int i = 0; i < span; ++i) {
                        const int cx = std::min(ref_.chroma_width() - 1, first + i);
                        cb += ref_cb(cx, sy);
                        cr += ref_cr(cx, sy);
                    }
                });
                const double db = p.at(x, y, 0) - cb / (m * span) / 4.0;
                const double dr = p.at(x, y, 2) - cr / (m * span) / 4.0;
                squared += db * db + dr * dr;
                count += 2;
            }
        const double psnr = 10.0 * std::log10(255.0 * 255.0 / std::max(1e-9, squared / double(count)));
        EXPECT_GE(psnr, 30.0) << "scale " << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(fixtures, prores_ffmpeg, ::testing::ValuesIn(fixtures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
