// Packed 10-bit RGB on the GPU against CPU packers, bit for bit: the compute
// packer's little-endian words, the row unpacker back to 10-bit texels, and
// the big-endian row packer.
#include <cstdint>
#include <cstring>
#include <vector>

#include "builtin_program_support.h"
#include "kesa/gl/pixel_conversion_shaders.h"
#include "kesa/gl/program.h"

namespace gl = kesa::gl;
using kesa::test::cg_fragment;
using kesa::test::rgba;

namespace {

/// Pixels given as 10-bit values, R in the low bits: value = R | G << 10 | B << 20.
std::uint32_t pixel30(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 10 | b << 20; }

/// The little-endian word stream: pixel p at stream bits 30p..30p+29.
std::vector<std::uint32_t> pack_le(const std::vector<std::uint32_t>& pixels, std::size_t words)
{
    std::vector<std::uint32_t> out(words, 0);
    for (std::size_t p = 0; p < pixels.size(); ++p)
        for (std::size_t bit = 0; bit < 30; ++bit) {
            const std::size_t s = 30 * p + bit;
            if ((pixels[p] >> bit & 1) && s / 32 < words)
                out[s / 32] |= 1u << (s % 32);
        }
    return out;
}

/// The big-endian byte stream: R, G, B of each pixel, most significant bit first.
std::vector<std::uint8_t> pack_be(const std::vector<std::uint32_t>& pixels, std::size_t bytes)
{
    std::vector<std::uint8_t> out(bytes, 0);
    std::size_t s = 0;
    for (std::uint32_t p : pixels)
        for (int channel = 0; channel < 3; ++channel)
            for (int bit = 9; bit >= 0; --bit, ++s)
                if ((p >> (10 * channel + bit) & 1) && s / 8 < bytes)
                    out[s / 8] |= static_cast<std::uint8_t>(0x80 >> (s % 8));
    return out;
}

/// A row of RGBA8 pixels from a fixed generator; the bytes 85 and 170, whose
/// 10-bit value is a whole number that float rounding may put either side
/// of, are left out so that truncation has one answer.
std::vector<rgba> test_row(int width)
{
    std::vector<rgba> row(static_cast<std::size_t>(width));
    std::uint32_t state = 12345;
    for (auto& p : row) {
        for (int c = 0; c < 4; ++c) {
            state = state * 1664525u + 1013904223u;
            auto b = static_cast<std::uint8_t>(state >> 24);
            if (b == 85 || b == 170)
                ++b;
            p[c] = b;
        }
    }
    row[0] = {255, 255, 255, 255};
    row[1] = {255, 0, 0, 255};
    return row;
}

/// 10-bit values of a byte channel: truncated (compute) or rounded (row packer).
std::uint32_t truncated(std::uint8_t b) { return b * 1023u / 255u; }
std::uint32_t rounded(std::uint8_t b) { return (b * 1023u * 2 + 255) / (2 * 255); }

class pixel_conversion_test : public ::testing::Test {
protected:
    void SetUp() override { window_ = kesa::test::make_shader_test_window(); }

    /// An off-screen colour target of `internal_format`, bound, with its viewport.
    GLuint bind_target(GLenum internal_format, int width, int height)
    {
        glGenTextures(1, &target_);
        glBindTexture(GL_TEXTURE_2D, target_);
        glTexStorage2D(GL_TEXTURE_2D, 1, internal_format, width, height);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width, height);
        return target_;
    }
    void TearDown() override
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteTextures(1, &target_);
    }

    /// Packs a 2D texture with the compute shader; the words of the buffer.
    /// `bound_words` > 0 binds only that many words of the buffer.
    std::vector<std::uint32_t> compute_pack(GLuint image, GLenum format, std::uint32_t format_value, int width,
                                            int height, std::size_t bound_words = 0)
    {
        gl::program program;
        EXPECT_TRUE(program.get_compute_stage().compile(gl::shader_lang::glsl, gl::shader_type::compute,
                                                        gl::pgroup_pack_compute_source, "main"));
        program.set_language(gl::shader_lang::glsl);
        EXPECT_TRUE(program.link());
        const auto groups = static_cast<GLuint>(gl::pgroup_pack_group_count(width, height));
        const std::size_t capacity = groups * 32u;
        std::vector<std::uint32_t> words(capacity, 0xDEADBEEFu);
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
        glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(capacity * 4), words.data(), GL_STREAM_READ);
        EXPECT_TRUE(program.enable());
        EXPECT_TRUE(program.set_1ui("src_image_format", format_value));
        glBindImageTexture(0, image, 0, GL_FALSE, 0, GL_READ_ONLY, format);
        if (bound_words)
            glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 1, buffer, 0, static_cast<GLsizeiptr>(bound_words * 4));
        else
            glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, buffer);
        glDispatchCompute(groups, 1, 1);
        glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
        program.disable();
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(capacity * 4), words.data());
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
        glDeleteBuffers(1, &buffer);
        return words;
    }

    std::unique_ptr<gl::gl_window> window_;
    GLuint target_ = 0;
    GLuint fbo_ = 0;
};

} // namespace

// A 1920-pixel row packs into 1800 words (480 groups of four pixels in 15
// bytes) that the row unpacker turns back into the same 10-bit pixels.
TEST_F(pixel_conversion_test, full_hd_row_packs_to_1800_words_and_unpacks)
{
    constexpr int width = 1920;
    ASSERT_EQ(gl::pgroup_pack_word_count(width, 1), 1800);
    const std::vector<rgba> row = test_row(width);
    std::vector<std::uint32_t> pixels;
    for (const rgba& p : row)
        pixels.push_back(pixel30(truncated(p[0]), truncated(p[1]), truncated(p[2])));

    GLuint image = 0;
    glGenTextures(1, &image);
    glBindTexture(GL_TEXTURE_2D, image);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    const std::vector<std::uint32_t> words = compute_pack(image, GL_RGBA8, 8, width, 1);
    // A buffer that holds fewer words than the launched invocations is not
    // written past its end.
    const std::vector<std::uint32_t> short_buffer = compute_pack(image, GL_RGBA8, 8, width, 1, 1800);
    glDeleteTextures(1, &image);
    EXPECT_EQ(short_buffer[1799], words[1799]);
    EXPECT_EQ(short_buffer[1800], 0xDEADBEEFu);

    const std::vector<std::uint32_t> expected = pack_le(pixels, 1800);
    ASSERT_EQ(words.size(), 1824u); // 57 groups of 32
    for (std::size_t i = 0; i < 1800; ++i)
        ASSERT_EQ(words[i], expected[i]) << "word " << i;
    // Word 15 starts exactly at pixel 16: its 30 bits, then pixel 17's low 2 bits.
    EXPECT_EQ(words[15], pixels[16] | (pixels[17] & 3u) << 30);
    // Words past the image read zero pixels.
    for (std::size_t i = 1800; i < words.size(); ++i)
        EXPECT_EQ(words[i], 0u) << "word " << i;

    // Back to pixels: the words as RGBA8 texels, one pixel per output texel
    // of a 10-bit target.
    std::vector<rgba> word_texels(1800);
    std::memcpy(word_texels.data(), words.data(), 1800 * 4);
    const GLuint packed = kesa::test::make_rect_texture(1800, 1, word_texels);
    cg_fragment unpack(gl::pixel_conversion_source, "conversion_30_to_32_fp");
    ASSERT_TRUE(unpack.is_valid());
    unpack.set_texture("texture", packed);
    unpack.set("tex_ratio", 1800.0f, 1.0f);
    bind_target(GL_RGB10_A2, width, 1);
    unpack.get().enable();
    kesa::test::draw_quad(0, 0, width, 1);
    unpack.get().disable();
    std::vector<std::uint32_t> back(width);
    glReadPixels(0, 0, width, 1, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, back.data());
    for (int x = 0; x < width; ++x)
        ASSERT_EQ(back[static_cast<std::size_t>(x)] & 0x3FFFFFFFu, pixels[static_cast<std::size_t>(x)]) << "pixel " << x;
    glDeleteTextures(1, &packed);
}

// The compute packer reads other image formats and truncates: 0.5 gives 511.
TEST_F(pixel_conversion_test, compute_packer_truncates_float_images)
{
    const float halves[4][4] = {{0.5f, 0.25f, 1.0f, 1.0f}, {2.0f, -1.0f, 0.5f, 1.0f}, {0, 0, 0, 1}, {1, 1, 1, 1}};
    GLuint image = 0;
    glGenTextures(1, &image);
    glBindTexture(GL_TEXTURE_2D, image);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 2, 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_FLOAT, halves);
    const std::vector<std::uint32_t> words = compute_pack(image, GL_RGBA32F, 0x32F, 2, 2);
    glDeleteTextures(1, &image);
    const std::vector<std::uint32_t> pixels = {pixel30(511, 255, 1023), pixel30(1023, 0, 511), 0,
                                               pixel30(1023, 1023, 1023)};
    const std::vector<std::uint32_t> expected = pack_le(pixels, 3);
    ASSERT_EQ(gl::pgroup_pack_word_count(2, 2), 3);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(words[i], expected[i]) << "word " << i;
}

// The row packer writes big-endian bytes, four per RGBA8 texel, rounding to
// 10 bits; the plain copy clamps.
TEST_F(pixel_conversion_test, row_packer_writes_big_endian_pixel_groups)
{
    constexpr int width = 64;
    constexpr int texels = (30 * width + 31) / 32; // 60
    const std::vector<rgba> row = test_row(width);
    std::vector<std::uint32_t> pixels;
    for (const rgba& p : row)
        pixels.push_back(pixel30(rounded(p[0]), rounded(p[1]), rounded(p[2])));
    const GLuint source = kesa::test::make_rect_texture(width, 1, row);
    cg_fragment pack(gl::pixel_conversion_source, "conversion_32_to_30_be_fp");
    ASSERT_TRUE(pack.is_valid());
    pack.set_texture("texture", source);
    pack.set("tex_ratio", static_cast<float>(width), 1.0f);
    bind_target(GL_RGBA8, texels, 1);
    pack.get().enable();
    kesa::test::draw_quad(0, 0, texels, 1);
    pack.get().disable();
    std::vector<std::uint8_t> bytes(texels * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, texels, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    const std::vector<std::uint8_t> expected = pack_be(pixels, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], expected[i]) << "byte " << i;
    // White is thirty one-bits; red's ten bits follow.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF); // bits 24..29 white, 30..31 red's first two
    EXPECT_EQ(bytes[4], 0xFF); // red's next eight
    EXPECT_EQ(bytes[5], 0x00);

    cg_fragment copy(gl::pixel_conversion_source, "no_conversion_fp");
    copy.set_texture("texture", source);
    glClear(GL_COLOR_BUFFER_BIT);
    copy.get().enable();
    kesa::test::draw_quad(0, 0, texels, 1);
    copy.get().disable();
    glReadPixels(0, 0, texels, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    EXPECT_EQ(0, std::memcmp(bytes.data(), row.data(), bytes.size()));
    glDeleteTextures(1, &source);
}
