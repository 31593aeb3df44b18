// Releasing a producer's texture pair leaves a consumer's copy alive.
#include "gl_test_support.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/texture_pair.h"

using namespace kesa::gl;
using kesa::test::rgba;

namespace {

using texture_pair_test = kesa::test::texture_fixture;

} // namespace

TEST_F(texture_pair_test, released_pair_keeps_the_consumers_texture)
{
    const rgba red{255, 0, 0, 255};
    texture_2d frame(false);
    frame.put_data(1, 1, red.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    texture_2d empty(false);
    ASSERT_TRUE(frame.is_valid());
    ASSERT_FALSE(empty.is_valid());
    texture_2d consumer(frame);

    release_texture_pair(frame, empty);
    EXPECT_FALSE(frame.is_valid());
    EXPECT_EQ(frame.get_width(), 0);
    EXPECT_EQ(frame.get_format(), 0x1907u);
    EXPECT_EQ(frame.get_target(), texture_targets::texture_2d);
    EXPECT_FALSE(empty.is_valid());
    ASSERT_TRUE(consumer.is_valid());
    EXPECT_TRUE(glIsTexture(consumer.gl_id()));
    EXPECT_EQ(kesa::test::read_texture(consumer.gl_id()), red);

    // A pair of invalid handles is left as it is.
    texture_2d a(false);
    texture_2d b(false);
    release_texture_pair(a, b);
    EXPECT_FALSE(a.is_valid());
    EXPECT_FALSE(b.is_valid());
}
