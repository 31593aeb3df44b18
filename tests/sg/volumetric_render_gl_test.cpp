// Volumetric models in the GL: the stacks marked volumetric are rendered at
// the view's size and composited over the view (only inside its viewport)
// with their blend mode and opacity; the effect registry lists the live
// stacks and forgets destroyed ones.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/sg/volumetric_model.h"
#include "scene_render_support.h"

namespace fx = kesa::media::fx;
namespace sg = kesa::sg;
using kesa::test::scene_surface;

namespace {

/// A beam of light: fills the left half of its target with one colour and
/// records how it was asked to draw.
struct beam_fx : fx::light_fx {
    beam_fx() : light_fx("test_beam_fx", 1) {}
    std::unique_ptr<light_fx> clone() const override { return std::make_unique<beam_fx>(*this); }

    void init() override { ++inits; }
    void render(std::int32_t w, std::int32_t h) override
    {
        ++renders;
        width = w;
        height = h;
        origin_seen = sg::volumetric_model::get_viewport_origin();
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, 1, 0, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glColor4fv(colour.data());
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(0.5f, 0);
        glVertex2f(0.5f, 1);
        glVertex2f(0, 1);
        glEnd();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }

    std::array<float, 4> colour{0.6f, 0.4f, 0.2f, 1.0f};
    std::array<std::int32_t, 2> origin_seen{-1, -1};
    int inits = 0;
    int renders = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

/// A stack holding one beam.
std::unique_ptr<fx::stack_fx> beam_stack(std::shared_ptr<beam_fx>& beam)
{
    auto stack = std::make_unique<fx::stack_fx>();
    beam = std::make_shared<beam_fx>();
    stack->entries.push_back({"test_beam_fx", fx::stack_fx::first_base_id, true, beam});
    return stack;
}

bool listed(const fx::stack_fx* stack)
{
    const auto live = fx::fx_registry::instance().get_live_instances(fx::stack_fx::type_name);
    return std::find(live.begin(), live.end(), stack) != live.end();
}

using volumetric_render = kesa::test::texture_fixture;

constexpr std::array<float, 3> scene_colour{0.2f, 0.3f, 0.4f};
constexpr int view_x = 16;
constexpr int view_y = 8;
constexpr int view_size = 32;

/// The surface cleared to the scene's colour with the view's viewport set.
void draw_scene(scene_surface& surface)
{
    glViewport(0, 0, surface.width(), surface.height());
    surface.clear(scene_colour[0], scene_colour[1], scene_colour[2], 1);
    glViewport(view_x, view_y, view_size, view_size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void expect_rgb(const std::array<float, 4>& got, const std::array<float, 3>& want, const std::string& what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[static_cast<std::size_t>(c)], want[static_cast<std::size_t>(c)], 0.02)
            << what << ", channel " << c;
}

} // namespace

TEST(volumetric_registry, lists_every_live_stack_and_drops_destroyed_ones)
{
    auto stack = std::make_unique<fx::stack_fx>();
    EXPECT_TRUE(listed(stack.get()));
    auto copy = stack->clone();
    EXPECT_TRUE(listed(copy.get())) << "a copy is live too";
    const fx::stack_fx* gone = stack.get();
    stack.reset();
    EXPECT_FALSE(listed(gone));
    EXPECT_TRUE(listed(copy.get()));
    EXPECT_TRUE(fx::fx_registry::instance().get_live_instances("no_such_fx").empty());

    fx::fx_registry::instance().set_current_frame(41);
    EXPECT_EQ(fx::fx_registry::instance().get_current_frame(), 41);
}

TEST_F(volumetric_render, the_effect_is_composited_over_the_view_with_its_blend_mode_and_opacity)
{
    const auto& s = scene_colour;
    const std::array<float, 3> e{0.6f, 0.4f, 0.2f};
    struct mode_case {
        std::int32_t mode;
        float opacity;
        bool recycler;
        std::array<float, 3> lit;   // where the beam drew
        std::array<float, 3> unlit; // where it left its target clear
    };
    const auto mixed = [&](float o) {
        return std::array<float, 3>{e[0] * o + s[0] * (1 - o), e[1] * o + s[1] * (1 - o), e[2] * o + s[2] * (1 - o)};
    };
    const mode_case cases[] = {
        {1, 0.5f, false, mixed(0.5f), s},
        {1, 0.5f, true, mixed(0.5f), s},
        {1, 1.0f, false, e, s},
        {2, 0.5f, false, {s[0] + e[0] * 0.5f, s[1] + e[1] * 0.5f, s[2] + e[2] * 0.5f}, s},
        {3, 0.5f, false, {0.0f, 0.1f, 0.3f}, s},
        {5, 0.5f, false, {0.3f, 0.3f, 0.4f}, s},
        {0, 0.5f, false, e, {0, 0, 0}},
    };
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());
    sg::volumetric_model model("Volume");
    for (const mode_case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + " at " + std::to_string(c.opacity) +
                                 (c.recycler ? " (recycled targets)" : "");
        kesa::config_singleton::set_toggle(kesa::menu_cs_render_target_recycler, c.recycler);
        std::shared_ptr<beam_fx> beam;
        auto stack = beam_stack(beam);
        stack->is_volumetric = true;
        stack->blend_mode_ = c.mode;
        stack->opacity_ = c.opacity;

        draw_scene(surface);
        model.render(nullptr);

        EXPECT_EQ(beam->renders, 1) << what;
        EXPECT_EQ(beam->inits, 1) << what;
        EXPECT_EQ(beam->width, view_size) << what;
        EXPECT_EQ(beam->height, view_size) << what;
        EXPECT_EQ(beam->origin_seen, (std::array<std::int32_t, 2>{view_x, view_y})) << what;
        EXPECT_EQ(sg::volumetric_model::get_viewport_origin(), (std::array<std::int32_t, 2>{0, 0})) << what;
        ASSERT_NE(stack->get_output_texture(), nullptr);
        EXPECT_EQ(stack->get_output_texture()->get_width(), view_size) << what;

        expect_rgb(surface.at(view_x + 4, view_y + 16), c.lit, what + ", the beam's half of the view");
        expect_rgb(surface.at(view_x + view_size - 4, view_y + 16), c.unlit, what + ", the view's other half");
        expect_rgb(surface.at(view_x - 4, view_y + 16), s, what + ", left of the view");
        expect_rgb(surface.at(view_x + 4, view_y + view_size + 4), s, what + ", above the view");
        stack->release_targets();
    }
    kesa::config_singleton::set_toggle(kesa::menu_cs_render_target_recycler, false);
}

TEST_F(volumetric_render, only_live_stacks_marked_volumetric_are_drawn)
{
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());
    sg::volumetric_model model("Volume");
    std::shared_ptr<beam_fx> plain_beam;
    auto plain = beam_stack(plain_beam);
    plain->blend_mode_ = 1;
    std::shared_ptr<beam_fx> beam;
    auto volume = beam_stack(beam);
    volume->is_volumetric = true;
    volume->blend_mode_ = 1;
    volume->opacity_ = 1.0f;

    draw_scene(surface);
    model.render(nullptr);
    EXPECT_EQ(plain_beam->renders, 0) << "a stack not marked volumetric is left to its layer";
    EXPECT_EQ(beam->renders, 1);
    expect_rgb(surface.at(view_x + 4, view_y + 16), {0.6f, 0.4f, 0.2f}, "the volumetric beam");

    volume.reset();
    draw_scene(surface);
    model.render(nullptr);
    expect_rgb(surface.at(view_x + 4, view_y + 16), scene_colour, "a destroyed stack draws nothing");
    expect_rgb(surface.at(view_x + view_size - 4, view_y + 16), scene_colour, "nor blacks the view out");
}
