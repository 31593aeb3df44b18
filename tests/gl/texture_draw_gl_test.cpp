// Texture handles drawn as quads, copied through framebuffers and read back
// into pictures, checked pixel by pixel; the texture list panel's rows and
// the render-target bundle.
#include <set>

#include "builtin_program_support.h"
#include "kesa/gl/checkerboard_renderer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/slac_pattern_renderer.h"
#include "kesa/gl/stream_read_back.h"
#include "kesa/socket/video_stream_server.h"
#include "kesa/gl/render_target_bundle.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/texture_drawing.h"
#include "kesa/gl/texture_panel.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "tests/support/test_support.h"

namespace gl = kesa::gl;
namespace kglui = kesa::kglui;
using kesa::test::rgba;

namespace {

constexpr int size = kesa::test::shader_test_size;

// A 2 x 2 image: red, green in the bottom row; blue, white on top.
const std::vector<rgba> quadrants = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

/// The colour of each quadrant of the viewport: bottom left, bottom right,
/// top left, top right.
std::vector<rgba> read_quadrants()
{
    return {kesa::test::read_pixel(size / 4, size / 4), kesa::test::read_pixel(3 * size / 4, size / 4),
            kesa::test::read_pixel(size / 4, 3 * size / 4), kesa::test::read_pixel(3 * size / 4, 3 * size / 4)};
}

/// The texels of a texture handle, row 0 first.
std::vector<rgba> texels_of(gl::texture& t)
{
    std::vector<rgba> out(static_cast<std::size_t>(t.get_width()) * t.get_height());
    glBindTexture(t.get_target(), t.gl_id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.get_target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(t.get_target(), 0);
    return out;
}

/// Nearest filtering, so that a pixel shows one texel.
void nearest(gl::texture& t)
{
    t.bind();
    t.set_parameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    t.set_parameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    t.unbind();
}

void clear(float r, float g, float b)
{
    glViewport(0, 0, size, size);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
}

class texture_draw_test : public ::testing::Test {
protected:
    void SetUp() override { window_ = kesa::test::make_shader_test_window(); }
    // Pooled names belong to this test's context, which ends with the test.
    void TearDown() override
    {
        gl::tex_manager::instance().clear_pools();
        gl::tex_manager::instance().GC();
    }
    std::unique_ptr<gl::gl_window> window_;
};

} // namespace

TEST_F(texture_draw_test, handles_draw_over_the_viewport_flipped_or_not)
{
    gl::texture_rectangle rect(true);
    rect.put_data(2, 2, quadrants.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    gl::texture_2d plain(true);
    plain.put_data(2, 2, quadrants.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    for (gl::texture* t : {static_cast<gl::texture*>(&rect), static_cast<gl::texture*>(&plain)}) {
        nearest(*t);
        clear(0, 0, 0);
        t->draw(0, 0, 1, 1, true, false, false);
        EXPECT_EQ(read_quadrants(), quadrants) << t->type();
        // Flipped: the rows change places, for both kinds alike.
        t->set_flipped(true);
        clear(0, 0, 0);
        t->draw(0, 0, 1, 1, true, false, false);
        EXPECT_EQ(read_quadrants(), (std::vector<rgba>{quadrants[2], quadrants[3], quadrants[0], quadrants[1]}))
            << t->type();
        t->set_flipped(false);
        // Rotated: the texture's axes exchange places on the quad.
        clear(0, 0, 0);
        t->draw(0, 0, 1, 1, true, false, true);
        EXPECT_EQ(read_quadrants(), (std::vector<rgba>{quadrants[0], quadrants[2], quadrants[1], quadrants[3]}))
            << t->type();
    }
    // Part of the unit square, in the current colour; the projection is restored.
    clear(0, 0, 0);
    glColor4f(1, 1, 1, 0.5f);
    rect.draw(0.5f, 0.5f, 0.5f, 0.5f, true, false, false);
    EXPECT_EQ(kesa::test::read_pixel(size / 4, size / 4), (rgba{0, 0, 0, 255}));
    EXPECT_TRUE(kesa::test::near(kesa::test::read_pixel(3 * size / 4 - 4, 3 * size / 4 - 4), rgba{255, 0, 0, 128}, 1));
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);

    // A handle without storage draws nothing.
    gl::texture_rectangle empty(true);
    clear(0.2f, 0.2f, 0.2f);
    empty.draw(0, 0, 1, 1, true, false, false);
    EXPECT_EQ(kesa::test::read_pixel(size / 2, size / 2), (rgba{51, 51, 51, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(texture_draw_test, unit_quad_draws_the_bound_texture)
{
    gl::texture_2d plain(true);
    plain.put_data(2, 2, quadrants.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    nearest(plain);
    clear(0, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, plain.gl_id());
    gl::draw_unit_quad(0, 0, 1, 1, GL_QUADS, true, false);
    EXPECT_EQ(read_quadrants(), quadrants);
    gl::draw_unit_quad(0, 0, 1, 1, GL_QUADS, true, true);
    EXPECT_EQ(read_quadrants(), (std::vector<rgba>{quadrants[1], quadrants[0], quadrants[3], quadrants[2]}));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

TEST_F(texture_draw_test, copies_go_through_a_framebuffer)
{
    std::vector<rgba> image;
    for (int i = 0; i < 12; ++i)
        image.push_back({static_cast<std::uint8_t>(20 * i), static_cast<std::uint8_t>(255 - 20 * i), 7, 255});
    gl::texture_rectangle source(true);
    source.put_data(4, 3, image.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    nearest(source);

    // Into an empty rectangle: sized like the source, pixel for pixel.
    gl::texture_rectangle copy(true);
    copy.cpy_from_tex(source);
    ASSERT_EQ(copy.get_width(), 4);
    ASSERT_EQ(copy.get_height(), 3);
    EXPECT_EQ(copy.get_format(), static_cast<std::uint32_t>(GL_RGBA8));
    EXPECT_EQ(texels_of(copy), image);
    // Again into the same storage: not specified anew.
    const auto record = copy.get_shared();
    const std::uint32_t name = copy.gl_id();
    copy.cpy_from_tex(source);
    EXPECT_EQ(copy.get_shared(), record);
    EXPECT_EQ(copy.gl_id(), name);
    EXPECT_EQ(texels_of(copy), image);

    // Into a 2D texture, and from a 2D texture back into a rectangle.
    gl::texture_2d plain(true);
    plain.cpy_from_tex(source);
    EXPECT_EQ(texels_of(plain), image);
    nearest(plain);
    gl::texture_rectangle back(true);
    back.cpy_from_tex(plain);
    EXPECT_EQ(texels_of(back), image);

    // Nothing happens for an invalid source or a copy onto itself; a 3D
    // handle does not copy.
    gl::texture_rectangle none(true);
    copy.cpy_from_tex(none);
    copy.cpy_from_tex(copy);
    EXPECT_EQ(texels_of(copy), image);
    gl::texture_3d volume(true);
    volume.cpy_from_tex(source);
    EXPECT_FALSE(volume.is_valid());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Pictures hold row 0 at the bottom, as GL reads them; a picture of the
// right size keeps its buffer; a bad size or format reads nothing.
TEST_F(texture_draw_test, read_back_into_pictures_keeps_gl_row_order)
{
    clear(0, 0, 1); // blue below, red above
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, size / 2, size, size / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    kesa::picture_rgb8 picture;
    gl::read_pixels(0, 0, size, size, picture, GL_RGB);
    ASSERT_EQ(picture.width(), size);
    ASSERT_EQ(picture.height(), size);
    EXPECT_EQ(picture.blue(5, 0), 255);
    EXPECT_EQ(picture.red(5, 0), 0);
    EXPECT_EQ(picture.red(5, size - 1), 255);
    EXPECT_EQ(picture.blue(5, size - 1), 0);

    const std::uint8_t* buffer = picture.data();
    gl::read_pixels(0, size / 2, size, size, picture, GL_RGB); // rows past the top read as they may
    EXPECT_EQ(picture.data(), buffer);
    EXPECT_EQ(picture.red(0, 0), 255);

    kesa::picture_grey8 green;
    gl::read_pixels(8, 8, 4, 2, green, GL_GREEN);
    EXPECT_EQ(green.width(), 4);
    EXPECT_EQ(green.height(), 2);
    EXPECT_EQ(green.red(3, 1), 0);

    kesa::test::log_capture log;
    kesa::picture_rgb8 untouched(2, 2);
    untouched.set_red(0, 0, 7);
    gl::read_pixels(0, 0, 0, 4, untouched, GL_RGB);
    gl::read_pixels(0, 0, 2, 2, untouched, GL_RGBA); // four bytes a pixel would overrun it
    EXPECT_EQ(untouched.red(0, 0), 7);
    EXPECT_EQ(untouched.width(), 2);
    EXPECT_FALSE(log.containing("width_ > 0 && height_ > 0").empty());
    EXPECT_FALSE(log.containing("channels of format").empty());

    std::vector<std::uint8_t> raw(4 * 2 * 2);
    gl::read_pixels(0, size - 2, 2, 2, raw.data(), GL_RGBA, GL_UNSIGNED_BYTE);
    EXPECT_EQ(raw[0], 255);
    EXPECT_EQ(raw[2], 0);
}

TEST_F(texture_draw_test, read_gl_buffer_copies_a_framebuffer_region)
{
    clear(0, 0, 0);
    gl::texture_rectangle source(true);
    source.put_data(2, 2, quadrants.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    nearest(source);
    source.draw(0, 0, 1, 1, true, false, false);

    gl::texture_rectangle region(true);
    region.read_gl_buffer(size / 2 - 4, size / 2 - 2, 8, 4, GL_RGB, GL_RGB, GL_UNSIGNED_BYTE);
    ASSERT_EQ(region.get_width(), 8);
    ASSERT_EQ(region.get_height(), 4);
    const std::vector<rgba> texels = texels_of(region);
    EXPECT_EQ(texels[0], quadrants[0]);      // bottom left of the region: red
    EXPECT_EQ(texels[7], quadrants[1]);      // bottom right: green
    EXPECT_EQ(texels[3 * 8], quadrants[2]);  // top left: blue
    EXPECT_EQ(texels[3 * 8 + 7], quadrants[3]);
}

TEST_F(texture_draw_test, texture_panel_lists_each_rectangle_name_once)
{
    gl::texture_rectangle wide(true);
    wide.put_data(400, 100, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    gl::texture_rectangle small(true);
    small.put_data(50, 80, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    gl::texture_rectangle shared(true);
    shared.assign(small);
    shared.put_data(50, 80, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false); // tracked too, same record
    gl::texture_2d plain(true);
    plain.put_data(4, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);

    const auto rows = gl::collect_texture_panel_rows();
    std::set<std::uint32_t> names;
    std::uint32_t last = 0;
    for (const auto& row : rows) {
        EXPECT_TRUE(names.insert(row.gl_name).second) << row.gl_name;
        EXPECT_GT(row.gl_name, last);
        last = row.gl_name;
        EXPECT_NE(row.gl_name, plain.gl_id());
        if (row.gl_name == wide.gl_id()) {
            EXPECT_EQ(row.icon_width, 200);
            EXPECT_EQ(row.icon_height, 50);
            EXPECT_EQ(row.label, "id: " + std::to_string(wide.gl_id()) + " size: 400x100");
        }
        if (row.gl_name == small.gl_id()) {
            EXPECT_EQ(row.icon_width, 50);
            EXPECT_EQ(row.icon_height, 80);
        }
    }
    EXPECT_TRUE(names.count(wide.gl_id()));
    EXPECT_TRUE(names.count(small.gl_id()));

    // The panel: an icon and a label per row, in the rows' order; a hidden
    // panel is emptied.
    {
        kglui::widget panel("Textures", gl::texture_panel_item_id, true, true, false, {0, 0});
        panel.add_item(new kglui::label("stale", 0));
        gl::update_texture_panel(panel);
        ASSERT_EQ(panel.child_count(), 2 * rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            kglui::item* picture = panel.child_at(static_cast<int>(2 * i));
            kglui::item* text = panel.child_at(static_cast<int>(2 * i + 1));
            EXPECT_EQ(picture->get_type(), 29);
            EXPECT_EQ(picture->get_width(), rows[i].icon_width);
            EXPECT_EQ(picture->get_height(), rows[i].icon_height);
            EXPECT_EQ(text->get_text(), rows[i].label);
        }
        kglui::item* first_icon = panel.child_at(0);
        gl::update_texture_panel(panel);
        EXPECT_EQ(panel.child_at(0), first_icon) << "pairs are reused";
        panel.set_visible(false);
        gl::update_texture_panel(panel);
        EXPECT_EQ(panel.child_count(), 0u);
    }
    kglui::kglui_interface::destroy_instance();
}

TEST(render_target_bundle, random_values_lie_in_their_ranges)
{
    for (int i = 0; i < 200; ++i) {
        const float v = gl::random_between(0.33f, 1.0f);
        EXPECT_GE(v, 0.33f);
        EXPECT_LT(v, 1.0f);
    }
    EXPECT_EQ(gl::random_between(2.0f, 2.0f), 2.0f);
    EXPECT_EQ(gl::random_between(3.0f, 1.0f), 3.0f);

    const auto& p = gl::render_target_bundle::instance().get_parameters();
    EXPECT_LT(p.random_1, 1.0f);
    EXPECT_EQ(p.constant, 5550.0f);
    EXPECT_GE(p.color[0], 0.33f);
    EXPECT_EQ(p.color[0], p.color[2]);
    EXPECT_EQ(p.color[3], 1.0f);
    EXPECT_FALSE(gl::render_target_bundle::instance().get_program());
    gl::render_target_bundle::destroy_instance();
}

// A rectangle handle set to draw through its vertex array object feeds the
// generic attributes 0 and 1, as a program of the core style reads them.
TEST_F(texture_draw_test, rectangle_draw_through_the_vertex_array_object)
{
    gl::texture_rectangle rect(true);
    rect.put_data(2, 2, quadrants.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    nearest(rect);
    rect.set_use_vao(true);
    const GLuint program = kesa::test::link_program(
        {kesa::test::compile_shader(GL_VERTEX_SHADER, R"(#version 450 compatibility
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 tex_coord;
out vec2 texel;
void main() { gl_Position = gl_ModelViewProjectionMatrix * vec4(position, 0.0, 1.0); texel = tex_coord; })"),
         kesa::test::compile_shader(GL_FRAGMENT_SHADER, R"(#version 450 compatibility
uniform sampler2DRect image;
in vec2 texel;
layout(location = 0) out vec4 color;
void main() { color = texelFetch(image, ivec2(texel)); })")});
    kesa::test::log_capture log;
    glUseProgram(program);
    for (bool flipped : {false, true}) {
        rect.set_flipped(flipped);
        clear(0, 0, 0);
        rect.draw(0, 0, 1, 1, true, false, false);
        const std::vector<rgba> want = flipped ? std::vector<rgba>{quadrants[2], quadrants[3], quadrants[0], quadrants[1]}
                                               : quadrants;
        EXPECT_EQ(read_quadrants(), want) << flipped;
    }
    glUseProgram(0);
    glDeleteProgram(program);
    EXPECT_TRUE(log.containing("glGetError").empty());
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// The checker shows through transparent texels only; the picture is
// letterboxed to its aspect; the state the renderer changes comes back.
TEST_F(texture_draw_test, checkerboard_shows_behind_transparent_texels)
{
    constexpr int side = 60;
    const std::vector<rgba> half = {{255, 0, 0, 255}, {0, 0, 255, 0}}; // opaque red, transparent blue
    gl::checkerboard_renderer checker;
    ASSERT_EQ(checker.get_cell_size(), 30);
    const auto grey_at = [](int x, int y) {
        const int column = static_cast<int>((x + 0.5) / 15) % 2;
        const int row = static_cast<int>((y + 0.5) / 15) % 2;
        return static_cast<std::uint8_t>((row + column) % 2 ? 255 : 208);
    };
    glEnable(GL_BLEND);
    glClearColor(0.1f, 0.2f, 0.3f, 0.4f);
    for (GLenum format : {GL_RGBA8, GL_RGB8}) {
        gl::texture_rectangle source(true);
        source.put_data(2, 1, half.data(), GL_RGBA, format, GL_UNSIGNED_BYTE, false);
        nearest(source);
        gl::texture_rectangle target(true);
        target.allocate(side, side, GL_RGBA8);
        checker.render_to_texture(source, target);
        const std::vector<rgba> texels = texels_of(target);
        const auto at = [&](int x, int y) { return texels[static_cast<std::size_t>(y * side + x)]; };
        EXPECT_EQ(at(10, 30), (rgba{255, 0, 0, 255})) << format;
        for (int x : {31, 40, 46, 59})
            for (int y : {2, 20, 40}) {
                const rgba want = format == GL_RGBA8 ? rgba{grey_at(x, y), grey_at(x, y), grey_at(x, y), 255}
                                                     : rgba{0, 0, 255, 255};
                EXPECT_EQ(at(x, y), want) << format << " at " << x << ", " << y;
            }
    }
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLfloat clear_color[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_color);
    EXPECT_FLOAT_EQ(clear_color[1], 0.2f);
    glDisable(GL_BLEND);

    // Wider than high: a band across the middle, black above and below.
    gl::texture_rectangle red(true);
    const std::vector<rgba> one = {{255, 0, 0, 255}};
    red.put_data(1, 1, one.data(), GL_RGBA, GL_RGB8, GL_UNSIGNED_BYTE, false);
    clear(0.5f, 0.5f, 0.5f);
    checker.draw_texture(red, red, 2.0f);
    EXPECT_EQ(kesa::test::read_pixel(size / 2, size / 2), (rgba{255, 0, 0, 255}));
    EXPECT_EQ(kesa::test::read_pixel(size / 2, size - 4), (rgba{0, 0, 0, 255}));
    EXPECT_EQ(kesa::test::read_pixel(size / 2, 4), (rgba{0, 0, 0, 255}));
}

namespace {

/// A sequence whose frame i is the grey level 40·i + parameter.
struct grey_sequence : kesa::pattern_sequence {
    std::int32_t pattern_count() const override { return count; }
    void draw(std::int32_t frame, std::int32_t, std::int32_t, double parameter) override
    {
        ++draws;
        const float level = static_cast<float>((40 * frame + parameter) / 255.0);
        glColor4f(level, level, level, 1.0f);
        gl::GFX::instance().push_ortho(0, 1, 0, 1, -1, 1);
        gl::GFX::instance().fill_rect(0, 0, 1, 1);
        gl::pop_matrices();
    }
    std::int32_t count = 3;
    int draws = 0;
};

} // namespace

TEST_F(texture_draw_test, pattern_frames_are_rendered_once_into_slices)
{
    grey_sequence sequence;
    kesa::slac_pattern_renderer renderer;
    renderer.width = 8;
    renderer.height = 4;
    renderer.pattern_mode = 1;
    renderer.parameter = 5;
    ASSERT_EQ(renderer.frame_count(sequence), 5); // 3 patterns + 2
    renderer.prerender(sequence);
    EXPECT_EQ(sequence.draws, 5);
    EXPECT_TRUE(renderer.patterns_ready);
    EXPECT_TRUE(renderer.fence.is_pending());

    gl::texture_3d& patterns = kesa::slac_pattern_renderer::patterns();
    ASSERT_EQ(patterns.get_depth(), 5);
    std::vector<std::uint8_t> slices(8 * 4 * 5 * 3);
    glBindTexture(GL_TEXTURE_3D, patterns.gl_id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_UNSIGNED_BYTE, slices.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(slices[static_cast<std::size_t>(i * 8 * 4 * 3 + 7)], 40 * i + 5) << "slice " << i;

    // The same size, count and parameter: nothing is drawn again.
    renderer.prerender(sequence);
    EXPECT_EQ(sequence.draws, 5);
    // Another renderer of the same shape takes the stored frames as they are.
    kesa::slac_pattern_renderer other = {};
    other.width = 8;
    other.height = 4;
    other.pattern_mode = 1;
    other.parameter = 5;
    other.prerender(sequence);
    EXPECT_EQ(sequence.draws, 5);
    EXPECT_TRUE(other.patterns_ready);
    // A new parameter, or doubled frames in mode 0, renders them anew.
    renderer.parameter = 6;
    renderer.prerender(sequence);
    EXPECT_EQ(sequence.draws, 10);
    renderer.pattern_mode = 0;
    renderer.doubled = true;
    EXPECT_EQ(renderer.frame_count(sequence), 9);
    renderer.pattern_mode = 5;
    EXPECT_EQ(renderer.frame_count(sequence), 3);
    renderer.fence.client_wait();
    other.fence.client_wait();
    patterns.reset();
}

// The preview stream's region source: scaled on the GPU and read back one
// read behind through the stream's pixel-pack ring, rows from the bottom.
TEST_F(texture_draw_test, stream_region_source_reads_back_one_read_behind)
{
    const auto paint = [](float bottom, float top) {
        clear(bottom, 0, 0);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, size / 2, size, size / 2);
        glClearColor(top, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    };
    paint(1.0f, 0.0f); // red below, black above
    auto source = gl::make_stream_region_source(0, 0, size, size);
    ASSERT_EQ(source->get_width(), size);
    ASSERT_EQ(source->get_height(), size);

    kesa::socket::stream_readback state;
    kesa::picture_rgb8 pixels;
    EXPECT_FALSE(source->read_back(16, 8, state, pixels)); // the first read only fills the ring
    EXPECT_TRUE(state.primed);
    EXPECT_FALSE(state.ready);
    ASSERT_TRUE(source->read_back(16, 8, state, pixels));
    ASSERT_EQ(pixels.width(), 16);
    ASSERT_EQ(pixels.height(), 8);
    EXPECT_EQ(pixels.red(3, 0), 255);
    EXPECT_EQ(pixels.red(3, 7), 0);

    // A later region: the picture delivered is still the one read before it.
    paint(0.0f, 1.0f);
    auto later = gl::make_stream_region_source(0, 0, size, size);
    ASSERT_TRUE(later->read_back(16, 8, state, pixels));
    EXPECT_EQ(pixels.red(3, 0), 255);
    ASSERT_TRUE(later->read_back(16, 8, state, pixels));
    EXPECT_EQ(pixels.red(3, 0), 0);
    EXPECT_EQ(pixels.red(3, 7), 255);

    // Another size makes a new ring, primed again.
    EXPECT_FALSE(later->read_back(8, 8, state, pixels));
    EXPECT_TRUE(later->read_back(8, 8, state, pixels));
    EXPECT_EQ(pixels.width(), 8);

    auto empty = gl::make_stream_region_source(0, 0, 0, 0);
    EXPECT_EQ(empty->get_width(), 0);
    EXPECT_FALSE(empty->read_back(8, 8, state, pixels));
    state = {};
}
