// The scene renderer's programs on llvmpipe: every translation compiles and
// declares the Cg entry's parameters in their order; the renderer loads the
// set once; the depth target writes eye depth / 100; the projector programs
// colour a lit plane with the corrected video texel the projection selects
// and blend overlapping points of view.
#include <GL/glew.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kesa/gl/program.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render/scene_shaders.h"
#include "kesa/sg/sg_renderer.h"
#include "scene_render_support.h"
#include "tests/gl/builtin_program_support.h"
#include "tests/support/test_support.h"

namespace gl = kesa::gl;
namespace render = kesa::sg::render;
using kesa::test::mul4;
using kesa::test::scene_surface;

namespace {

struct entry {
    const std::string* source;
    const char* name;
    bool vertex;
};

std::vector<entry> all_entries()
{
    const std::string* scene = &render::scene_source();
    return {{scene, "shadow_gl_vp", true},
            {scene, "texture_rendering_vp", true},
            {scene, "single_pass_fp", false},
            {scene, "light_beam_fp", false},
            {scene, "led_gl_fp", false},
            {scene, "tex_coord_fp", false},
            {scene, "color_invert_fp", false},
            {scene, "shading_gl_vp", true},
            {scene, "shading_gl_fp", false},
            {scene, "depth_gl_vp", true},
            {scene, "depth_gl_fp", false},
            {&render::projector_source(), "projector_render_vp", true},
            {&render::projector_source(), "projector_render_fp", false},
            {&render::led_processor_source(), "led_processor_render_fp", false},
            {&render::float_texture_display_source, "display_float_tex_fp", false}};
}

/// The uniform parameter names of a Cg entry's signature, in order.
std::vector<std::string> cg_signature(const std::string& source, const std::string& entry)
{
    std::vector<std::string> names;
    const auto at = source.find(" " + entry + " (");
    if (at == std::string::npos)
        return names;
    const auto open = source.find('(', at);
    const auto close = source.find(')', open);
    const std::string args = source.substr(open + 1, close - open - 1);
    std::size_t p = 0;
    while ((p = args.find("uniform ", p)) != std::string::npos) {
        p += 8;
        const auto type_end = args.find(' ', p);
        const auto name_end = args.find_first_of(" ,[", type_end + 1);
        names.push_back(args.substr(type_end + 1, name_end - type_end - 1));
    }
    return names;
}

using scene_programs = kesa::test::texture_fixture;

} // namespace

TEST_F(scene_programs, every_translation_links_with_the_cg_entry_parameters_in_declaration_order)
{
    EXPECT_EQ(render::scene_source().find("MAX_NUM_PJ"), std::string::npos);
    EXPECT_NE(render::scene_source_template.find("MAX_NUM_PJ"), std::string::npos);
    EXPECT_NE(render::scene_source().find("weight [ 500 ]"), std::string::npos);
    EXPECT_EQ(&render::scene_source(), &render::scene_source()) << "one text, substituted once";

    for (const entry& e : all_entries()) {
        SCOPED_TRACE(e.name);
        const gl::cg_translation* t = gl::find_cg_translation(*e.source, e.name);
        ASSERT_NE(t, nullptr);
        gl::program program;
        gl::shader_stage& stage = e.vertex ? program.get_vertex_stage() : program.get_fragment_stage();
        EXPECT_TRUE(stage.compile(gl::shader_lang::cg, e.vertex ? gl::shader_type::vertex : gl::shader_type::fragment,
                                  *e.source, e.name) &&
                    program.link() && program.is_cg_valid());

        std::vector<std::string> declared;
        for (const auto& p : t->parameters) {
            if (p.type == gl::cg::type_struct)
                continue;
            declared.push_back(p.name);
            EXPECT_NE(e.source->find(" " + p.name + " "), std::string::npos) << p.name << " is not in the Cg text";
        }
        EXPECT_EQ(declared, cg_signature(*e.source, e.name));
        const std::set<std::string> names(declared.begin(), declared.end());
        for (const std::string& u : kesa::test::active_uniforms(t->glsl_source, e.vertex))
            EXPECT_TRUE(names.count(u)) << "uniform " << u << " is not declared";
    }
}

TEST_F(scene_programs, the_renderer_loads_its_set_once_and_the_depth_target_resizes_without_reloading)
{
    kesa::sg::sg_renderer renderer;
    EXPECT_FALSE(renderer.programs_loaded());
    renderer.init_programs();
    renderer.init_programs();
    ASSERT_TRUE(renderer.programs_loaded());
    auto& p = renderer.programs();
    for (gl::fragment_program* f : {&p.single_pass_fp, &p.light_beam_fp, &p.led_fp, &p.tex_coord_fp,
                                    &p.color_invert_fp, &p.shading_fp, &p.projector_fp, &p.led_processor_fp})
        EXPECT_TRUE(f->is_valid()) << f->get_entry_point();
    for (gl::vertex_program* v : {&p.shadow_vp, &p.texture_rendering_vp, &p.shading_vp, &p.projector_vp})
        EXPECT_TRUE(v->is_loaded()) << v->get_entry_point();

    render::depth_renderer& depth = renderer.get_depth_renderer();
    depth.prepare(512, 512);
    depth.prepare(512, 512);
    EXPECT_EQ(depth.allocations(), 1);
    EXPECT_EQ(depth.program_loads(), 1);
    depth.prepare(1024, 1024);
    EXPECT_EQ(depth.allocations(), 2);
    EXPECT_EQ(depth.program_loads(), 1);
    EXPECT_EQ(depth.get_texture().get_width(), 1024);
    EXPECT_TRUE(depth.get_fragment_program().is_valid());
}

TEST_F(scene_programs, a_depth_render_of_a_sloped_plane_stores_eye_depth_over_100_and_the_object_index_with_per_stage_values)
{
    const auto plane = kesa::sg::model_library::instance().find_model("Plane");
    ASSERT_TRUE(plane);
    render::depth_renderer depth;
    depth.prepare(64, 64);
    const gl::cg_translation* vt = gl::find_cg_translation(render::scene_source(), "depth_gl_vp");
    const gl::cg_translation* ft = gl::find_cg_translation(render::scene_source(), "depth_gl_fp");

    // Each stage keeps its own `mvp` and `params` (a float3 in the vertex
    // program, a float4 in the fragment program), as the renderer hands them
    // out. The vertex camera maps x and y by 1/10 and keeps eye depth in z
    // (depth clamping keeps the fragments); the mesh (z = 0, x and y in
    // -0.5..0.5) is stretched to 20 x 20 and sloped by the same matrix. The
    // fragment program measures depth with its own matrix, which doubles it
    // and adds 4: depth = 2 (30 + 0.5 x) + 4.
    const std::array<double, 16> mvp = {2, 0, 0, 0, 0, 2, 0, 0, 10, 0, -1, 30, 0, 0, 0, 1};
    const std::array<double, 16> depth_mvp = {2, 0, 0, 0, 0, 2, 0, 0, 20, 0, -2, 64, 0, 0, 0, 1};
    const std::array<double, 16> object = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glEnable(GL_DEPTH_CLAMP);

    depth.get_framebuffer().bind();
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::vertex_program& vp = depth.get_vertex_program();
    gl::fragment_program& fp = depth.get_fragment_program();
    vp.set_matrix(kesa::test::cg_parameter_id(vt, "mvp"), mvp.data());
    vp.set_matrix(kesa::test::cg_parameter_id(vt, "object"), object.data());
    fp.set_matrix(kesa::test::cg_parameter_id(ft, "mvp"), depth_mvp.data());
    fp.set_parameter4(kesa::test::cg_parameter_id(ft, "params"), 2.0f, 0.0f, 0.0f, 0.0f);
    vp.enable();
    fp.enable();
    plane->draw();
    fp.disable();
    vp.disable();
    for (int px : {3, 20, 32, 50, 61}) {
        std::array<float, 4> p{};
        glReadPixels(px, 32, 1, 1, GL_RGBA, GL_FLOAT, p.data());
        const double x = ((px + 0.5) / 32.0 - 1.0) * 10.0;
        const double expected = (2.0 * (30.0 + 0.5 * x) + 4.0) / 100.0;
        EXPECT_NEAR(p[0], expected, 1e-4) << px;
        EXPECT_NEAR(p[1], expected, 1e-4) << px;
        EXPECT_FLOAT_EQ(p[2], 2.0f) << px;
    }
    depth.get_framebuffer().unbind();
    glDisable(GL_DEPTH_CLAMP);
}

TEST_F(scene_programs, depth_maps_fill_one_slice_per_projector_and_are_redrawn_only_when_dirty)
{
    kesa::sg::sg_renderer renderer;
    kesa::sg::projector seeing("Projector");
    seeing.set_id(1);
    kesa::sg::projector away("Projector");
    away.set_id(2);
    away.set_rotation_abs(kesa::sg::vec3{0, 180, 0}, false); // looks the other way
    kesa::sg::object plane("Plane");
    plane.set_id(3);
    // Large enough to cover the middle texel at 20 units through the
    // projector's own (wide) aspect.
    plane.set_scale_abs(kesa::sg::vec3{4, 4, 1}, false);
    renderer.request_depth_map(1, true);
    renderer.request_depth_map(2, true);
    kesa::sg::view_control& view = *seeing.get_current_view_control();
    const kesa::sg::vec3 eye = view.get_eye();
    const kesa::sg::vec3 forward = view.get_forward();
    ASSERT_GT(std::abs(forward[2]), 0.9); // the plane (z = 0) faces the lens
    auto place = [&](double distance) {
        plane.set_translation_abs(kesa::sg::vec3{eye[0] + distance * forward[0], eye[1] + distance * forward[1],
                                                 eye[2] + distance * forward[2]},
                                  false);
    };
    place(10.0);
    // The stored value: the plane centre in the projector's clip space, z / 100.
    auto expected_centre = [&] {
        kesa::math::matrix4 projection, modelview;
        view.compute_matrices(seeing.get_parent_world_matrix(true), view.get_pose(), 1.0, kesa::math::matrix4{},
                              projection, modelview);
        const auto vp = kesa::math::multiply(projection, modelview);
        const auto c = plane.get_world_matrix(true);
        double z = vp(2, 3);
        for (std::size_t k = 0; k < 3; ++k)
            z += vp(2, k) * c(k, 3);
        return z / 100.0;
    };
    const int size = 32;
    auto read_slices = [&] {
        std::vector<float> texels(static_cast<std::size_t>(size * size * 2 * 3));
        glBindTexture(GL_TEXTURE_3D, renderer.get_depth_renderer().get_depth_tex().gl_id());
        glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_3D, 0);
        return texels;
    };
    auto centre_of = [&](const std::vector<float>& texels, int slice, int channel) {
        const int at = (slice * size + size / 2) * size + size / 2;
        return texels[static_cast<std::size_t>(at * 3 + channel)];
    };
    std::vector<kesa::sg::primitive*> list{&seeing, &away, &plane};

    renderer.update_depth_maps(list, size);
    EXPECT_EQ(renderer.depth_slice_ids(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_FALSE(renderer.depth_maps_dirty_);
    auto texels = read_slices();
    const double near_value = expected_centre();
    EXPECT_GT(near_value, 0.0);
    EXPECT_NEAR(centre_of(texels, 0, 0), near_value, 1e-4);
    EXPECT_EQ(centre_of(texels, 0, 2), 0.0f); // the first object drawn
    EXPECT_EQ(centre_of(texels, 1, 0), 0.0f); // nothing behind the second projector
    EXPECT_EQ(texels[0], 0.0f);              // a corner past the plane

    // Moved: nothing changes until the maps are marked dirty.
    place(20.0);
    renderer.update_depth_maps(list, size);
    EXPECT_NEAR(read_slices()[0 + 3 * (size / 2 * size + size / 2)], near_value, 1e-4);
    renderer.depth_maps_dirty_ = true;
    renderer.update_depth_maps(list, size);
    const double far_value = expected_centre();
    EXPECT_GT(far_value, near_value);
    EXPECT_NEAR(centre_of(read_slices(), 0, 0), far_value, 1e-4);

    // Without requests nothing is kept; a bad size renders nothing.
    kesa::test::log_capture log;
    renderer.update_depth_maps(list, 0);
    EXPECT_TRUE(renderer.depth_slice_ids().empty());
    EXPECT_EQ(log.containing("Depth maps of size 0 cannot be rendered").size(), 1u);
    renderer.request_depth_map(1, false);
    renderer.request_depth_map(2, false);
    renderer.update_depth_maps(list, size);
    EXPECT_TRUE(renderer.depth_slice_ids().empty());
}

namespace {

/// The renderer's projector programs with setters by name.
struct projector_programs {
    kesa::sg::sg_renderer renderer;
    const gl::cg_translation* vt = gl::find_cg_translation(render::projector_source(), "projector_render_vp");
    const gl::cg_translation* ft = gl::find_cg_translation(render::projector_source(), "projector_render_fp");

    projector_programs() { renderer.init_programs(); }
    gl::vertex_program& vp() { return renderer.programs().projector_vp; }
    gl::fragment_program& fp() { return renderer.programs().projector_fp; }
    int v(const char* n) const { return kesa::test::cg_parameter_id(vt, n); }
    int f(const char* n) const { return kesa::test::cg_parameter_id(ft, n); }
    void f4(const char* n, float x, float y, float z, float w) { fp().set_parameter4(f(n), x, y, z, w); }

    void view(const std::array<double, 16>& projection, const std::array<double, 16>& modelview)
    {
        const std::array<double, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        vp().set_matrix(v("projection"), projection.data());
        vp().set_matrix(v("modelview"), modelview.data());
        vp().set_matrix(v("object_transform"), identity.data());
        vp().set_matrix(v("object_transform_it"), identity.data());
        vp().set_parameter(v("lens_type"), 0.0f);
        vp().set_parameter2(v("radial_params"), 0.0f, 0.0f);
    }

    void draw(kesa::sg::model_3d& mesh)
    {
        glColor4f(1, 1, 1, 1);
        vp().enable();
        fp().enable();
        mesh.draw();
        fp().disable();
        vp().disable();
    }
};

// The projector: at z = 2 looking down -z, 40 degrees, square.
const std::array<double, 16> projector_projection = kesa::test::perspective(40.0, 1.0, 0.1, 100.0);
const std::array<double, 16> projector_modelview = kesa::test::translate(0, 0, -2);

} // namespace

TEST_F(scene_programs, a_projector_lights_the_plane_with_the_corrected_texel_its_projection_selects)
{
    const auto plane = kesa::sg::model_library::instance().find_model("Plane");
    ASSERT_TRUE(plane);
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());
    surface.clear();

    std::vector<kesa::test::rgba> texels;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            texels.push_back({static_cast<std::uint8_t>(40 * i + 20), static_cast<std::uint8_t>(60 * j + 10),
                              static_cast<std::uint8_t>(200 - 30 * i), 255});
    const GLuint video = kesa::test::make_rect_texture(4, 4, texels);
    const double cc[3] = {0.05, 0.9, 1.2}; // offset, gain, gamma

    projector_programs p;
    p.view(projector_projection, projector_modelview);
    p.fp().set_texture(p.f("video_texture"), video);
    p.fp().set_parameter2(p.f("video_tex_ratio"), 4.0f, 4.0f);
    p.f4("video_color_correction", float(cc[0]), float(cc[1]), float(cc[2]), 0.0f);
    p.f4("projection_params", 0, 0, 0, 0);
    p.f4("blend_params_2", 0, 0, 0, 0);
    p.draw(*plane);

    // The test's own projection: the pixel's ray meets the plane z = 0 at
    // (2 t ndc.x, 2 t ndc.y) with t = tan(20 degrees); uv = position + 0.5.
    const double t = std::tan(20.0 * 3.14159265358979323846 / 180.0);
    const auto image = surface.pixels();
    int checked = 0;
    for (int py = 0; py < 64; py += 3) {
        for (int px = 0; px < 64; px += 3) {
            const double u = 2.0 * t * ((px + 0.5) / 32.0 - 1.0) + 0.5;
            const double v = 2.0 * t * ((py + 0.5) / 32.0 - 1.0) + 0.5;
            const double su = u * 4.0, sv = v * 4.0;
            // Keep clear of the plane's edge and of texel borders.
            if (u <= 0.01 || u >= 0.99 || v <= 0.01 || v >= 0.99 || std::abs(su - std::round(su)) < 0.1 ||
                std::abs(sv - std::round(sv)) < 0.1)
                continue;
            const auto& texel = texels[static_cast<std::size_t>(int(sv) * 4 + int(su))];
            const auto& got = image[static_cast<std::size_t>(py * 64 + px)];
            for (int c = 0; c < 3; ++c) {
                const double expected = std::pow(texel[c] / 255.0, cc[2]) * cc[1] + cc[0];
                EXPECT_NEAR(got[c], kesa::test::to_byte(expected), 2) << px << "," << py << " channel " << c;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
    glDeleteTextures(1, &video);
}

TEST_F(scene_programs, points_of_view_blend_one_alone_to_1_and_two_equal_ones_to_half)
{
    const auto plane = kesa::sg::model_library::instance().find_model("Plane");
    ASSERT_TRUE(plane);
    scene_surface surface(64, 64);
    const auto seeing = mul4(projector_projection, projector_modelview);
    // Looks away from the plane: every fragment lies behind it.
    const auto away = mul4(projector_projection, kesa::test::translate(0, 0, 2));

    struct row {
        std::vector<std::array<double, 16>> povs;
        int local;
        float count; // the count handed over; more than 32 is clamped
        int red;
    };
    const row rows[] = {
        {{seeing}, 0, 1, 255},
        {{seeing, seeing}, 0, 2, 128},
        {{seeing, seeing}, 1, 2, 128},
        {{seeing, away}, 0, 2, 255},
        {{seeing, away}, 1, 2, 0},
        {{seeing, seeing}, 0, 1000, 128},
    };
    projector_programs p;
    p.view(projector_projection, projector_modelview);
    p.fp().set_parameter2(p.f("video_tex_ratio"), 0.0f, 0.0f);
    p.f4("video_color_correction", 0, 1, 1, 0);
    p.f4("mask_color_correction", 1, 1, 1, 0);
    p.f4("projection_params", 1, 0, 0, 0);
    p.f4("projection_params_2", 0, 0, 0, 0);
    p.f4("blend_params", 0, 1, 0, 0);
    p.f4("blend_params_2", 0, 0, 0, 0);
    p.f4("bbox_shadows_params", 0, 0, 0, 0);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.povs.size() << " povs, local " << r.local << ", count " << r.count);
        surface.clear();
        std::vector<double> matrices(32 * 16, 0.0);
        std::vector<float> centres(32 * 4, 0.0f);
        for (std::size_t i = 0; i < r.povs.size(); ++i) {
            std::copy(r.povs[i].begin(), r.povs[i].end(), matrices.begin() + static_cast<long>(i * 16));
            centres[i * 4 + 2] = 2.0f;
            centres[i * 4 + 3] = 1.0f;
        }
        p.fp().set_matrix_array(p.f("povs"), 0, 32, matrices.data());
        p.fp().set_parameter_array4(p.f("pov_center"), 0, 32, centres.data());
        p.f4("blend_params_3", float(r.local), 1, r.count, 1);
        p.draw(*plane);
        const auto image = surface.pixels();
        EXPECT_NEAR(image[32 * 64 + 32][0], r.red, 2);
        EXPECT_NEAR(image[20 * 64 + 40][0], r.red, 2);
    }

    // A projector switched to black outputs opaque black whatever it shows.
    surface.clear(1, 1, 1, 1);
    p.f4("projection_params", 1, 1, 0, 0);
    p.draw(*plane);
    const auto image = surface.pixels();
    EXPECT_EQ(image[32 * 64 + 32], (kesa::test::rgba{0, 0, 0, 255}));
}
