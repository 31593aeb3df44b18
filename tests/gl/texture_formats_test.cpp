// The pure format helpers of the texture handles (no GL context needed).
#include <GL/glew.h>

#include <gtest/gtest.h>

#include "kesa/gl/texture.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;

namespace {

TEST(texture_formats, bits_and_bytes_per_pixel)
{
    struct row {
        GLenum format;
        GLenum type;
        int bytes;
        int bits;
    };
    const row rows[] = {
        {GL_RGBA, GL_UNSIGNED_BYTE, 4, 32},
        {GL_BGRA, GL_UNSIGNED_BYTE, 4, 32},
        {GL_RGB, GL_UNSIGNED_BYTE, 3, 24},
        {GL_BGR, GL_UNSIGNED_SHORT, 6, 48},
        {GL_RED, GL_FLOAT, 4, 32},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1, 32}, // bits count it as four components
        {GL_RGBA, GL_HALF_FLOAT, 4, 64},         // bytes count half floats as 1
        {GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 12, 32},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 3, 16},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, 32},
        {GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 32},
        {GL_RGB, GL_UNSIGNED_BYTE_3_3_2, 3, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.format << " " << r.type);
        EXPECT_EQ(bytes_per_pixel(r.format, r.type), r.bytes);
        EXPECT_EQ(bits_per_pixel(r.format, r.type), r.bits);
    }
}

TEST(texture_formats, internal_format_bits_and_memory_size)
{
    const std::pair<GLenum, int> rows[] = {
        {1, 8},          {GL_R8, 8},        {GL_RGB4, 12},     {GL_RGB5, 15},    {GL_RG8, 16},
        {GL_RGB, 24},    {GL_LUMINANCE, 24}, {GL_RGB10, 30},   {GL_RGBA8, 32},   {GL_DEPTH_COMPONENT, 32},
        {GL_RGB12, 36},  {GL_RGB16F, 48},   {GL_RGBA16F, 64}, {GL_RGB32F, 96},  {GL_RGBA32F, 128},
    };
    for (const auto& [format, bits] : rows)
        EXPECT_EQ(internal_format_bits(format), bits) << std::hex << format;

    kesa::test::log_capture log;
    EXPECT_EQ(internal_format_bits(GL_RGBA16_SNORM), 128);
    EXPECT_EQ(log.containing("Assertion: 0").size(), 1u);

    // Whole bytes per texel: GL_RGB5 counts one, GL_RGB10 three.
    shared_texture record(GL_TEXTURE_2D, true);
    record.width_ = 10;
    record.height_ = 10;
    record.depth_ = 1;
    record.internal_format_ = GL_RGB5;
    EXPECT_EQ(record.memory_size(), 100u);
    record.internal_format_ = GL_RGB10;
    EXPECT_EQ(record.memory_size(), 300u);
}

TEST(texture_formats, alpha_and_range_predicates)
{
    // The two alpha lists differ on purpose: the handle's is the legacy one.
    EXPECT_TRUE(format_has_alpha(GL_RGB5_A1));
    EXPECT_TRUE(format_has_alpha(GL_BGRA));
    EXPECT_FALSE(format_has_alpha(GL_RGBA8UI));
    EXPECT_FALSE(format_has_alpha(GL_RGB8));

    texture_2d t(false);
    const std::pair<GLenum, bool> has_alpha[] = {
        {4, true}, {GL_RGBA8UI, true}, {GL_RGB5_A1, false}, {GL_BGRA, false}, {GL_RGB16F, false}, {GL_RGBA16F, true},
    };
    for (const auto& [format, expected] : has_alpha) {
        t.get_shared()->internal_format_ = format;
        EXPECT_EQ(t.has_alpha(), expected) << std::hex << format;
    }
    const std::pair<GLenum, bool> ldr[] = {
        {GL_RGBA8, true}, {GL_RGB10_A2, true}, {GL_R16F, false}, {GL_RGBA32F, false}, {GL_RGB16F, false},
    };
    for (const auto& [format, expected] : ldr) {
        t.get_shared()->internal_format_ = format;
        EXPECT_EQ(t.is_ldr(), expected) << std::hex << format;
    }
    EXPECT_TRUE(is_rgba_format(GL_RGBA16F));
    EXPECT_FALSE(is_rgba_format(GL_RGBA8));
}

} // namespace
