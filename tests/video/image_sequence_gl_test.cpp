// The image-sequence decoder on folders made by FFmpeg: frames by index
// from a start number, colour bars for a hole, frame numbers of any sign
// wrapped into the sequence, several sequences in one folder, and requests
// faster than the loader.
#include "kesa/video/image_sequence_media_file_decoder.h"

#include <GL/glew.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kesa/gl/texture.h"
#include "kesa/timing/time.h"
#include "tests/gl/gl_test_support.h"
#include "tests/picture/picture_fixtures.h"

using kesa::video::image_sequence_media_file_decoder;

namespace {

constexpr int width = 28; // bars of 4 pixels
constexpr int height = 16;

/// `count` PNG frames `prefix`NNNN.png from number `start`; frame k has red 40 k.
void make_frames(const std::string& folder, const std::string& prefix, int count, int start)
{
    const std::string cmd = "mkdir -p '" + folder + "' && ffmpeg -v error -nostdin -y -f lavfi -i color=c=black:s=" +
                            std::to_string(width) + "x" + std::to_string(height) +
                            ":r=25 -vf \"geq=r='N*40':g=100:b=50\" -frames:v " + std::to_string(count) +
                            " -start_number " + std::to_string(start) + " '" + folder + "/" + prefix + "%04d.png'";
    ASSERT_EQ(kesa::test::run_command(cmd), 0) << cmd;
}

/// Waits (bounded) until the loader holds `frame`.
bool wait_loaded(const image_sequence_media_file_decoder& d, int frame)
{
    for (int i = 0; i < 500 && d.get_loaded_frame() != frame; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return d.get_loaded_frame() == frame;
}

kesa::test::rgba texel(kesa::gl::texture& t, int x, int y)
{
    const std::vector<std::uint8_t> p = kesa::test::texture_rgba(t);
    const std::size_t i = (static_cast<std::size_t>(y) * t.get_width() + x) * 4;
    return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

class image_sequence_gl : public kesa::test::texture_fixture {};

} // namespace

TEST_F(image_sequence_gl, frames_holes_and_wrapping)
{
    const std::string folder = kesa::test::make_temp_subdir("sequence_frames");
    make_frames(folder, "img_", 6, 100);
    auto d = std::make_unique<image_sequence_media_file_decoder>();
    ASSERT_TRUE(d->open(folder));
    EXPECT_EQ(d->get_sequence_start(), 100);
    EXPECT_EQ(d->get_frame_count(), 6);
    EXPECT_EQ(d->get_width(), width);
    EXPECT_EQ(d->get_height(), height);
    EXPECT_EQ(d->get_video_format(), 9);
    EXPECT_EQ(d->get_media_kind(), 4);
    EXPECT_DOUBLE_EQ(d->get_frame_rate(), static_cast<double>(kesa::timing::get_default_frame_rate()) / 1000.0);
    d->set_frame_rate(50.0);
    EXPECT_DOUBLE_EQ(d->get_frame_rate(), 50.0);

    kesa::gl::texture_rectangle t(false);
    for (int k = 0; k < 6; ++k) {
        d->set_frame(k, false);
        ASSERT_TRUE(wait_loaded(*d, k));
        ASSERT_TRUE(d->get_current_texture(t));
        EXPECT_NEAR(texel(t, 3, 3)[0], 40 * k, 1) << k;
    }

    // Frame numbers of any sign land in 0 .. 5.
    const std::pair<std::int64_t, std::int64_t> wraps[] = {
        {6, 0}, {-1, 5}, {-13, 5}, {13, 1}, {INT64_MIN, ((INT64_MIN % 6) + 6) % 6}, {INT64_MAX, INT64_MAX % 6}};
    for (const auto& [frame, index] : wraps) {
        d->set_frame(frame, false);
        EXPECT_EQ(d->get_frame(false), index) << frame;
    }
    d->step_forward(100);
    EXPECT_EQ(d->get_frame(false), 5);

    // A hole: frame 2's file goes away; its neighbours still show, and a
    // texture that shared the previous frame keeps it.
    ASSERT_EQ(std::remove((folder + "/img_0102.png").c_str()), 0);
    d->set_frame(3, false);
    ASSERT_TRUE(wait_loaded(*d, 3));
    ASSERT_TRUE(d->get_current_texture(t));
    kesa::gl::texture_rectangle kept(false);
    kept.assign(t);
    d->set_frame(2, false);
    ASSERT_TRUE(wait_loaded(*d, -1));
    ASSERT_TRUE(d->get_current_texture(t));
    const kesa::test::rgba white = texel(t, 1, height - 2);
    const kesa::test::rgba yellow = texel(t, 5, height - 2);
    const kesa::test::rgba blue = texel(t, width - 2, height - 2);
    EXPECT_GE(white[0], 250);
    EXPECT_GE(white[1], 250);
    EXPECT_GE(white[2], 250);
    EXPECT_GE(yellow[0], 250);
    EXPECT_GE(yellow[1], 250);
    EXPECT_LE(yellow[2], 5);
    EXPECT_LE(blue[0], 5);
    EXPECT_GE(blue[2], 250);
    EXPECT_NEAR(texel(kept, 1, height - 2)[0], 120, 1);
    kesa::picture_rgba8 p;
    EXPECT_FALSE(d->get_picture(p));
    d->set_frame(3, false);
    ASSERT_TRUE(wait_loaded(*d, 3));
    ASSERT_TRUE(d->get_current_texture(t));
    EXPECT_NEAR(texel(t, 3, 3)[0], 120, 1);
    ASSERT_TRUE(d->get_picture(p));
    EXPECT_NEAR(p.red(0, 0), 120, 1);
    d.reset();
}

TEST_F(image_sequence_gl, requests_faster_than_loads_show_the_latest)
{
    const std::string folder = kesa::test::make_temp_subdir("sequence_burst");
    make_frames(folder, "burst_", 6, 100);
    image_sequence_media_file_decoder d;
    ASSERT_TRUE(d.open(folder));
    for (int round = 0; round < 20; ++round)
        for (int k = 1; k < 6; ++k)
            d.set_frame(k, false);
    d.set_frame(4, false);
    ASSERT_TRUE(wait_loaded(d, 4));
    kesa::gl::texture_rectangle t(false);
    ASSERT_TRUE(d.get_current_texture(t));
    EXPECT_NEAR(texel(t, 3, 3)[0], 160, 1);
}

TEST_F(image_sequence_gl, open_messages)
{
    const std::string two = kesa::test::make_temp_subdir("sequence_two");
    make_frames(two, "a_", 3, 100);
    make_frames(two, "b_", 4, 7);
    kesa::test::log_capture log;
    image_sequence_media_file_decoder d;
    ASSERT_TRUE(d.open(two));
    EXPECT_EQ(log.containing("contains several unrelated image sequences.").size(), 1u);
    EXPECT_EQ(log.containing("Only the first one will be used by this decoder instance.").size(), 1u);
    EXPECT_EQ(log.containing("num digits : 4, start : 100, length : 3").size(), 1u);
    EXPECT_EQ(d.get_frame_count(), 3);
    EXPECT_EQ(d.get_sequence().base_name(), "a_");

    image_sequence_media_file_decoder e;
    EXPECT_FALSE(e.open(""));
    EXPECT_FALSE(log.containing("The sequence directory name is empty.").empty());
    EXPECT_FALSE(e.open(two + "/a_0100.png"));
    EXPECT_FALSE(log.containing("is not a directory.").empty());
    const std::string empty = kesa::test::make_temp_subdir("sequence_none");
    EXPECT_FALSE(e.open(empty));
    EXPECT_FALSE(log.containing("does not contain files that can be used to form a sequence.").empty());
    EXPECT_FALSE(e.is_open());
    EXPECT_EQ(e.get_frame_count(), 0);
}
