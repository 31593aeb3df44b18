// A projector's textured output through the projector programs on llvmpipe:
// the content under the projector's colour correction, the blend mask and
// its black level, two projectors sharing a plane, a shadow box handing a
// blocked point to the other projector, and the pass-wide values (shadow
// boxes, the shadow atlas in place of the mask, the corrections).
#include <GL/glew.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/fix_data.h"
#include "kesa/sg/mask_blending.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/projector_output_pass.h"
#include "kesa/sg/render/shadow_blender.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_renderer.h"
#include "scene_render_support.h"

namespace sg = kesa::sg;
namespace render = kesa::sg::render;

namespace {

using projector_output = kesa::test::texture_fixture;

constexpr int side = 128;

/// The built-in plane with an 8 x 2 texture: red-ish left half, blue-ish
/// right half (wide enough that filtering keeps each half's colour a few
/// pixels off its middle).
std::shared_ptr<sg::object> textured_plane()
{
    auto plane = std::dynamic_pointer_cast<sg::object>(sg::scene_graph::create_primitive(sg::object_type, "Plane"));
    std::vector<std::uint8_t> texels;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            texels.insert(texels.end(), x < 4 ? std::initializer_list<std::uint8_t>{200, 100, 40}
                                              : std::initializer_list<std::uint8_t>{40, 120, 220});
    plane->get_texture()->put_data(8, 2, texels.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    return plane;
}

sg::view_control& view_of(sg::primitive& p)
{
    return *dynamic_cast<sg::virtual_camera&>(p).get_current_view_control();
}

std::array<int, 2> pixel_of(sg::view_control& view, const sg::vec3& point)
{
    return kesa::test::pixel_of(view, point, side);
}

std::array<int, 3> rgb_at(const kesa::test::scene_surface& surface, std::array<int, 2> at)
{
    const auto p = surface.at(at[0], at[1]);
    return {static_cast<int>(std::lround(p[0] * 255)), static_cast<int>(std::lround(p[1] * 255)),
            static_cast<int>(std::lround(p[2] * 255))};
}

void render_output(sg::sg_renderer& renderer, sg::primitive& view_primitive, sg::view_control& view,
                   const std::vector<sg::primitive*>& list, const render::output_inputs* inputs,
                   double intensity = 1.0)
{
    sg::render_settings settings;
    settings.aspect = 1.0;
    settings.render_mode = 3;
    settings.output_pass = true;
    settings.overlay_alpha = intensity;
    settings.view_primitive = &view_primitive;
    settings.output_inputs = inputs;
    renderer.render_primitives(list, sg::affine3x4{}, view, settings, nullptr, nullptr);
}

/// A rectangle float texture of one colour.
GLuint flat_mask(float red, float green, int w, int h)
{
    std::vector<float> texels;
    for (int i = 0; i < w * h; ++i)
        texels.insert(texels.end(), {red, green, 0.0f, 1.0f});
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_RECTANGLE, t);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, texels.data());
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return t;
}

} // namespace

TEST_F(projector_output, content_colour_correction_and_the_blend_mask)
{
    kesa::test::scene_surface surface(side, side);
    ASSERT_TRUE(surface.complete());
    auto plane = textured_plane();
    sg::projector viewer("Projector");
    viewer.set_id(1);
    view_of(viewer).frame_(2, 3) = 2.0;
    std::vector<sg::primitive*> list{plane.get()};
    const GLuint mask = flat_mask(0.25f, 2.0f, side, side);

    struct row {
        const char* what;
        double brightness, contrast, intensity;
        bool use_mask;
        double gamma, black_level, black_level_gamma;
        // Output = texel x gain + offset, then x mask alpha, lifted to the
        // black level over the projector count.
        double gain, offset, alpha, lift;
    };
    const row rows[] = {
        {"plain content", 0.0, 1.0, 1.0, false, 1.0, 0.0, 2.0, 1.0, 0.0, 1.0, 0.0},
        {"contrast and brightness", 0.1, 0.5, 1.0, false, 1.0, 0.0, 2.0, 0.5, 0.1, 1.0, 0.0},
        {"output intensity scales both", 0.1, 0.5, 0.5, false, 1.0, 0.0, 2.0, 0.25, 0.05, 1.0, 0.0},
        {"mask alpha, linear", 0.0, 1.0, 1.0, true, 1.0, 0.0, 2.0, 1.0, 0.0, 0.25, 0.0},
        {"mask alpha through gamma 2.2", 0.0, 1.0, 1.0, true, 2.2, 0.0, 2.0, 1.0, 0.0, std::pow(0.25, 1 / 2.2), 0.0},
        {"black level over two projectors", 0.0, 1.0, 1.0, true, 1.0, 0.4, 3.0, 1.0, 0.0, 0.25, 0.2},
        {"no lift at the projector-count limit", 0.0, 1.0, 1.0, true, 1.0, 0.4, 2.0, 1.0, 0.0, 0.25, 0.0},
    };
    sg::sg_renderer renderer;
    const double texels[2][3] = {{200, 100, 40}, {40, 120, 220}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        viewer.brightness_ = r.brightness;
        viewer.contrast_ = r.contrast;
        sg::blending_parameters_data blend;
        blend.alpha_gamma_new = r.gamma;
        blend.black_level = r.black_level;
        blend.black_level_gamma = r.black_level_gamma;
        render::output_inputs inputs;
        inputs.alpha_texture = r.use_mask ? mask : 0;
        inputs.alpha_width = side;
        inputs.alpha_height = side;
        inputs.use_alpha_texture = r.use_mask;
        inputs.blend_parameters = &blend;
        surface.clear(0, 0, 0, 1);
        render_output(renderer, viewer, view_of(viewer), list, &inputs, r.intensity);
        for (int half = 0; half < 2; ++half) {
            const auto at = pixel_of(view_of(viewer), sg::vec3{half ? 0.25 : -0.25, 0.0, 0.0});
            const auto got = rgb_at(surface, at);
            for (int c = 0; c < 3; ++c) {
                double v = (texels[half][c] / 255.0 * r.gain + r.offset) * std::clamp(r.alpha, 0.0, 1.0);
                v = std::max(v, r.lift);
                EXPECT_NEAR(got[static_cast<std::size_t>(c)], std::clamp(v, 0.0, 1.0) * 255.0, 2.0)
                    << "half " << half << " channel " << c;
            }
        }
        // Outside the plane the output stays black.
        EXPECT_EQ(rgb_at(surface, {2, 2})[0], 0);
    }
    glDeleteTextures(1, &mask);
}

TEST_F(projector_output, two_projectors_share_a_plane_and_a_shadow_box_hands_a_point_over)
{
    kesa::test::scene_surface surface(side, side);
    ASSERT_TRUE(surface.complete());
    sg::scene_graph scene;
    auto plane = textured_plane();
    ASSERT_TRUE(scene.assign_primitive_id(*plane));
    scene.root().add_child(plane);
    // Two projectors 3 units in front, one a unit to each side; both see
    // the whole plane, and its centre equally.
    std::vector<std::shared_ptr<sg::primitive>> projectors;
    for (double x : {-1.0, 1.0}) {
        auto p = sg::scene_graph::create_primitive(sg::projector_type, "Projector");
        ASSERT_TRUE(scene.assign_primitive_id(*p));
        scene.root().add_child(p);
        sg::view_control& v = *sg::get_current_projector_key(*p)->get_current_view_control();
        v.frame_(0, 3) = x;
        v.frame_(2, 3) = 3.0;
        v.fix_data_.vis = {{plane->get_id(), false}};
        projectors.push_back(p);
    }
    sg::mask_blending& blending = scene.animation_keys().blending_interface_;
    blending.prepare_gpu_cache(scene, nullptr);
    const sg::blend_object_entry* entry = blending.find_entry(0, plane->get_id());
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->records.size(), 2u);

    // A "Shadow Blocker" box halfway between the right projector and the
    // plane's centre: it hides the middle of the plane (x -0.3..0.3) from
    // that projector only.
    auto box = std::dynamic_pointer_cast<sg::object>(sg::scene_graph::create_primitive(sg::object_type, "Plane"));
    box->set_id(90);
    box->blend_mode_ = 5;
    box->set_translation_abs(sg::vec3{0.5, 0.0, 1.5}, false);
    box->set_scale_abs(sg::vec3{0.3, 0.3, 1.0}, false);

    sg::blending_parameters_data linear;
    linear.alpha_gamma_new = 1.0;
    render::output_inputs inputs;
    inputs.blending = &blending;
    inputs.blend_parameters = &linear;
    sg::sg_renderer& renderer = scene.renderer();
    sg::primitive& left = *projectors[0];
    sg::view_control& left_view = *sg::get_current_projector_key(left)->get_current_view_control();
    // The blend the program should give the left projector at a world
    // point, from the records' own clip matrices: each projector's value is
    // its distance to the nearer image edge, and the left one's share is
    // its value over the sum.
    auto share_of_left = [&](const sg::vec3& point) {
        double values[2] = {0.0, 0.0};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& m = entry->records[i].view_projection;
            double clip[4] = {0, 0, 0, 0};
            for (std::size_t r = 0; r < 4; ++r)
                clip[r] = m(r, 0) * point[0] + m(r, 1) * point[1] + m(r, 2) * point[2] + m(r, 3);
            values[i] = std::min(1.0 - std::abs(clip[0] / clip[3]), 1.0 - std::abs(clip[1] / clip[3]));
        }
        const std::size_t left_index = entry->records[0].projector_id == left.get_id() ? 0 : 1;
        return values[left_index] / (values[0] + values[1]);
    };
    // A point of the red half inside the box's shadow from the right.
    const sg::vec3 point{-0.2, 0.0, 0.0};
    const double share = share_of_left(point);
    EXPECT_GT(share, 0.5) << "the nearer projector gives more";
    EXPECT_LT(share, 0.7);
    struct row {
        const char* what;
        bool with_box;
        double alpha;
    };
    const row rows[] = {{"two projectors split the light by their distance to their edges", false, share},
                        {"the blocked projector's share goes to the other", true, 1.0}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<sg::primitive*> list{plane.get()};
        if (r.with_box)
            list.push_back(box.get());
        surface.clear(0, 0, 0, 1);
        render_output(renderer, left, left_view, list, &inputs);
        const auto got = rgb_at(surface, pixel_of(left_view, point));
        EXPECT_NEAR(got[0], 200 * r.alpha, 3.0);
        EXPECT_NEAR(got[2], 40 * r.alpha, 3.0);
    }
    // The right projector's output gives the rest of the shared point.
    surface.clear(0, 0, 0, 1);
    std::vector<sg::primitive*> list{plane.get()};
    sg::view_control& right_view = *sg::get_current_projector_key(*projectors[1])->get_current_view_control();
    render_output(renderer, *projectors[1], right_view, list, &inputs);
    EXPECT_NEAR(rgb_at(surface, pixel_of(right_view, point))[0], 200 * (1.0 - share), 3.0);
}

TEST_F(projector_output, pass_wide_values_of_an_output)
{
    auto shadow = std::dynamic_pointer_cast<sg::object>(sg::scene_graph::create_primitive(sg::object_type, "Plane"));
    shadow->blend_mode_ = 4;
    shadow->set_translation_abs(sg::vec3{2.0, 0.0, 0.0}, false);
    auto missing = std::dynamic_pointer_cast<sg::object>(sg::scene_graph::create_primitive(sg::object_type, "Plane"));
    missing->blend_mode_ = 5;
    missing->set_model_name("no such mesh", false);
    auto plain = textured_plane();
    auto hidden = std::dynamic_pointer_cast<sg::object>(sg::scene_graph::create_primitive(sg::object_type, "Plane"));
    hidden->blend_mode_ = 5;
    hidden->set_opacity(0.0, false);

    const auto boxes = render::collect_bbox_shadows({shadow.get(), missing.get(), plain.get(), hidden.get(), nullptr});
    ASSERT_EQ(boxes.size(), 2u) << "only visible shadow objects cast boxes";
    const auto mesh = shadow->get_model();
    ASSERT_TRUE(mesh);
    EXPECT_NEAR(boxes[0].min[0], mesh->bbox_min_[0] + 2.0, 1e-9);
    EXPECT_NEAR(boxes[0].max[0], mesh->bbox_max_[0] + 2.0, 1e-9);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(boxes[1].min[k], 0.0) << "a missing mesh casts the unit box";
        EXPECT_EQ(boxes[1].max[k], 1.0);
    }

    sg::sg_renderer renderer;
    sg::projector viewer("Projector");
    viewer.set_id(1);
    viewer.brightness_ = 0.2;
    viewer.contrast_ = 0.8;
    sg::render_settings settings;
    settings.view_primitive = &viewer;
    settings.overlay_alpha = 0.5;
    render::output_inputs inputs;
    inputs.alpha_texture = 77;
    inputs.alpha_width = 64;
    inputs.alpha_height = 32;

    // Defaults without blend parameters; five boxes keep four.
    std::vector<sg::primitive*> many(5, shadow.get());
    auto u = render::output_uniforms_of(renderer, many, settings, inputs);
    EXPECT_EQ(u.boxes.size(), 4u);
    EXPECT_EQ(u.bbox_shadows_params, (std::array<float, 4>{4, 0, 0, 0}));
    EXPECT_EQ(u.alpha_texture, 77u);
    EXPECT_EQ(u.alpha_tex_ratio, (std::array<float, 2>{64, 32}));
    EXPECT_EQ(u.mask_color_correction, (std::array<float, 4>{1, 1, 1.0f / 2.2f, 0}));
    EXPECT_EQ(u.video_color_correction, (std::array<float, 4>{0.1f, 0.4f, 1, 2}));

    sg::blending_parameters_data blend;
    blend.alpha_blend_1 = 1.5;
    blend.alpha_contrast = 0.9;
    blend.alpha_gamma_new = 2.0;
    blend.black_level = 0.05;
    blend.black_level_gamma = 3.7;
    inputs.blend_parameters = &blend;
    u = render::output_uniforms_of(renderer, {}, settings, inputs);
    EXPECT_EQ(u.mask_color_correction, (std::array<float, 4>{1.5f, 0.9f, 0.5f, 0.05f}));
    EXPECT_EQ(u.video_color_correction[3], 3.0f);
    EXPECT_EQ(u.bbox_shadows_params[0], 0.0f);

    // With "Shadow Blender" on and its atlas made, the atlas replaces the
    // mask and its projector count goes up.
    auto blocker = textured_plane();
    blocker->blend_mode_ = 5;
    std::vector<sg::primitive*> scene{blocker.get()};
    renderer.get_shadow_blender().step(1, scene, sg::affine3x4{}, view_of(viewer), 32, 16);
    ASSERT_TRUE(renderer.get_shadow_blender().atlas_valid());
    for (bool toggle : {false, true}) {
        SCOPED_TRACE(toggle ? "toggle on" : "toggle off");
        kesa::config_singleton::set_toggle(kesa::menu_cs_shadow_blender, toggle);
        u = render::output_uniforms_of(renderer, {}, settings, inputs);
        EXPECT_EQ(u.bbox_shadows_params[1], toggle ? 1.0f : 0.0f);
        EXPECT_EQ(u.alpha_texture, toggle ? renderer.get_shadow_blender().atlas_texture() : 77u);
        EXPECT_EQ(u.alpha_tex_ratio, toggle ? (std::array<float, 2>{32, 16}) : (std::array<float, 2>{64, 32}));
    }
    kesa::config_singleton::set_toggle(kesa::menu_cs_shadow_blender, false);
}

TEST_F(projector_output, participation_blocker_repeat_and_split_flags)
{
    auto o = textured_plane();
    struct row {
        const char* what;
        int blend_mode;
        bool ignore, repeat, splitting, split_toggle, use_blending;
        std::array<float, 4> expected;
        bool cropped = false;
    };
    const row rows[] = {
        {"used in blending", 0, false, false, false, false, true, {1, 0, 0, 0}},
        {"blending off", 0, false, false, false, false, false, {0, 0, 0, 0}},
        {"not for blending", 1, false, false, false, false, true, {0, 0, 0, 0}},
        {"ignores blending", 6, true, false, false, false, true, {0, 0, 0, 0}},
        {"a blocker is black", 3, false, false, false, false, true, {0, 1, 0, 0}},
        {"a shadow blocker is not", 5, false, false, false, false, true, {0, 0, 0, 0}},
        {"shadow projection takes part", 4, false, true, false, false, true, {1, 0, 1, 0}},
        {"splitting needs its option", 0, false, false, true, false, true, {1, 0, 0, 0}},
        {"splitting tiles with it", 2, false, false, true, true, true, {1, 0, 0, 1}},
        {"a crop quad resizes, splitting or not", 0, false, false, true, true, true, {1, 0, 0, 2}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        o->blend_mode_ = r.blend_mode;
        o->ignore_blending_ = r.ignore;
        o->tex_repeat_ = r.repeat;
        o->splitting_ = r.splitting;
        o->csbbm_ = r.cropped ? kesa::quad2d(0.25, 0.0, 0.5, 1.0) : kesa::quad2d();
        kesa::config_singleton::set_toggle(kesa::menu_cs_canvas_splitting, r.split_toggle);
        EXPECT_EQ(render::projection_params_of(*o, r.use_blending), r.expected);
    }
    kesa::config_singleton::set_toggle(kesa::menu_cs_canvas_splitting, false);
}
