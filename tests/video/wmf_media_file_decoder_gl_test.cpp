// The video decoder's textures: each decode path's picture reaches the GL
// texture through the YUV converter with the frame's own size and pixels,
// and a paused decoder delivers the same pixels again.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kesa/gl/texture.h"
#include "kesa/video/wmf_media_file_decoder.h"
#include "tests/gl/gl_test_support.h"
#include "tests/video/media_fixtures.h"

namespace test = kesa::test;

namespace {

class wmf_texture_gl : public test::texture_fixture {};

/// The texture's pixels as stored (first uploaded row first), RGBA floats.
std::vector<float> read_back(kesa::gl::texture& t)
{
    std::vector<float> out(static_cast<std::size_t>(t.get_width()) * t.get_height() * 4);
    glBindTexture(t.get_target(), t.gl_id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.get_target(), 0, GL_RGBA, GL_FLOAT, out.data());
    glBindTexture(t.get_target(), 0);
    return out;
}

} // namespace

TEST_F(wmf_texture_gl, animation_frames_arrive_as_decoded)
{
    KESA_REQUIRE_FFMPEG();
    const std::string path = test::make_media(
        "anim24.mov", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1 -c:v qtrle -pix_fmt rgb24 -g 6");
    kesa::video::wmf_media_file_decoder d;
    ASSERT_TRUE(d.open(path));
    kesa::gl::texture_rectangle texture(true);
    ASSERT_TRUE(d.get_current_texture(texture));
    ASSERT_EQ(texture.get_width(), 64);
    ASSERT_EQ(texture.get_height(), 48);
    EXPECT_TRUE(texture.is_flipped());
    const auto got = read_back(texture);
    const auto& bgr = d.get_rgb_picture();
    for (int i = 0; i < 64 * 48; ++i)
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(got[i * 4 + c] * 255.0f, bgr.data()[i * 3 + 2 - c], 0.51f) << "pixel " << i;
}

TEST_F(wmf_texture_gl, prores_frames_have_the_frame_size_and_redeliver_the_same_pixels)
{
    KESA_REQUIRE_FFMPEG();
    // 70 pixels wide: the decoder's rows are padded past the frame.
    const std::string path = test::make_media(
        "prores_70.mov", "-f lavfi -i testsrc2=size=70x40:rate=24:duration=0.5,format=yuva444p10le -c:v prores_ks "
                         "-profile:v 4444 -pix_fmt yuva444p10le");
    kesa::video::wmf_media_file_decoder d;
    ASSERT_TRUE(d.open(path));
    EXPECT_EQ(d.get_width(), 70);
    EXPECT_EQ(d.get_height(), 40);
    EXPECT_GE(d.get_rgba16_picture().width(), 70);
    kesa::gl::texture_rectangle texture(true);
    ASSERT_TRUE(d.get_current_texture(texture));
    ASSERT_EQ(texture.get_width(), 70);
    ASSERT_EQ(texture.get_height(), 40);
    const auto first = read_back(texture);
    ASSERT_TRUE(d.get_current_texture(texture)); // paused: the same frame again
    EXPECT_EQ(read_back(texture), first);
    // Against FFmpeg's own decode of the frame (its YUV to RGB, so a tolerance).
    const auto rgba = test::ffmpeg_frames(path, "rgba");
    ASSERT_GE(rgba.size(), 70u * 40u * 4u);
    EXPECT_FALSE(texture.is_flipped());
    double sum = 0;
    for (int i = 0; i < 70 * 40 * 4; ++i) {
        const int row = i / (70 * 4), rest = i % (70 * 4);
        sum += std::fabs(first[static_cast<std::size_t>(i)] * 255.0 -
                         rgba[static_cast<std::size_t>((39 - row) * 70 * 4 + rest)]);
    }
    EXPECT_LT(sum / (70 * 40 * 4), 2.5);
}

TEST_F(wmf_texture_gl, h264_yv12_frames_convert_on_the_gpu)
{
    KESA_REQUIRE_FFMPEG();
    const std::string path = test::make_media(
        "h264.mp4", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=1 -c:v libx264 -pix_fmt yuv420p -g 8 -bf 2");
    kesa::video::wmf_media_file_decoder d;
    ASSERT_TRUE(d.open(path));
    kesa::gl::texture_rectangle texture(true);
    ASSERT_TRUE(d.get_current_texture(texture));
    ASSERT_EQ(texture.get_width(), 64);
    ASSERT_EQ(texture.get_height(), 48);
    const auto got = read_back(texture);
    const auto rgb = test::ffmpeg_frames(path, "rgb24");
    // The conversion pass draws the frame upright: its last row first.
    EXPECT_FALSE(texture.is_flipped());
    double sum = 0;
    for (int i = 0; i < 64 * 48; ++i)
        for (int c = 0; c < 3; ++c) {
            const int j = (47 - i / 64) * 64 + i % 64;
            sum += std::fabs(got[static_cast<std::size_t>(i) * 4 + c] * 255.0 - rgb[static_cast<std::size_t>(j) * 3 + c]);
        }
    // FFmpeg converts this untagged frame with BT.601, the converter with BT.709.
    EXPECT_LT(sum / (64 * 48 * 3), 8.0);
}
