// Read back from the GL: the LED editor's overlay on the selected quad
// (button places, nothing on a locked screen, no handles on a locked quad)
// and the cell grid of a quad's pixels.
#include <GL/glew.h>

#include <cmath>
#include <vector>

#include "kesa/font/font_manager.h"
#include "kesa/gl/font_renderer.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/led/led_editor_overlay.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/led_screen.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/scene_graph.h"
#include "scene_render_support.h"

namespace sg = kesa::sg;
namespace gl = kesa::gl;
using kesa::test::rgba;

namespace {

constexpr int view = 440;

class led_overlay_gl : public kesa::test::texture_fixture {
protected:
    void SetUp() override
    {
        texture_fixture::SetUp();
        const std::uint8_t white[3] = {255, 255, 255};
        auto& skin = kesa::kglui::kglui_interface::instance().get_skin();
        for (int icon = 233; icon <= 239; ++icon)
            for (int state : {1, 3}) {
                auto* t = new gl::texture_2d(false);
                t->put_data(1, 1, white, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
                skin.set_texture(t, icon, state, 0);
            }
        key_ = sg::get_current_led_key(&processor_);
        ASSERT_NE(key_, nullptr);
        sg::led_screen screen(5);
        sg::led_quad& q = screen.add_quad(nullptr);
        q.dst_pos = {0.25, 0.25};
        q.dst_size = {0.5, 0.5};
        screen.cur_q = q.id;
        key_->screens_.push_back(screen);
        key_->cur_pr_ = 5;
    }
    void TearDown() override
    {
        kesa::kglui::kglui_interface::instance().get_skin().clear();
        texture_fixture::TearDown();
    }

    /// Draws the overlay (with `ui`, the whole view overlay) in a
    /// top-left-origin view of 440 x 440 pixels and returns the surface,
    /// bottom row first.
    std::vector<rgba> draw(sg::led_overlay_state& state, const sg::led_processor_ui* ui = nullptr)
    {
        kesa::test::scene_surface surface(view, view);
        surface.clear(0.0f, 0.0f, 0.0f, 1.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, view, view, 0.0, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        sg::led_editor_overlay overlay(state, nullptr);
        const sg::led_view_area area{0.0f, 0.0f, static_cast<float>(view), static_cast<float>(view), 1.0f, 1};
        if (ui)
            sg::render_overlay(*ui, overlay, processor_, area);
        else
            overlay.draw(processor_, area);
        return surface.pixels();
    }

    static rgba at(const std::vector<rgba>& pixels, int x, int y_down)
    {
        return pixels[static_cast<std::size_t>((view - 1 - y_down) * view + x)];
    }

    sg::led_processor processor_{"LED"};
    sg::led_processor_animation_key* key_ = nullptr;
};

} // namespace

TEST_F(led_overlay_gl, the_bar_records_its_buttons_and_locks_hide_the_handles_or_the_whole_overlay)
{
    // The output rectangle (0.25, 0.25, 0.5, 0.5) maps to (120, 120) - (320, 320).
    sg::led_overlay_state state;
    auto pixels = draw(state);
    const std::map<std::int32_t, std::pair<float, float>> fixed_places = {
        {9, {200.0f, 100.0f}}, {11, {220.0f, 100.0f}}, {8, {320.0f, 200.0f}}, {10, {320.0f, 220.0f}}};
    for (const auto& [id, place] : fixed_places) {
        ASSERT_TRUE(state.button_positions.count(id)) << id;
        EXPECT_EQ(state.button_positions[id], place) << id;
    }
    for (int id : {5, 6, 7})
        EXPECT_TRUE(state.button_positions.count(id)) << id;
    // Orange handles at the corners and midpoints.
    for (auto [x, y] : {std::pair{120, 320}, std::pair{220, 320}, std::pair{120, 220}}) {
        const rgba p = at(pixels, x, y);
        EXPECT_NEAR(p[0], 245, 3);
        EXPECT_NEAR(p[1], 156, 3);
        EXPECT_NEAR(p[2], 43, 3);
    }

    sg::led_quad& quad = key_->screens_[0].quads[0];
    quad.locked = true;
    sg::led_overlay_state locked_quad;
    pixels = draw(locked_quad);
    EXPECT_EQ(locked_quad.button_positions.size(), 7u);
    EXPECT_EQ(at(pixels, 120, 320), (rgba{0, 0, 0, 255}));

    quad.locked = false;
    key_->screens_[0].locked = true;
    sg::led_overlay_state locked_screen;
    pixels = draw(locked_screen);
    EXPECT_TRUE(locked_screen.button_positions.empty());
    for (const rgba& p : pixels)
        ASSERT_EQ(p, (rgba{0, 0, 0, 255}));
}

TEST_F(led_overlay_gl, a_4x2_cell_grid_draws_4_vertical_and_2_horizontal_lines)
{
    kesa::test::scene_surface surface(64, 64);
    surface.clear(0.0f, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 64.0, 0.0, 64.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    sg::draw_cell_grid({8.5, 8.5}, {48.0, 48.0}, 4, 2, {1.0, 0.0, 0.0, 1.0}, 1.0f, false);
    const auto pixels = surface.pixels();
    auto runs = [&](bool along_x, int fixed) {
        int count = 0;
        bool inside = false;
        for (int i = 0; i < 64; ++i) {
            const rgba& p = along_x ? pixels[static_cast<std::size_t>(fixed * 64 + i)]
                                    : pixels[static_cast<std::size_t>(i * 64 + fixed)];
            const bool red = p[0] > 128;
            if (red && !inside)
                ++count;
            inside = red;
        }
        return count;
    };
    EXPECT_EQ(runs(true, 20), 4);  // a row crosses the vertical lines
    EXPECT_EQ(runs(false, 14), 2); // a column crosses the horizontal lines
}

TEST_F(led_overlay_gl, the_view_overlay_draws_the_bar_and_handles_and_then_the_selected_pixels)
{
    // 4 x 2 pixels over (120, 120) - (320, 320): cells 50 x 100, pixel 5 at
    // column 1 of the lower row.
    processor_.output_dmx_ = true;
    sg::led_quad& quad = key_->screens_[0].quads[0];
    quad.fixture.res[0] = 4;
    quad.fixture.res[1] = 2;
    quad.fixture.color = 1;
    sg::scene_graph scene;
    sg::led_processor_ui& ui = scene.get_led_processor_ui();
    ui.dmx_selection = {5};
    sg::led_overlay_state state;
    const auto pixels = draw(state, &ui);

    EXPECT_FALSE(state.button_positions.empty());
    const rgba handle = at(pixels, 122, 322);
    EXPECT_NEAR(handle[0], 245, 3);
    EXPECT_NEAR(handle[1], 156, 3);
    // A line hits one of the two pixel columns beside its x.
    auto column_colour = [&](int x, int y) {
        const rgba a = at(pixels, x - 1, y), b = at(pixels, x, y);
        return a[0] + a[1] + a[2] > b[0] + b[1] + b[2] ? a : b;
    };
    const rgba grid = column_colour(270, 170);
    EXPECT_NEAR(grid[0], 217, 3);
    EXPECT_NEAR(grid[1], 64, 3);
    EXPECT_EQ(column_colour(170, 270), (rgba{255, 255, 255, 255})); // the selected cell's outline
    EXPECT_EQ(column_colour(170, 170)[1], 64);                      // an unselected cell keeps the grid colour
}

TEST_F(led_overlay_gl, the_title_stands_above_the_top_left_corner_and_the_position_inside_the_bar_left_of_the_bottom_right)
{
    kesa::gl::install_font_renderer();
    kesa::font_manager::instance().set_sdf(false);
    // A wide quad, (40, 120) - (400, 320), leaves the title 96 pixels
    // before the first top button.
    sg::led_quad& quad = key_->screens_[0].quads[0];
    quad.dst_pos = {0.05, 0.25};
    quad.dst_size = {0.9, 0.5};
    sg::led_overlay_state state;
    const auto pixels = draw(state);
    // Text is light glyphs over the bar's grey; an icon would be solid white.
    auto count = [&](int x0, int x1, int y0, int y1, auto&& pick) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += pick(at(pixels, x, y)) ? 1 : 0;
        return n;
    };
    auto light = [](const rgba& p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; };
    auto bar = [](const rgba& p) { return p[0] > 30 && p[0] < 60; };
    // The title, "Quad1", from 2 pixels right of the top-left corner, half a line above it.
    EXPECT_GT(count(42, 60, 100, 128, light), 5);
    EXPECT_GT(count(42, 60, 100, 120, bar), 20);
    EXPECT_EQ(count(20, 40, 100, 128, light), 0);
    // The position figures end 2 pixels left of the bottom-right corner, in
    // the bar's 80-pixel foot below it; none beyond.
    EXPECT_GT(count(320, 398, 320, 340, light), 20);
    EXPECT_GT(count(380, 398, 320, 340, light), 2);
    EXPECT_EQ(count(406, 420, 326, 340, light), 0);
    EXPECT_EQ(count(280, 318, 322, 340, light), 0);
}
