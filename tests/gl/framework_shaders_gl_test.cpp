// The YUV and packing programs run on the GL driver and give the values of
// their definitions.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gl_test_support.h"
#include "kesa/gl/framework_shaders.h"
#include "kesa/gl/gl_window.h"

namespace fsh = kesa::gl::framework_shaders;
using kesa::test::window_system;

namespace {

GLuint compile_fragment(const std::string& library, const std::string& entry)
{
    const std::string text = fsh::select_entry_point(library, entry);
    const char* source = text.c_str();
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    glDeleteShader(shader);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        ADD_FAILURE() << entry << ": " << log;
    }
    return program;
}

GLuint rect_texture(GLint internal_format, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, internal_format, width, height, 0, format, type, data);
    return texture;
}

// Draws `width` x 1 output pixels whose texture coordinates are the pixel
// centres, as the converter draws its passes.
void draw_row(GLuint program, int width)
{
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glUseProgram(program);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(static_cast<float>(width), 0);
    glVertex2f(static_cast<float>(width), 0);
    glTexCoord2f(static_cast<float>(width), 1);
    glVertex2f(static_cast<float>(width), 1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    glUseProgram(0);
}

int to_byte(double v)
{
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

void expect_near(const kesa::test::rgba& got, int r, int g, int b, const std::string& what)
{
    EXPECT_NEAR(got[0], r, 2) << what;
    EXPECT_NEAR(got[1], g, 2) << what;
    EXPECT_NEAR(got[2], b, 2) << what;
}

class framework_shaders_gl : public ::testing::TestWithParam<window_system> {
protected:
    void SetUp() override { kesa::test::use_window_system(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(both, framework_shaders_gl, ::testing::Values(window_system::headless),
                         kesa::test::window_system_name);

} // namespace

TEST_P(framework_shaders_gl, uyvy_pixels_follow_the_coefficient_rows)
{
    kesa::gl::gl_window w("shaders", 0, 0, 64, 64, kesa::gl::ws_popup, false);
    w.init_gl(false, kesa::gl::rgba8, true);
    const std::uint8_t uyvy[4] = {90, 180, 200, 60}; // U Y0 V Y1
    const GLuint texture = rect_texture(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, uyvy);
    const GLuint program = compile_fragment(fsh::yuv_to_rgb_library, "uyvy_2_rgb_fp");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "texture"), 0);
    glUniform4f(glGetUniformLocation(program, "params"), 1, 1, 3, 0);

    for (float rec601 : {0.0f, 1.0f}) {
        glUseProgram(program);
        glUniform1f(glGetUniformLocation(program, "useRec601"), rec601);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_RECTANGLE, texture);
        draw_row(program, 2);
        for (int x = 0; x < 2; ++x) {
            const double y = (x == 0 ? 180 : 60) / 255.0 - 0.0625;
            const double u = 90 / 255.0 - 0.5;
            const double v = 200 / 255.0 - 0.5;
            const bool bt601 = rec601 > 0.5f;
            const double r = 1.164 * y + (bt601 ? 1.5958 : 1.793) * v;
            const double g = 1.164 * y + (bt601 ? -0.39173 : -0.213) * u + (bt601 ? -0.81290 : -0.534) * v;
            const double b = 1.164 * y + (bt601 ? 2.018 : 2.115) * u;
            expect_near(kesa::test::read_pixel(x, 0), to_byte(r), to_byte(g), to_byte(b),
                        "pixel " + std::to_string(x) + (bt601 ? " BT.601" : " BT.709"));
        }
    }
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(framework_shaders_gl, packed_30_bit_rows_unpack)
{
    kesa::gl::gl_window w("shaders", 0, 0, 64, 64, kesa::gl::ws_popup, false);
    w.init_gl(false, kesa::gl::rgba8, true);
    // Four pixels of 30 bits in a little-endian bit stream (R lowest).
    const std::uint32_t pixels[4][3] = {{1023, 0, 512}, {0, 1023, 0}, {100, 200, 300}, {1023, 1023, 1023}};
    std::vector<std::uint32_t> words(4, 0);
    for (int p = 0; p < 4; ++p) {
        const std::uint64_t value = pixels[p][0] | (pixels[p][1] << 10) | (std::uint64_t(pixels[p][2]) << 20);
        for (int bit = 0; bit < 30; ++bit)
            if (value >> bit & 1)
                words[(30 * p + bit) / 32] |= 1u << ((30 * p + bit) % 32);
    }
    const GLuint texture = rect_texture(GL_RGBA8, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
    const GLuint program = compile_fragment(fsh::pixel_packing_library, "conversion_30_to_32_fp");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "texture"), 0);
    glUniform2f(glGetUniformLocation(program, "tex_ratio"), 4, 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    draw_row(program, 4);
    for (int p = 0; p < 4; ++p)
        expect_near(kesa::test::read_pixel(p, 0), to_byte(pixels[p][0] / 1023.0), to_byte(pixels[p][1] / 1023.0),
                    to_byte(pixels[p][2] / 1023.0), "pixel " + std::to_string(p));
    glDeleteProgram(program);
    glDeleteTextures(1, &texture);
}
