// Dynamic blending on llvmpipe: an object seen equally by two projectors
// splits its light between their outputs until the fade has run; after it,
// the object's pixels come from the chosen projector alone.
#include <GL/glew.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/mask_blending.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/object.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render/scene_shaders.h"
#include "kesa/sg/scene_graph.h"
#include "scene_render_support.h"
#include "tests/gl/builtin_program_support.h"

namespace {

using namespace kesa::sg;
namespace gl = kesa::gl;

using dynamic_blending_gl = kesa::test::texture_fixture;

std::array<double, 16> to_array(const kesa::math::matrix4& m)
{
    std::array<double, 16> a{};
    std::copy(m.data(), m.data() + 16, a.begin());
    return a;
}

TEST_F(dynamic_blending_gl, after_the_fade_the_object_is_lit_by_the_chosen_projector_alone)
{
    const auto plane = model_library::instance().find_model("Plane");
    ASSERT_TRUE(plane);
    scene_graph sg;
    auto obj = std::dynamic_pointer_cast<object>(scene_graph::create_primitive(0, "Plane"));
    ASSERT_TRUE(obj && sg.assign_primitive_id(*obj));
    sg.root().add_child(obj);
    obj->blend_mode_ = 6;
    obj->blending_transition_time_ = 0.25;
    for (double x : {-0.5, 0.5})
        for (double y : {-0.5, 0.5})
            obj->ps_items_.push_back(ps_item(-1, vec3{x, y, 0.0}));
    std::vector<std::shared_ptr<primitive>> projectors;
    // Two projectors at one place: equal in every pixel until the fade.
    for (double x : {0.0, 0.0}) {
        auto p = scene_graph::create_primitive(4, "Projector");
        ASSERT_TRUE(sg.assign_primitive_id(*p));
        sg.root().add_child(p);
        view_control& v = *get_current_projector_key(*p)->get_current_view_control();
        v.frame_(0, 3) = x;
        v.frame_(2, 3) = 3.0;
        v.fix_data_.vis = {{obj->get_id(), false}};
        projectors.push_back(p);
    }
    mask_blending& blending = sg.animation_keys().blending_interface_;
    blending.prepare_gpu_cache(sg, nullptr);
    const blend_object_entry* entry = blending.find_entry(0, obj->get_id());
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->records.size(), 2u);

    sg_renderer& renderer = sg.renderer();
    renderer.init_programs();
    const auto* ft = gl::find_cg_translation(render::projector_source(), "projector_render_fp");
    gl::fragment_program& fp = renderer.programs().projector_fp;
    auto f4 = [&](const char* name, float x, float y, float z, float w) {
        fp.set_parameter4(kesa::test::cg_parameter_id(ft, name), x, y, z, w);
    };
    fp.set_parameter2(kesa::test::cg_parameter_id(ft, "video_tex_ratio"), 0.0f, 0.0f);
    f4("video_color_correction", 0, 1, 1, 0);
    f4("mask_color_correction", 1, 1, 1, 0);
    f4("projection_params", 1, 0, 0, 0);
    f4("projection_params_2", 0, 0, 0, 0);
    f4("blend_params", 0, 1, 0, 0);
    f4("blend_params_2", 0, 0, 0, 0);
    f4("bbox_shadows_params", 0, 0, 0, 0);

    kesa::test::scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());
    // The plane covers x 27..37, y 22..42 (16:9 view on a square target).
    const int sample[][2] = {{32, 32}, {29, 25}, {35, 39}};
    // The red of the sampled pixels in each projector's output.
    auto render_outputs = [&] {
        std::vector<std::vector<int>> reds;
        for (const auto& p : projectors) {
            view_control& v = *get_current_projector_key(*p)->get_current_view_control();
            kesa::math::matrix4 projection, modelview;
            v.compute_matrices(p->get_parent_world_matrix(true), v.get_pose(), v.view_aspect_ratio_,
                               kesa::math::matrix4{}, projection, modelview);
            surface.clear();
            renderer.set_shader_reference_parameters(*obj, to_array(projection), to_array(modelview));
            renderer.set_shader_object_parameters(*blending.find_entry(0, obj->get_id()), p->get_id());
            glColor4f(1, 1, 1, 1);
            renderer.programs().projector_vp.enable();
            fp.enable();
            plane->draw();
            fp.disable();
            renderer.programs().projector_vp.disable();
            const auto image = surface.pixels();
            std::vector<int> red;
            for (const auto& s : sample)
                red.push_back(image[static_cast<std::size_t>(s[1] * 64 + s[0])][0]);
            reds.push_back(red);
        }
        return reds;
    };

    // Both weights 1: each output gives the object half its light; the
    // target outside the object stays black.
    for (const auto& red : render_outputs())
        for (int r : red)
            EXPECT_NEAR(r, 128, 2);
    EXPECT_EQ(surface.pixels()[5 * 64 + 5][0], 0);

    // 0.25 s at 60 updates per second.
    for (int i = 0; i < 15; ++i)
        sg.update(0);
    entry = blending.find_entry(0, obj->get_id());
    ASSERT_EQ(entry->chosen, 0);
    EXPECT_NEAR(entry->records[1].weight, 0.0, 1e-12);
    const auto reds = render_outputs();
    for (int r : reds[0])
        EXPECT_NEAR(r, 255, 2) << "the chosen projector";
    for (int r : reds[1])
        EXPECT_EQ(r, 0) << "the other projector";
}

} // namespace
