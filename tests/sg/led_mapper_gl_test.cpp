// Read back from the GL: fixture captures of an output texture with known
// colours (bytes in the pixel buffer as the worker reads them, buffers
// replaced when the size changes, sizes beyond the texture limit refused),
// the worker's pass through its own shared context, and the LED processor
// output for every orientation, flip and flop.
#include <GL/glew.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <vector>

#include "kesa/gl/gl_context.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/texture.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/led/led_mapper.h"
#include "kesa/sg/led/led_output.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/led_screen.h"
#include "kesa/sg/object.h"
#include "kesa/config_singleton.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/render/grid_pattern_cache.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_renderer.h"
#include "scene_render_support.h"
#include "tests/support/test_support.h"

namespace sg = kesa::sg;
namespace gl = kesa::gl;

namespace {

using led_mapper_gl = kesa::test::texture_fixture;

constexpr int source_w = 8, source_h = 4;

/// Texel (x, y), y up, of the source: a distinct colour per texel.
std::array<int, 3> source_texel(int x, int y) { return {20 + 25 * x, 40 + 50 * y, 250 - 10 * x - 20 * y}; }

std::unique_ptr<gl::texture_rectangle> make_source()
{
    std::vector<std::uint8_t> data;
    for (int y = 0; y < source_h; ++y)
        for (int x = 0; x < source_w; ++x)
            for (int c : source_texel(x, y))
                data.push_back(static_cast<std::uint8_t>(c));
    auto t = std::make_unique<gl::texture_rectangle>(false);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    t->put_data(source_w, source_h, data.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    return t;
}

/// Processor 7 mapping screen 3: one fixture of `pw` x `ph` pixels over the
/// source texels (2, 1) to (6, 3).
sg::led_processor_view one_fixture(std::int32_t pw, std::int32_t ph)
{
    sg::led_processor_view p;
    p.id = 7;
    p.current_screen = 3;
    sg::led_screen_view s;
    s.id = 3;
    sg::led_strip_view strip;
    strip.fixtures.push_back({{1, 3}, 2.0, 1.0, 4.0, 2.0, pw, ph, true});
    s.strips.push_back(strip);
    p.screens.push_back(s);
    return p;
}

/// The 4 x 2 capture at `level`: the texels under the fixture, bottom row first.
std::vector<int> expected_capture(double level)
{
    std::vector<int> out;
    for (int y = 1; y < 3; ++y)
        for (int x = 2; x < 6; ++x)
            for (int c : source_texel(x, y))
                out.push_back(static_cast<int>(c * level + 0.5));
    return out;
}

void expect_bytes(const std::vector<std::uint8_t>& got, const std::vector<int>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1) << "byte " << i;
}

} // namespace

TEST_F(led_mapper_gl, a_4x2_capture_at_half_intensity_reads_back_24_bytes_and_8x2_replaces_the_buffer)
{
    auto source = make_source();
    sg::led_mapper mapper;
    const sg::led_texture_map textures{{{1, 3}, source.get()}};
    mapper.capture_output(one_fixture(4, 2), textures, 0.5);
    EXPECT_EQ(mapper.state(), 2);
    sg::led_fixture_record* r = mapper.record(7, {1, 3});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->byte_size, 24);
    EXPECT_EQ(r->bytes_per_pixel, 3);
    EXPECT_TRUE(r->first_pending);
    EXPECT_FALSE(r->second_pending);
    ASSERT_TRUE(r->capture_texture);
    EXPECT_EQ(r->capture_texture->get_width(), 4);
    EXPECT_EQ(r->capture_texture->get_height(), 2);

    {
        // Through a second context, as the worker reads.
        kesa::test::worker_context worker;
        std::vector<std::uint8_t> bytes;
        worker.run([&](gl::gl_context&) {
            std::lock_guard<std::recursive_mutex> lock(mapper.mutex());
            bytes = sg::led_mapper::read_pixels(*r);
        });
        expect_bytes(bytes, expected_capture(0.5));
    }
    EXPECT_FALSE(r->first_pending);
    EXPECT_FALSE(r->second_pending);

    // Two captures the worker has not taken: first, then second pending.
    mapper.capture_output(one_fixture(4, 2), textures, 1.0);
    mapper.capture_output(one_fixture(4, 2), textures, 1.0);
    EXPECT_TRUE(r->first_pending);
    EXPECT_TRUE(r->second_pending);
    expect_bytes(sg::led_mapper::read_pixels(*r), expected_capture(1.0));

    mapper.capture_output(one_fixture(4, 2), textures, 1.0);
    mapper.capture_output(one_fixture(4, 2), textures, 1.0);
    const auto old_buffer = r->pixel_buffer;
    mapper.capture_output(one_fixture(8, 2), textures, 1.0);
    EXPECT_NE(r->pixel_buffer, old_buffer);
    EXPECT_EQ(r->pixel_buffer->size(), 48);
    EXPECT_EQ(r->byte_size, 48);
    EXPECT_TRUE(r->first_pending); // both cleared by the new buffer, then this capture's
    EXPECT_FALSE(r->second_pending);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(led_mapper_gl, a_missing_texture_skips_its_fixture_and_a_size_beyond_the_limit_is_refused_with_a_warning)
{
    kesa::test::log_capture log;
    auto source = make_source();
    sg::led_mapper mapper;
    GLint limit = 0;
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);

    auto p = one_fixture(limit + 1, 1);
    p.screens[0].strips[0].fixtures.push_back({{2, 3}, 0.0, 0.0, 1.0, 1.0, 1, 1, true});
    p.screens[0].strips[0].fixtures.push_back({{4, 3}, 0.0, 0.0, 1.0, 1.0, 2, 2, true});
    // Fixture {2, 3} has no texture; {4, 3} is captured.
    const sg::led_texture_map textures{{{1, 3}, source.get()}, {{4, 3}, source.get()}};
    mapper.capture_output(p, textures, 1.0);
    mapper.capture_output(p, textures, 1.0);

    sg::led_fixture_record* big = mapper.record(7, {1, 3});
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(big->pixel_buffer);
    EXPECT_TRUE(!big->capture_texture || !big->capture_texture->is_valid());
    EXPECT_FALSE(big->first_pending);
    EXPECT_EQ(log.containing("beyond the GL texture limit").size(), 1u); // throttled

    ASSERT_NE(mapper.record(7, {2, 3}), nullptr);
    EXPECT_FALSE(mapper.record(7, {2, 3})->pixel_buffer);
    ASSERT_NE(mapper.record(7, {4, 3}), nullptr);
    EXPECT_EQ(mapper.record(7, {4, 3})->byte_size, 12);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(led_mapper_gl, the_worker_sends_the_sampled_pixels_through_its_own_context_and_ends_it_on_stop)
{
    auto source = make_source();
    const int contexts_before = gl::gl_context::live_context_count();
    std::mutex m;
    std::condition_variable cv;
    std::vector<sg::led_fixture_frame> frames;
    {
        sg::led_mapper mapper;
        mapper.set_sender([&](const sg::led_fixture_frame& f) {
            std::lock_guard<std::mutex> lock(m);
            frames.push_back(f);
            cv.notify_all();
        });
        auto p = one_fixture(4, 2);
        p.contrast = 0.5; // the intensity is scaled by the processor's contrast
        mapper.map_output(p, {{{1, 3}, source.get()}}, 1.0);
        {
            std::unique_lock<std::mutex> lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !frames.empty(); }));
        }
        EXPECT_TRUE(mapper.worker_running());
        EXPECT_EQ(gl::gl_context::live_context_count(), contexts_before + 1);
        mapper.stop();
        EXPECT_EQ(gl::gl_context::live_context_count(), contexts_before);
    }
    std::lock_guard<std::mutex> lock(m);
    const sg::led_fixture_frame& f = frames.front();
    EXPECT_EQ(f.state, 2);
    EXPECT_EQ(f.processor_id, 7);
    EXPECT_EQ(f.key, (sg::led_source_key{1, 3}));
    EXPECT_EQ(f.width, 4);
    EXPECT_EQ(f.height, 2);
    expect_bytes(f.pixels, expected_capture(0.5));
}

namespace {

using rgb = std::array<int, 3>;
constexpr rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};

/// An 8 x 8 source of four quadrants: bottom-left red, bottom-right green,
/// top-left blue, top-right white.
std::unique_ptr<gl::texture_rectangle> make_quadrants()
{
    std::vector<std::uint8_t> data;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c : y < 4 ? (x < 4 ? red : green) : (x < 4 ? blue : white))
                data.push_back(static_cast<std::uint8_t>(c));
    auto t = std::make_unique<gl::texture_rectangle>(false);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    t->put_data(8, 8, data.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    return t;
}

/// One screen of source 5 with one quad over the whole input and output.
sg::led_quad& add_full_quad(sg::led_processor& processor)
{
    sg::led_processor_animation_key* key = sg::get_current_led_key(&processor);
    sg::led_screen screen(5);
    screen.add_quad(nullptr);
    key->screens_.push_back(screen);
    key->cur_pr_ = 5;
    return key->screens_[0].quads[0];
}

/// `source` and `processor` added to the scene, the processor's current key
/// mapping one quad of the source; null when an id or the key is missing.
sg::led_processor_animation_key* map_one_quad(sg::scene_graph& scene, const std::shared_ptr<sg::primitive>& source,
                                              const std::shared_ptr<sg::led_processor>& processor)
{
    for (const std::shared_ptr<sg::primitive>& p : {source, std::shared_ptr<sg::primitive>(processor)}) {
        if (!scene.assign_primitive_id(*p))
            return nullptr;
        scene.root().add_child(p);
    }
    sg::led_processor_animation_key* key = sg::get_current_led_key(processor.get());
    if (!key)
        return nullptr;
    sg::led_screen screen(source->get_id());
    screen.add_quad(nullptr);
    key->screens_.push_back(screen);
    key->cur_pr_ = source->get_id();
    return key;
}

} // namespace

TEST_F(led_mapper_gl, the_test_pattern_fills_the_quads_with_the_cached_grid_instead_of_their_pictures)
{
    auto source = make_quadrants();
    sg::sg_renderer renderer;
    sg::grid_pattern_cache patterns;
    sg::led_processor processor("LED");
    processor.out_w_ = 200.0;
    processor.out_h_ = 200.0;
    sg::led_quad& quad = add_full_quad(processor);
    const sg::led_texture_map textures{{sg::led_quad_key(quad), source.get()}};
    sg::led_output_options options;
    options.view_mode = 1;
    options.flags = {true, false, false, true};

    kesa::test::scene_surface surface(16, 16);
    surface.clear(0.5f, 0.5f, 0.5f, 1.0f);
    sg::render_led_quads(renderer, processor, textures, true, 1.0, options, patterns);
    EXPECT_EQ(patterns.draw_count(), 1);
    const auto pixels = surface.pixels();
    // Two 100-pixel cells a side, in alternating greys of 0.15 and 0.25.
    EXPECT_NEAR(pixels[4 * 16 + 4][0], 38, 2);
    EXPECT_NEAR(pixels[4 * 16 + 12][0], 64, 2);
    EXPECT_NEAR(pixels[12 * 16 + 12][0], 38, 2);
    EXPECT_NEAR(pixels[4 * 16 + 4][1], 38, 2); // grey, not the red of the quad's own picture
}

TEST_F(led_mapper_gl, the_output_turns_the_picture_per_orientation_and_flip_and_flop_mirror_the_output)
{
    auto source = make_quadrants();
    sg::sg_renderer renderer;
    sg::grid_pattern_cache patterns;
    sg::led_processor processor("LED");
    sg::led_quad& quad = add_full_quad(processor);
    const sg::led_texture_map textures{{sg::led_quad_key(quad), source.get()}};

    // Output corners top-left, top-right, bottom-right, bottom-left: what
    // each shows for orientations 0 to 3, quarter turns clockwise.
    const std::array<std::array<rgb, 4>, 4> turned = {{{blue, white, green, red},
                                                       {red, blue, white, green},
                                                       {green, red, blue, white},
                                                       {white, green, red, blue}}};
    kesa::test::scene_surface surface(16, 16);
    ASSERT_TRUE(surface.complete());
    const std::array<std::array<int, 2>, 4> probes = {{{4, 12}, {12, 12}, {12, 4}, {4, 4}}};
    for (int o = 0; o < 4; ++o)
        for (int flip = 0; flip < 2; ++flip)
            for (int flop = 0; flop < 2; ++flop) {
                SCOPED_TRACE(::testing::Message() << "orientation " << o << " flip " << flip << " flop " << flop);
                quad.orientation = o;
                quad.flip = flip != 0;
                quad.flop = flop != 0;
                std::array<rgb, 4> want = turned[o];
                if (flop) {
                    std::swap(want[0], want[1]);
                    std::swap(want[2], want[3]);
                }
                if (flip) {
                    std::swap(want[0], want[3]);
                    std::swap(want[1], want[2]);
                }
                surface.clear(0.3f, 0.3f, 0.3f, 1.0f);
                sg::render_led_quads(renderer, processor, textures, false, 1.0, {}, patterns);
                const auto pixels = surface.pixels();
                for (int c = 0; c < 4; ++c) {
                    const auto& p = pixels[static_cast<std::size_t>(probes[c][1] * 16 + probes[c][0])];
                    for (int k = 0; k < 3; ++k)
                        EXPECT_NEAR(p[k], want[c][k], 2) << "corner " << c << " channel " << k;
                }
            }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(led_mapper_gl, an_output_draws_only_when_shown_or_selected_and_dmx_output_maps_even_when_not_drawing)
{
    sg::scene_graph scene;
    sg::grid_pattern_cache patterns;
    auto source = std::make_shared<sg::led_processor>("source");
    auto processor = std::make_shared<sg::led_processor>("LED");
    sg::led_processor_animation_key* key = map_one_quad(scene, source, processor);
    ASSERT_NE(key, nullptr);

    kesa::test::scene_surface surface(16, 16);
    auto shown = [&](const sg::led_output_options& options) {
        surface.clear(0.5f, 0.5f, 0.5f, 1.0f);
        sg::render_led_processor_output(scene, *processor, 1.0, options, patterns);
        return surface.pixels()[8 * 16 + 8][0];
    };
    sg::led_output_options options;
    processor->calib_view_ = false;
    EXPECT_NEAR(shown(options), 128, 2); // hidden and nothing selected: untouched
    options.selected_led_id = processor->get_id();
    EXPECT_NEAR(shown(options), 0, 2); // selected: the quads go over black
    processor->calib_view_ = true;
    options.selected_led_id = -1;
    EXPECT_NEAR(shown(options), 0, 2);

    processor->calib_view_ = false;
    processor->output_dmx_ = true;
    EXPECT_NEAR(shown(options), 128, 2); // mapped, not drawn
    sg::led_mapper& mapper = scene.get_led_mapper();
    EXPECT_EQ(mapper.state(), 2);
    EXPECT_TRUE(mapper.worker_running());
    // Intensity 0 while not drawing: the quad's fixture is not active.
    EXPECT_EQ(mapper.record(processor->get_id(), sg::led_quad_key(key->screens_[0].quads[0])), nullptr);
    mapper.stop();
}

TEST_F(led_mapper_gl, under_toggle_36_a_quad_samples_relative_to_the_box_copied_from_its_source_object)
{
    // The box comes from the source object each frame.
    sg::scene_graph scene;
    sg::grid_pattern_cache patterns;
    auto source = std::make_shared<sg::object>("screen");
    auto processor = std::make_shared<sg::led_processor>("LED");
    sg::led_processor_animation_key* key = map_one_quad(scene, source, processor);
    ASSERT_NE(key, nullptr);
    source->coverage_box_ = kesa::quad2d(0.0, 0.0, 0.5, 0.5);
    kesa::test::scene_surface surface(16, 16);
    ASSERT_TRUE(surface.complete());
    sg::render_led_processor_output(scene, *processor, 1.0, {}, patterns);
    EXPECT_EQ(key->screens_[0].quads[0].outline.vertices(), source->coverage_box_.vertices());

    // The quad shows the red quadrant alone; relative to a box of that
    // quadrant it spreads the whole picture over the output.
    auto quadrants = make_quadrants();
    sg::led_processor output("LED");
    sg::led_quad& quad = add_full_quad(output);
    quad.src_size = {0.5, 0.5};
    quad.outline = kesa::quad2d(0.0, 0.0, 0.5, 0.5);
    const sg::led_texture_map textures{{sg::led_quad_key(quad), quadrants.get()}};
    const std::array<std::array<int, 2>, 4> probes = {{{4, 12}, {12, 12}, {12, 4}, {4, 4}}};
    auto expect_corners = [&](const std::array<rgb, 4>& want) {
        surface.clear(0.3f, 0.3f, 0.3f, 1.0f);
        sg::render_led_quads(scene.renderer(), output, textures, false, 1.0, {}, patterns);
        const auto pixels = surface.pixels();
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(pixels[static_cast<std::size_t>(probes[c][1] * 16 + probes[c][0])][k], want[c][k], 2)
                    << "corner " << c << " channel " << k;
    };
    const bool before = kesa::config_singleton::get_toggle(sg::normalise_led_vertices_toggle);
    kesa::config_singleton::set_toggle(sg::normalise_led_vertices_toggle, false);
    expect_corners({red, red, red, red});
    kesa::config_singleton::set_toggle(sg::normalise_led_vertices_toggle, true);
    expect_corners({blue, white, green, red});
    kesa::config_singleton::set_toggle(sg::normalise_led_vertices_toggle, before);
}
