// The FFmpeg-backed video decoder against ffprobe's facts and FFmpeg's own
// decode of the same generated files: frame by frame, after seeks, and
// past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kesa/media/video_format.h"
#include "kesa/video/wmf_media_file_decoder.h"
#include "tests/video/media_fixtures.h"

using kesa::video::wmf_media_file_decoder;
namespace test = kesa::test;
namespace media = kesa::media;

namespace {

constexpr int W = 64;
constexpr int H = 48;
constexpr int N = 24;

/// How the frame held by the decoder is laid out next to FFmpeg's pixels.
enum class held { yv12, rgb, bgr, bgra, argb16_be }; // bgra: the 4-byte picture as it is

struct movie_case {
    const char* name;
    const char* args;
    kesa::video::wmf_decode_path path;
    std::int32_t format;
    held layout;
    const char* pix_fmt; ///< FFmpeg's decode to compare with
    int tolerance;       ///< largest difference per 8-bit sample (0: exact; -1: see below)
    /// Where the two sides' conversions differ in their chroma filters (4:2:2
    /// sources, smoothed so that the filters barely matter): the mean difference.
    double mean_tolerance = 0.0;
};

const char* const source = "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1";

std::vector<movie_case> cases()
{
    using namespace kesa::video;
    return {
        {"h264.mp4", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1 -c:v libx264 -pix_fmt yuv420p -g 8 -bf 2",
         path_converted, media::pixel_format_YV12, held::yv12, "yuv420p", 0},
        {"mpeg2.ts", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1 -c:v mpeg2video -g 6", path_converted,
         media::pixel_format_YV12, held::yv12, "yuv420p", 0},
        {"anim24.mov", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1 -c:v qtrle -pix_fmt rgb24 -g 6",
         path_animation, media::pixel_format_BGR, held::bgr, "bgr24", 0},
        {"anim32.mov",
         "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1,format=argb -c:v qtrle -pix_fmt argb -g 6",
         path_animation, media::pixel_format_BGRA, held::bgra, "bgra", 0},
        {"raw24.mov", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1 -c:v rawvideo -pix_fmt rgb24",
         path_uncompressed, media::pixel_format_RGB, held::rgb, "rgb24", 0},
        {"raw32.mov", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1,format=argb -c:v rawvideo -pix_fmt argb",
         path_uncompressed, media::pixel_format_ARGB, held::bgra, "argb", 0},
        {"prores422.mov",
         "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1,gblur=sigma=1.5 -c:v prores_ks -profile:v 2 -pix_fmt "
         "yuv422p10le",
         path_prores, media::pixel_format_ARGB64, held::argb16_be, "rgba64be", -1, 2.5},
        {"prores4444a.mov",
         "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1,format=yuva444p10le -c:v prores_ks -profile:v 4444 "
         "-pix_fmt yuva444p10le",
         path_prores, media::pixel_format_ARGB64, held::argb16_be, "rgba64be", -1, 1.5},
        {"cineform.mov", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1 -c:v cfhd", path_cineform,
         media::pixel_format_BGR, held::bgr, "bgr24", -1, 1.5},
    };
}

/// The decoder's current frame in FFmpeg's layout for the case (8-bit
/// samples; 16-bit ones as their high byte), top row first.
std::vector<int> held_frame(const wmf_media_file_decoder& d, held layout)
{
    std::vector<int> out;
    switch (layout) {
    case held::yv12: {
        const auto& p = d.get_planar_picture();
        const std::uint8_t* y = p.data();
        const std::uint8_t* v = y + W * H;
        const std::uint8_t* u = v + (W / 2) * (H / 2);
        out.assign(y, y + W * H);
        out.insert(out.end(), u, u + (W / 2) * (H / 2));
        out.insert(out.end(), v, v + (W / 2) * (H / 2));
        break;
    }
    case held::rgb:
    case held::bgr: {
        const auto& p = d.get_rgb_picture();
        out.assign(p.data(), p.data() + p.data_size());
        break;
    }
    case held::bgra: {
        const auto& p = d.get_rgba_picture();
        out.assign(p.data(), p.data() + p.data_size());
        break;
    }
    case held::argb16_be: {
        const auto& p = d.get_rgba16_picture();
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p.data());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* px = bytes + (static_cast<std::size_t>(y) * p.width() + x) * 8;
                for (int c : {1, 2, 3, 0}) // ARGB to RGBA, high bytes
                    out.push_back(px[2 * c]);
            }
        break;
    }
    }
    return out;
}

/// FFmpeg's frame k in the same terms.
std::vector<int> oracle_frame(const std::vector<std::uint8_t>& all, int k, const movie_case& c)
{
    const bool sixteen = std::string(c.pix_fmt) == "rgba64be";
    const std::size_t size = std::string(c.pix_fmt) == "yuv420p" ? W * H * 3 / 2
                             : std::string(c.pix_fmt).find("24") != std::string::npos ? W * H * 3
                             : sixteen                                                 ? W * H * 8
                                                                                       : W * H * 4;
    std::vector<int> out;
    if (all.size() < size * (k + 1))
        return out;
    const std::uint8_t* f = all.data() + size * k;
    for (std::size_t i = 0; i < size; i += sixteen ? 2 : 1)
        out.push_back(f[i]);
    return out;
}

double mean_difference(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

int largest_difference(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1 << 20;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

class wmf_movie : public ::testing::TestWithParam<movie_case> {};

} // namespace

TEST_P(wmf_movie, reports_what_ffprobe_reports_and_decodes_like_ffmpeg)
{
    KESA_REQUIRE_FFMPEG();
    const movie_case& c = GetParam();
    const std::string path = test::make_media(c.name, c.args);
    wmf_media_file_decoder d;
    ASSERT_TRUE(d.open(path));
    EXPECT_EQ(d.get_decode_path(), c.path);
    EXPECT_EQ(d.get_video_format(), c.format);
    EXPECT_EQ(d.get_width(), std::atoi(test::ffprobe(path, "width").c_str()));
    EXPECT_EQ(d.get_height(), std::atoi(test::ffprobe(path, "height").c_str()));
    EXPECT_DOUBLE_EQ(d.get_frame_rate(), test::parse_rate(test::ffprobe(path, "avg_frame_rate")));
    const int frames = std::atoi(test::ffprobe(path, "nb_read_frames", "v:0", "-count_frames").c_str());
    EXPECT_EQ(d.get_frame_count(), frames);
    EXPECT_NEAR(d.get_duration(), frames / d.get_frame_rate(), 1e-6);
    const std::string pix_fmt = test::ffprobe(path, "pix_fmt");
    const bool alpha = pix_fmt.find("yuva") == 0 || pix_fmt.find("argb") == 0;
    EXPECT_EQ(d.has_alpha(), alpha) << pix_fmt;

    const std::vector<std::uint8_t> all = test::ffmpeg_frames(path, c.pix_fmt);
    std::vector<std::vector<int>> ours;
    for (int k = 0; k < frames; ++k) {
        if (k > 0)
            d.step_forward(1);
        ASSERT_EQ(d.get_frame(false), k);
        ours.push_back(held_frame(d, c.layout));
        const std::vector<int> theirs = oracle_frame(all, k, c);
        if (c.tolerance < 0)
            ASSERT_LE(mean_difference(ours.back(), theirs), c.mean_tolerance) << "frame " << k;
        else
            ASSERT_LE(largest_difference(ours.back(), theirs), c.tolerance)
            << "frame " << k << ": " << ::testing::PrintToString(std::vector<int>(ours.back().begin(), ours.back().begin() + std::min<std::size_t>(ours.back().size(), 12))) << " vs "
            << ::testing::PrintToString(std::vector<int>(theirs.begin(), theirs.begin() + std::min<std::size_t>(theirs.size(), 12)));
    }
    // Past the end: playback stops on the last frame.
    d.set_speed(1.0);
    d.step_forward(2);
    EXPECT_FALSE(d.is_playing());
    EXPECT_EQ(held_frame(d, c.layout), ours.back());

    // A seek shows the frame asked for, as decoding from the start gave it.
    for (int n : {13, 0, 22, 5, 6, frames - 1}) {
        d.set_frame(n, false);
        d.step_forward(1);
        EXPECT_EQ(d.get_frame(false), n);
        EXPECT_EQ(held_frame(d, c.layout), ours[static_cast<std::size_t>(n)]) << "seek to " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(files, wmf_movie, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

TEST(wmf_media_file_decoder, refuses_what_is_not_a_movie_and_stays_usable)
{
    KESA_REQUIRE_FFMPEG();
    const std::string junk = test::media_dir() + "/junk.mov";
    {
        std::ofstream f(junk, std::ios::binary);
        f << "this is not a movie at all";
    }
    wmf_media_file_decoder d;
    EXPECT_FALSE(d.open(junk));
    EXPECT_FALSE(d.is_open());
    EXPECT_FALSE(d.open(test::media_dir() + "/missing.mp4"));
    const std::string path = test::make_media("h264.mp4", std::string(source) +
                                                              " -c:v libx264 -pix_fmt yuv420p -g 8 -bf 2");
    EXPECT_TRUE(d.open(path));
    EXPECT_EQ(d.get_codec(), 2);
    kesa::media::picture_rgb8 rgb;
    std::int32_t format = -1;
    ASSERT_TRUE(d.get_picture(rgb, format));
    EXPECT_EQ(format, media::pixel_format_BGR);
    EXPECT_EQ(rgb.width(), W);
    EXPECT_EQ(rgb.height(), H);
    d.close_media();
    EXPECT_FALSE(d.is_open());
    EXPECT_EQ(d.get_video_format(), media::pixel_format_RGB);
}

TEST(wmf_media_file_decoder, ten_bit_h264_is_handed_on_as_p016)
{
    KESA_REQUIRE_FFMPEG();
    const std::string path = test::make_media(
        "h264_10.mp4", std::string(source) + " -c:v libx264 -pix_fmt yuv420p10le -profile:v high10");
    wmf_media_file_decoder d;
    ASSERT_TRUE(d.open(path));
    ASSERT_EQ(d.get_video_format(), media::pixel_format_P016);
    const std::vector<std::uint8_t> p010 = test::ffmpeg_frames(path, "p010le");
    const auto& held = d.get_rgb_picture();
    ASSERT_EQ(static_cast<std::size_t>(held.data_size()), W * H * 3u);
    ASSERT_GE(p010.size(), W * H * 3u);
    EXPECT_TRUE(std::equal(held.data(), held.data() + held.data_size(), p010.begin()));
}

TEST(wmf_media_file_decoder, a_huge_frame_size_in_the_container_allocates_nothing)
{
    KESA_REQUIRE_FFMPEG();
    const std::string small = test::make_media(
        "prores_small.mov",
        "-f lavfi -i testsrc2=size=64x48:rate=24:duration=0.2 -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le");
    std::vector<std::uint8_t> bytes = test::file_bytes(small);
    // The sample description's width and height (28 bytes after its format) become 65,535.
    const std::string format = "apcn";
    auto at = std::search(bytes.begin(), bytes.end(), format.begin(), format.end());
    ASSERT_NE(at, bytes.end());
    std::fill_n(at + 28, 4, 0xff);
    const std::string huge = test::media_dir() + "/prores_huge.mov";
    {
        std::ofstream out(huge, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    wmf_media_file_decoder d;
    // The demuxer's own probe of the frame corrects the size; either way no
    // picture of the description's size (32 GiB) is ever asked for.
    d.open(huge);
    d.step_forward(3);
    const auto& picture = d.get_rgba16_picture();
    EXPECT_LE(static_cast<std::int64_t>(picture.width()) * picture.height(), 64 * 48);
    EXPECT_EQ(d.get_width(), 64);
    EXPECT_EQ(d.get_height(), 48);
}
