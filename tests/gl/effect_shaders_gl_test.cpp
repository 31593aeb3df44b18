// The generator and effect programs on the GL driver, checked pixel by pixel
// against their definitions: colour bars, solid colour, gradients, the delay
// difference, the keystone warp and the projection programs.
#include <cmath>
#include <string>
#include <vector>

#include "builtin_program_support.h"
#include "kesa/gl/effect_shaders.h"
#include "kesa/gl/program.h"

namespace gl = kesa::gl;
using kesa::test::cg_fragment;
using kesa::test::rgba;
using kesa::test::to_byte;

namespace {

constexpr int size = kesa::test::shader_test_size;

rgba rgb_byte(double r, double g, double b, double a = 1.0) { return {to_byte(r), to_byte(g), to_byte(b), to_byte(a)}; }

/// The bar pattern's colour at a normalised point, as defined.
rgba bars_reference(double x, double y, double scale)
{
    const double level = scale * (1 - 0.04) + 0.04;
    const rgba white = rgb_byte(level, level, level), yellow = rgb_byte(level, level, 0),
               cyan = rgb_byte(0, level, level), green = rgb_byte(0, level, 0), magenta = rgb_byte(level, 0, level),
               red = rgb_byte(level, 0, 0), blue = rgb_byte(0, 0, level), black = rgb_byte(0.04, 0.04, 0.04);
    const double s = 1.0 / 7;
    const int bar = std::min(static_cast<int>(x / s), 6);
    if (y > 0.25)
        return std::array<rgba, 7>{white, yellow, cyan, green, magenta, red, blue}[bar];
    if (y > 0.1875)
        return std::array<rgba, 7>{blue, black, magenta, black, cyan, black, white}[bar];
    if (x < 0.535)
        return x < 0.535 / 3 ? rgb_byte(0, 0.13, 0.3) : x < 2 * 0.535 / 3 ? rgb_byte(1, 1, 1) : rgb_byte(0.2, 0, 0.4);
    if (x < 1 - 2 * s)
        return black;
    if (x < 1 - 2 * s + s / 3)
        return rgb_byte(0, 0, 0);
    if (x < 1 - 2 * s + 2 * s / 3)
        return black;
    return x < 1 - s ? rgb_byte(0.08, 0.08, 0.08) : black;
}

/// The normalised texture coordinate of a pixel's centre.
double centre(int pixel) { return (pixel + 0.5) / size; }

std::string at(int x, int y) { return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

class effect_test : public ::testing::Test {
protected:
    void SetUp() override { window_ = kesa::test::make_shader_test_window(); }

    void draw(cg_fragment& p, float s0 = 0, float t0 = 0, float s1 = 1, float t1 = 1)
    {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        p.get().enable();
        kesa::test::draw_quad(s0, t0, s1, t1);
        p.get().disable();
    }

    std::unique_ptr<gl::gl_window> window_;
};

/// A 4 x 4 image whose texel (x, y) is (60x + 20, 60y + 20, blue), row 0 first.
std::vector<rgba> grid_texels(std::uint8_t blue)
{
    std::vector<rgba> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texels.push_back(
                {static_cast<std::uint8_t>(60 * x + 20), static_cast<std::uint8_t>(60 * y + 20), blue, 255});
    return texels;
}

constexpr double identity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

TEST_F(effect_test, colour_bars_follow_their_layout_at_both_levels)
{
    for (const auto& [entry, scale] : {std::pair{"fp_smpte_bars_75", 0.75}, std::pair{"fp_smpte_bars_100", 1.0}}) {
        cg_fragment bars(gl::smpte_bars_source, entry);
        ASSERT_TRUE(bars.is_valid()) << entry;
        draw(bars);
        for (int y : {5, 11, 12, 15, 16, 40}) { // bottom part, castellations, top bars
            for (int x = 0; x < size; ++x) {
                const rgba want = bars_reference(centre(x), centre(y), scale);
                EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(x, y), want, 1)) << entry << " " << at(x, y);
            }
        }
        // The white bar is 0.76 (75 %) or 1.0 (100 %); at x = 1/7 exactly the top row is yellow.
        EXPECT_EQ(kesa::test::read_pixel(2, 60)[0], scale < 1 ? to_byte(0.76) : 255);
        draw(bars, 1.0f / 7, 0.5f, 1.0f / 7, 0.5f);
        EXPECT_EQ(kesa::test::read_pixel(10, 10)[2], 0) << entry; // yellow has no blue
    }
}

TEST_F(effect_test, solid_colour_and_gradients)
{
    cg_fragment solid(gl::solid_color_source, "fp_solid_color");
    solid.set("output_color", 0.2f, 0.4f, 0.6f, 0.8f);
    draw(solid);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(7, 50), rgb_byte(0.2, 0.4, 0.6, 0.8), 1));

    // Linear: k = clamp(0.5 + dot(v, tc) - centre), mixed from the start to the final colour.
    cg_fragment linear(gl::gradient_source, "fp_rectangular_gradient");
    linear.set("s_col", 1.0f, 0.0f, 0.0f, 1.0f);
    linear.set("f_col", 0.0f, 0.0f, 1.0f, 0.5f);
    linear.set("projection_vector", 2.0f, 0.0f);
    linear.set("projection_center", 1.0f);
    draw(linear);
    for (int x : {2, 20, 32, 40, 60}) {
        const double k = std::clamp(0.5 + 2 * centre(x) - 1.0, 0.0, 1.0);
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(x, 30), rgb_byte(1 - k, 0, k, 1 - 0.5 * k), 1)) << x;
    }

    // Circular, elliptic radii: the start colour at the centre, the final one
    // from one radius on, t² between.
    cg_fragment circular(gl::gradient_source, "fp_circular_gradient");
    circular.set("center_pos", 0.5f, 0.5f);
    circular.set("start_color", 1.0f, 1.0f, 1.0f, 1.0f);
    circular.set("final_color", 0.0f, 0.5f, 0.0f, 1.0f);
    circular.set("radius", 0.25f, 0.5f);
    circular.set("offset", 0.0f);
    circular.set("scale", 1.0f);
    draw(circular);
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{40, 32}, std::pair{32, 50}, std::pair{47, 32},
                               std::pair{48, 32}, std::pair{60, 32}, std::pair{40, 60}}) {
        const double dx = (centre(x) - 0.5) / 0.25, dy = (centre(y) - 0.5) / 0.5;
        const double t = std::min(std::sqrt(dx * dx + dy * dy), 1.0);
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(x, y), rgb_byte(1 - t * t, 1 - 0.5 * t * t, 1 - t * t), 1))
            << at(x, y);
    }
}

TEST_F(effect_test, delay_difference_is_the_grey_mean_of_channel_differences)
{
    const GLuint a = kesa::test::make_rect_texture(2, 1, {{200, 50, 10, 255}, {0, 0, 0, 255}});
    const GLuint b = kesa::test::make_rect_texture(2, 1, {{100, 80, 40, 255}, {0, 0, 0, 255}});
    cg_fragment delay(gl::delay_source, "delay_fp");
    delay.set_texture("texture_1", a);
    delay.set_texture("texture_2", b);
    draw(delay, 0, 0, 2, 1);
    const std::uint8_t grey = to_byte((100 + 30 + 30) / 255.0 * 0.3333);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(10, 10), rgba{grey, grey, grey, 255}, 1));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(50, 10), rgba{0, 0, 0, 255}, 1));
    glDeleteTextures(1, &a);
    glDeleteTextures(1, &b);
}

TEST_F(effect_test, keystone_warps_through_the_inverse_homography)
{
    const std::vector<rgba> texels = grid_texels(255);
    const GLuint video = kesa::test::make_rect_texture(4, 4, texels);
    const auto texel = [&](int x, int y) { return texels[static_cast<std::size_t>(y * 4 + x)]; };
    cg_fragment keystone(gl::projector_homography_source, "projector_homography_fp");
    keystone.set_texture("video_texture", video);
    keystone.set("video_tex_ratio", 4.0f, 4.0f);

    // Identity, no soft edge: the video texture as it is.
    const double identity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    keystone.set_matrix("homography_inverse", identity3);
    keystone.set("soft_edge", 0.0f);
    draw(keystone);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(16 * x + 8, 16 * y + 8), texel(x, y), 1));

    // Scaled by 2 (row-major [2 0 0; 0 2 0; 0 0 1]): the lower-left quarter
    // shows the whole image, the rest is outside and transparent.
    const double twice[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    keystone.set_matrix("homography_inverse", twice);
    draw(keystone);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(28, 4), texel(3, 0), 1));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(40, 40), rgba{0, 0, 0, 0}, 0));

    // A projective row (w = 2) halves the coordinates; the soft edge fades
    // by the distance to the nearest border, in texels.
    const double projective[9] = {1, 0, 0, 0, 1, 0, 0, 0, 2};
    keystone.set_matrix("homography_inverse", projective);
    keystone.set("soft_edge", 1.0f);
    draw(keystone);
    const double v = centre(44) / 2 * 4; // x and y alike: 1.39 texels from the corner
    const rgba t = texel(1, 1);
    const double fade = std::min(v, 1.0);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(44, 44),
                                 rgb_byte(t[0] / 255.0 * fade, t[1] / 255.0 * fade, fade, fade), 1));
    const double near_corner = centre(2) / 2 * 4;
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(2, 2),
                                 rgb_byte(texel(0, 0)[0] / 255.0 * near_corner, texel(0, 0)[1] / 255.0 * near_corner,
                                          near_corner, near_corner),
                                 1));
    glDeleteTextures(1, &video);
}

// The projection programs: swap_tex_pos_vp draws a mesh at its texture
// coordinates; the fragment programs look up where each point falls in the
// camera image.
TEST_F(effect_test, projection_programs_map_the_mesh_through_the_camera)
{
    const std::vector<rgba> texels = grid_texels(90);
    const GLuint image = kesa::test::make_rect_texture(4, 4, texels);
    const auto texel = [&](int x, int y) { return texels[static_cast<std::size_t>(y * 4 + x)]; };

    gl::vertex_program vp;
    vp.load(gl::pellion_source, "swap_tex_pos_vp");
    const gl::cg_translation* vt = gl::find_cg_translation(gl::pellion_source, "swap_tex_pos_vp");
    const auto vid = [&](const char* name) { return kesa::test::cg_parameter_id(vt, name); };

    // A quad of the mesh whose texture coordinates cover the output, at depth z.
    const auto draw_mesh = [](float x0, float y0, float x1, float y1, float z) {
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glColor4f(1, 1, 1, 1);
        glTexCoord2f(0, 0);
        glVertex3f(x0, y0, z);
        glTexCoord2f(1, 0);
        glVertex3f(x1, y0, z);
        glTexCoord2f(1, 1);
        glVertex3f(x1, y1, z);
        glTexCoord2f(0, 1);
        glVertex3f(x0, y1, z);
        glEnd();
    };
    const double to_texels[16] = {4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto set_vertex = [&](float mode, float clipping) {
        vp.set_matrix(vid("modelviewproj"), identity4);
        vp.set_matrix(vid("modelview_it"), identity4);
        vp.set_matrix(vid("texture_matrix"), to_texels);
        vp.set_parameter2(vid("tex_ratio"), 4, 4);
        vp.set_parameter4(vid("params"), mode, 0, 0, clipping);
        vp.set_parameter4(vid("coverage_quad"), 0, 0, 1, 1);
    };
    const auto run = [&](cg_fragment& fp, float mode, float clipping, float z, float extent = 1.0f) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        vp.enable();
        fp.get().enable();
        // Both stages declare params: the linked program holds one value.
        fp.set("params", mode, 0, 0, clipping);
        set_vertex(mode, clipping);
        draw_mesh(-extent, -extent, extent, extent, z);
        fp.get().disable();
        vp.disable();
    };

    cg_fragment pellion(gl::pellion_source, "pellion_fp");
    ASSERT_TRUE(pellion.is_valid());
    pellion.set_texture("texture", image);
    pellion.set("tex_ratio", 4, 4);
    pellion.set_matrix("modelviewproj", identity4);
    pellion.set_matrix("modelview", identity4);
    pellion.set("params_2", 0.0f, 1.0f);
    pellion.set("pixel_size", 0.0f, 0.0f);
    pellion.set("shadow_params", 0.0f, 0.0f, 0.0f, 1.0f);
    struct mode_case {
        float mode, clipping, z;
        bool drawn;
    };
    const mode_case cases[] = {
        {0, 0, 0.5f, true},   // planar, depth inside 0..1
        {0, 0, 1.5f, false},  // planar, behind the far end: discarded
        {1, 0, 1.5f, true},   // planar without the depth test
        {6, 0, -0.5f, true},  // per vertex, inside the margin
        {6, 0, 0.5f, false},  // per vertex, outside the margin: moved out of view
    };
    for (const auto& c : cases) {
        run(pellion, c.mode, c.clipping, c.z);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const rgba want = c.drawn ? texel(x, y) : rgba{0, 0, 0, 0};
                EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(16 * x + 8, 16 * y + 8), want, 1))
                    << "mode " << c.mode << " z " << c.z << " " << at(16 * x + 8, 16 * y + 8);
            }
    }
    // Flipped vertically.
    pellion.set("params", 0, 1, 0, 0);
    vp.enable();
    pellion.get().enable();
    set_vertex(0, 0);
    vp.set_parameter4(vid("params"), 0, 1, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_mesh(-1, -1, 1, 1, 0.5f);
    pellion.get().disable();
    vp.disable();
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(8, 8), texel(0, 3), 1));

    // The cube map: one cell of a 3 x 2 atlas per face; +z is the cell
    // (2/3, 0), -z the cell (1/3, 0.5), flipped rows swap the halves.
    std::vector<rgba> cells;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            cells.push_back({static_cast<std::uint8_t>(80 * x + 40), static_cast<std::uint8_t>(120 * y + 60), 0, 255});
    const GLuint atlas = kesa::test::make_rect_texture(3, 2, cells);
    cg_fragment cubemap(gl::pellion_source, "cubemap_fp");
    ASSERT_TRUE(cubemap.is_valid());
    cubemap.set_texture("texture", atlas);
    cubemap.set("tex_ratio", 3, 2);
    cubemap.set_matrix("modelviewproj", identity4);
    cubemap.set_matrix("modelview", identity4);
    for (const auto& [z, flip, cell] : {std::tuple{1.0f, 0.0f, 2}, std::tuple{-1.0f, 0.0f, 4},
                                        std::tuple{1.0f, 1.0f, 5}}) {
        cubemap.set("params", 4, flip, 0, 0);
        vp.enable();
        cubemap.get().enable();
        set_vertex(4, 0);
        vp.set_parameter4(vid("params"), 4, flip, 0, 0);
        vp.set_parameter2(vid("tex_ratio"), 3, 2);
        glClear(GL_COLOR_BUFFER_BIT);
        draw_mesh(-0.4f, -0.4f, 0.4f, 0.4f, z);
        cubemap.get().disable();
        vp.disable();
        EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(32, 32), cells[static_cast<std::size_t>(cell)], 1))
            << "z " << z << " flip " << flip;
    }

    // The volumetric mix of the three side-by-side projections.
    const std::vector<rgba> thirds = {{200, 100, 50, 255}, {100, 200, 150, 255}, {150, 50, 250, 255}};
    const GLuint projections = kesa::test::make_rect_texture(3, 1, thirds);
    cg_fragment volumic(gl::pellion_source, "volumic_fp");
    ASSERT_TRUE(volumic.is_valid());
    volumic.set_texture("texture", projections);
    volumic.set("tex_ratio", 3, 1);
    volumic.set("tex_translate", 0.0f, 0.0f, 0.0f);
    volumic.set("tex_scale", 1.0f, 1.0f, 1.0f);
    for (int mix = 0; mix < 4; ++mix) {
        volumic.set("mix_func", mix + 0.5f);
        vp.enable();
        volumic.get().enable();
        set_vertex(4, 0);
        const double thirds_matrix[16] = {3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        vp.set_matrix(vid("texture_matrix"), thirds_matrix);
        vp.set_parameter2(vid("tex_ratio"), 3, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glNormal3f(0, 0, 1);
        glTexCoord2f(0, 0);
        glVertex3f(0.1f, 0.1f, 0.5f);
        glTexCoord2f(1, 0);
        glVertex3f(0.9f, 0.1f, 0.5f);
        glTexCoord2f(1, 1);
        glVertex3f(0.9f, 0.9f, 0.5f);
        glTexCoord2f(0, 1);
        glVertex3f(0.1f, 0.9f, 0.5f);
        glEnd();
        volumic.get().disable();
        vp.disable();
        rgba want{0, 0, 0, 255};
        for (int i = 0; i < 3; ++i) {
            const double a = thirds[0][i] / 255.0, b = thirds[1][i] / 255.0, c = thirds[2][i] / 255.0;
            const double v = mix == 0 ? a * b * c : mix == 1 ? std::min({a, b, c}) : mix == 2 ? std::max({a, b, c}) : a + b + c;
            want[i] = to_byte(v);
        }
        const rgba got = kesa::test::read_pixel(32, 32);
        EXPECT_TRUE(kesa::test::near(got, want, 1))
            << "mix " << mix << ": " << int(got[0]) << " " << int(got[1]) << " " << int(got[2]);
    }
    glDeleteTextures(1, &image);
    glDeleteTextures(1, &atlas);
    glDeleteTextures(1, &projections);
}

// A user effect in GLSL: the wrapper's vertex shader and the user's
// function between the header and the footer, fed by a render group's
// legacy attribute locations.
TEST_F(effect_test, user_glsl_effect_compiles_inside_its_wrappers)
{
    gl::program program;
    ASSERT_TRUE(program.get_vertex_stage().compile(gl::shader_lang::glsl, gl::shader_type::vertex,
                                                   gl::auto_fx_glsl_vertex_source, "main"));
    ASSERT_TRUE(program.get_fragment_stage().compile(
        gl::shader_lang::glsl, gl::shader_type::fragment,
        gl::auto_fx_glsl_fragment_source("vec4 auto_fx_entry_point() { return vec4(TexCoord0, 0.5, 1.0) * Color0; }"),
        "main"));
    program.set_language(gl::shader_lang::glsl);
    ASSERT_TRUE(program.link());
    const float mvp[16] = {2, 0, 0, -1, 0, 2, 0, -1, 0, 0, 1, 0, 0, 0, 0, 1}; // unit square to the viewport
    ASSERT_TRUE(program.set_matrix4f("modelViewProj", 1, 0, mvp));
    ASSERT_TRUE(program.enable());

    // Position, colour and texture coordinate at the locations 0, 3 and 8.
    const float vertices[4][9] = {{0, 0, 0, 1, 1, 1, 1, 0, 0},
                                  {1, 0, 0, 1, 1, 1, 1, 1, 0},
                                  {1, 1, 0, 1, 1, 1, 1, 1, 1},
                                  {0, 1, 0, 1, 1, 1, 1, 0, 1}};
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    const auto attribute = [](GLuint location, int count, int offset) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, count, GL_FLOAT, GL_FALSE, 9 * sizeof(float),
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset * sizeof(float))));
    };
    attribute(0, 3, 0);
    attribute(3, 4, 3);
    attribute(8, 2, 7);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    program.disable();
    glBindVertexArray(0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(48, 16), rgb_byte(centre(48), centre(16), 0.5), 1));
}
