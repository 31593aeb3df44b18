// The player's frame update on a GL context, read back: the current frame,
// with and without blending, through the player's own textures.
#include "kesa/media/player.h"

#include <GL/glew.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "kesa/gl/texture.h"
#include "kesa/video/image_sequence_media_file_decoder.h"
#include "tests/gl/gl_test_support.h"
#include "tests/picture/picture_fixtures.h"

namespace {

class player_gl : public kesa::test::texture_fixture {};

std::uint8_t red_of(kesa::gl::texture& t)
{
    return kesa::test::texture_rgba(t).at(0);
}

} // namespace

TEST_F(player_gl, update_shows_the_frame_through_the_player_textures)
{
    const std::string folder = kesa::test::make_temp_subdir("player_blend");
    const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i color=c=black:s=8x4:r=25 "
                            "-vf \"geq=r='N*40':g=10:b=10\" -frames:v 4 '" + folder + "/f_%03d.png'";
    ASSERT_EQ(kesa::test::run_command(cmd), 0);
    {
        kesa::media::player p(true);
        ASSERT_TRUE(p.open(folder, false, false, false));
        auto* seq = dynamic_cast<kesa::video::image_sequence_media_file_decoder*>(p.get_decoder().get());
        ASSERT_NE(seq, nullptr);
        kesa::gl::texture_rectangle out(false);
        // A still-image decoder delivers its current frame whatever frame is
        // asked for: the update shows it, and a blend of it with itself.
        p.set_frame(2, false);
        for (int i = 0; i < 500 && seq->get_loaded_frame() != 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(seq->get_loaded_frame(), 2);
        ASSERT_TRUE(p.update(out, 2, 0.0));
        EXPECT_NEAR(red_of(out), 80, 1);
        ASSERT_TRUE(p.update(out, 2, 0.5));
        EXPECT_NEAR(red_of(out), 80, 1);
        p.set_blend(false);
        ASSERT_TRUE(p.update(out, 2, 0.5));
        EXPECT_NEAR(red_of(out), 80, 1);
        kesa::gl::texture_rectangle current(false);
        EXPECT_TRUE(p.get_texture(current, 0, true));
        EXPECT_TRUE(p.render_current_frame(out));
    }
}
