// The projection study on llvmpipe: a projector lights the plane in its own
// colour only inside its frustum, the heat map runs from blue to red by lux,
// and the scene pass renders the depth maps that shadow the study, each
// light reading its own slice whatever its row.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/projection_study.h"
#include "kesa/sg/render/study_subpasses.h"
#include "kesa/sg/sg_renderer.h"
#include "scene_render_support.h"
#include "tests/gl/gl_test_support.h"

namespace sg = kesa::sg;
using kesa::test::scene_surface;

namespace {

using projection_study = kesa::test::texture_fixture;

/// A projector of id `id`; `away` turns it to look away from the plane.
std::unique_ptr<sg::projector> make_light(std::int32_t id, bool away)
{
    auto p = std::make_unique<sg::projector>("Projector");
    p->set_id(id);
    p->portal_intensity_ = 0.0;
    p->texture_projection_mix_ = 0.0;
    p->projection_color_ = {1.0, 0.5, 0.25, 1.0};
    // No beam in the air: the pixels read are the lit surfaces alone.
    p->beam_opacity_ = 0.0;
    if (away)
        p->set_rotation_abs(sg::vec3{0, 180, 0}, false);
    return p;
}

/// A large plane 10 units in front of `light`, facing it.
std::unique_ptr<sg::object> plane_before(sg::projector& light)
{
    auto plane = std::make_unique<sg::object>("Plane");
    plane->set_id(50);
    const sg::view_control& view = *light.get_current_view_control();
    const sg::vec3 eye = view.get_eye();
    const sg::vec3 f = view.get_forward();
    plane->set_translation_abs(sg::vec3{eye[0] + 10 * f[0], eye[1] + 10 * f[1], eye[2] + 10 * f[2]}, false);
    plane->set_scale_abs(sg::vec3{100, 100, 1}, false);
    // A black material: the study's shading adds nothing, the lights alone show.
    plane->ambiant_c_ = plane->diffuse_c_ = plane->specular_c_ = sg::vec3{0.0, 0.0, 0.0};
    return plane;
}

/// The light's own view with twice the tangent of its field of view: the
/// light's frustum covers the middle of the image, the corners lie outside.
sg::view_control wide_view_of(sg::projector& light)
{
    sg::view_control viewer = *light.get_current_view_control();
    const double half = viewer.get_effective_fovy(false) * M_PI / 360.0;
    viewer.view_fovy_ = 2.0 * std::atan(2.0 * std::tan(half)) * 180.0 / M_PI;
    return viewer;
}

} // namespace

TEST_F(projection_study, a_projector_lights_only_inside_its_frustum_and_the_heat_map_follows_the_lux)
{
    auto light = make_light(1, false);
    auto plane = plane_before(*light);
    ASSERT_GT(std::abs(light->get_current_view_control()->get_forward()[2]), 0.9);
    std::vector<sg::primitive*> list{light.get(), plane.get()};
    sg::view_control viewer = wide_view_of(*light);
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());

    struct row {
        const char* what;
        int mode;
        bool output;
        double min_full, max_lux;
        kesa::test::rgba centre, corner;
    };
    const row rows[] = {
        {"lux, saturated", 1, false, 0.0, 1e-6, {255, 128, 64, 255}, {0, 0, 0, 255}},
        {"heat map: full lux is red, none is blue", 2, false, 0.0, 1e-6, {255, 0, 0, 255}, {0, 0, 255, 255}},
        {"heat map below the full level fades to black", 2, false, 1e9, 1e9, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"an output shows the lux, never the heat map", 2, true, 0.0, 1e-6, {255, 128, 64, 255}, {0, 0, 0, 255}},
    };
    sg::sg_renderer renderer;
    sg::render_settings settings;
    settings.aspect = 1.0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        renderer.get_study_settings().min_full_lux = r.min_full;
        renderer.get_study_settings().max_lux = r.max_lux;
        settings.render_mode = r.mode;
        settings.output_pass = r.output;
        surface.clear(0, 0, 0, 1);
        renderer.render_projection_study(list, sg::affine3x4{}, viewer, settings);
        const auto image = surface.pixels();
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(image[32 * 64 + 32][c], r.centre[c], 2) << "channel " << c;
            EXPECT_NEAR(image[1 * 64 + 1][c], r.corner[c], 2) << "channel " << c;
            EXPECT_NEAR(image[62 * 64 + 62][c], r.corner[c], 2) << "channel " << c;
        }
    }
    EXPECT_EQ(renderer.get_study_state().rows, 1);
}

TEST_F(projection_study, the_scene_pass_draws_the_depth_maps_and_each_light_reads_its_own_slice)
{
    // Rows in list order: away (3, no map), seeing (2, slice 1 of 2), behind
    // (1, slice 0, empty). Read by its row the seeing light's coordinate
    // would fall between the two slices and the empty one would shadow it.
    auto away = make_light(3, true);
    auto seeing = make_light(2, false);
    auto behind = make_light(1, true);
    auto plane = plane_before(*seeing);
    std::vector<sg::primitive*> list{away.get(), seeing.get(), behind.get(), plane.get()};
    sg::sg_renderer renderer;
    renderer.request_depth_map(1, true);
    renderer.request_depth_map(2, true);
    sg::view_control viewer = wide_view_of(*seeing);
    sg::render_settings settings;
    settings.aspect = 1.0;
    settings.render_mode = 1;
    settings.output_pass = true;
    renderer.get_study_settings().max_lux = 1e-6;
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());

    for (bool shadows : {false, true}) {
        SCOPED_TRACE(shadows ? "shadows" : "no shadows");
        renderer.get_study_settings().shadows = shadows;
        surface.clear(0, 0, 0, 1);
        glViewport(0, 0, 64, 64);
        renderer.render_primitives(list, sg::affine3x4{}, viewer, settings, nullptr, nullptr);
        ASSERT_EQ(renderer.depth_maps_.size(), 2u);
        EXPECT_EQ(renderer.depth_maps_.at(1).slice, 0);
        EXPECT_EQ(renderer.depth_maps_.at(2).slice, 1);
        EXPECT_EQ(renderer.depth_maps_.at(2).size, sg::sg_renderer::depth_map_size);
        const auto image = surface.pixels();
        EXPECT_NEAR(image[32 * 64 + 32][0], 255, 2);
        EXPECT_NEAR(image[32 * 64 + 32][1], 128, 2);
        EXPECT_NEAR(image[1 * 64 + 1][0], 0, 2);
    }

    // A blocker halfway to the plane: seen from beside the light, the plane
    // is dark where the blocker's shadow falls, and only with shadows on.
    auto blocker = std::make_unique<sg::object>("Plane");
    blocker->set_id(60);
    const sg::view_control& view = *seeing->get_current_view_control();
    const sg::vec3 eye = view.get_eye();
    const sg::vec3 f = view.get_forward();
    blocker->set_translation_abs(sg::vec3{eye[0] + 5 * f[0], eye[1] + 5 * f[1], eye[2] + 5 * f[2]}, false);
    blocker->set_scale_abs(sg::vec3{0.5, 0.5, 1}, false);
    std::vector<sg::primitive*> blocked{away.get(), seeing.get(), behind.get(), plane.get(), blocker.get()};
    sg::affine3x4 aside;
    aside(0, 3) = 1.5;
    // Where the shadow's centre (the plane's point on the light's axis) shows.
    kesa::math::matrix4 projection, modelview;
    viewer.compute_matrices(aside, viewer.get_pose(), 1.0, kesa::math::matrix4{}, projection, modelview);
    const auto clip_of = kesa::math::multiply(projection, modelview);
    const sg::vec3 target{eye[0] + 10 * f[0], eye[1] + 10 * f[1], eye[2] + 10 * f[2]};
    double clip[4] = {0, 0, 0, 0};
    for (std::size_t r = 0; r < 4; ++r)
        clip[r] = clip_of(r, 0) * target[0] + clip_of(r, 1) * target[1] + clip_of(r, 2) * target[2] + clip_of(r, 3);
    const int px = static_cast<int>((clip[0] / clip[3] * 0.5 + 0.5) * 64);
    const int py = static_cast<int>((clip[1] / clip[3] * 0.5 + 0.5) * 64);
    ASSERT_TRUE(px > 2 && px < 62 && py > 2 && py < 62) << px << "," << py;
    renderer.depth_maps_dirty_ = true;
    for (bool shadows : {false, true}) {
        SCOPED_TRACE(shadows ? "blocked, shadows" : "blocked, no shadows");
        renderer.get_study_settings().shadows = shadows;
        surface.clear(0, 0, 0, 1);
        renderer.render_primitives(blocked, aside, viewer, settings, nullptr, nullptr);
        const auto image = surface.pixels();
        EXPECT_NEAR(image[static_cast<std::size_t>(py * 64 + px)][0], shadows ? 0 : 255, 2);
        // Beside the shadow the plane stays lit (less the light's slant).
        EXPECT_GT(image[static_cast<std::size_t>(py * 64 + px + 12)][0], 200);
    }
}

TEST_F(projection_study, shading_led_pixels_and_beams_around_the_lit_surfaces)
{
    // A unit plane at the origin facing a viewer 2 units away; no
    // projector lights it.
    auto plane = std::make_unique<sg::object>("Plane");
    plane->set_id(50);
    plane->ambiant_c_ = sg::vec3{0.2, 0.0, 0.0};
    plane->diffuse_c_ = sg::vec3{0.0, 1.0, 0.0};
    plane->specular_c_ = sg::vec3{0.0, 0.0, 0.0};
    auto eye = make_light(1, false);
    sg::view_control viewer = *eye->get_current_view_control();
    viewer.frame_(2, 3) = 2.0;
    sg::sg_renderer renderer;
    sg::render_settings settings;
    settings.aspect = 1.0;
    settings.render_mode = 1;
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());
    const auto draw = [&](const std::vector<sg::primitive*>& list) {
        surface.clear(0, 0, 0, 1);
        renderer.render_primitives(list, sg::affine3x4{}, viewer, settings, nullptr, nullptr);
        return surface.pixels();
    };

    // Without lights: the ambient colour and half the diffuse towards the
    // eye; a light in front adds its diffuse light in its own colour.
    auto image = draw({plane.get()});
    EXPECT_NEAR(image[32 * 64 + 32][0], 51, 2);
    EXPECT_NEAR(image[32 * 64 + 32][1], 128, 3);
    EXPECT_EQ(image[2 * 64 + 2][1], 0) << "beside the plane";
    sg::null_primitive lamp("Null");
    lamp.set_label("Light 1");
    lamp.ambiant_c_ = sg::vec3{0.0, 1.0, 0.0};
    lamp.set_translation_abs(sg::vec3{0.4, 0.4, 1}, false); // its own mark off the centre
    image = draw({&lamp, plane.get()});
    EXPECT_EQ(image[32 * 64 + 32][1], 255);
    EXPECT_NEAR(image[32 * 64 + 32][0], 51, 2);

    // An LED surface: its video as 4 x 4 LED dots, bright at their
    // centres and dark between them (its own shading black).
    plane->display_mode_ = 2;
    plane->ambiant_c_ = plane->diffuse_c_ = sg::vec3{0.0, 0.0, 0.0};
    plane->pix_res_ = sg::vec2{4, 4};
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {200, 120, 40});
    plane->get_texture()->put_data(4, 4, texels.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    image = draw({plane.get()});
    int brightest = 0, darkest = 255;
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x) {
            brightest = std::max<int>(brightest, image[static_cast<std::size_t>(y * 64 + x)][0]);
            darkest = std::min<int>(darkest, image[static_cast<std::size_t>(y * 64 + x)][0]);
        }
    EXPECT_NEAR(brightest, 200, 12);
    EXPECT_LT(darkest, 60);

    // A projector's beam seen from the side, in its colour; none for an
    // orthographic projector.
    auto beam = make_light(2, false);
    beam->beam_opacity_ = 1.0;
    beam->set_silhouette_opacity(0.0); // no outline: the beam alone
    beam->get_current_view_control()->frame_(2, 3) = 2.0;
    sg::view_control side = viewer;
    side.frame_ = sg::affine3x4{};
    side.frame_(0, 0) = 0.0;
    side.frame_(2, 0) = -1.0;
    side.frame_(0, 2) = 1.0;
    side.frame_(2, 2) = 0.0;
    side.frame_(0, 3) = 4.0;
    side.frame_(2, 3) = 1.0;
    viewer = side;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "perspective" : "orthographic");
        beam->get_current_view_control()->projection_mode_ = mode;
        image = draw({beam.get()});
        int lit = 0;
        for (const auto& p : image)
            lit += p[0] > 0 && p[0] >= p[1] && p[1] >= p[2] ? 1 : 0;
        if (mode == 0)
            EXPECT_GT(lit, 20);
        else
            EXPECT_EQ(lit, 0);
    }
}

TEST_F(projection_study, outlines_by_selection_and_blocking)
{
    // A unit plane 2 units in front of the viewer, drawn as its outline
    // alone over a grey background.
    auto plane = std::make_unique<sg::object>("Plane");
    plane->set_id(50);
    auto eye = make_light(1, false);
    sg::view_control viewer = *eye->get_current_view_control();
    viewer.frame_(2, 3) = 2.0;
    sg::render_settings settings;
    settings.aspect = 1.0;
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());

    struct row {
        const char* what;
        double silhouette;
        bool flagged, the_selected;
        int blend_mode;
        int grey; // -1: no outline
    };
    const row rows[] = {
        {"no silhouette, not marked: none", 0.0, false, false, 0, -1},
        {"silhouette opacity over the wireframe colour", 1.0, false, false, 0, 89},
        {"flagged and the selected one: highlight", 0.0, true, true, 0, 179},
        {"flagged only: selection colour", 0.0, true, false, 0, 128},
        {"a blocker is black", 1.0, false, false, 3, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        plane->set_silhouette_opacity(r.silhouette);
        plane->set_selected(r.flagged);
        plane->blend_mode_ = r.blend_mode;
        surface.clear(0.25f, 0.25f, 0.25f, 1.0f);
        viewer.push_view(sg::affine3x4{}, 1.0, kesa::math::matrix4{});
        sg::render::draw_outlines({plane.get()}, settings, r.the_selected ? plane.get() : nullptr);
        viewer.pop_view();
        int outline = 0, other = 0;
        for (const auto& p : surface.pixels()) {
            if (p[0] == 64)
                continue; // the background
            (r.grey >= 0 && std::abs(p[0] - r.grey) <= 3 && p[0] == p[2] ? outline : other) += 1;
        }
        if (r.grey < 0) {
            EXPECT_EQ(outline + other, 0);
        } else {
            EXPECT_GT(outline, 20);
        }
    }
}
