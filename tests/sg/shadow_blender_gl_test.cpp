// The shadow blender on llvmpipe: a "Shadow Blocker" plane seen by a
// projector becomes a distance field that spreads one texel per frame, and
// each projector's field lands in its own atlas slice.
#include <GL/glew.h>

#include <memory>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/shadow_blender.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_renderer.h"
#include "tests/gl/gl_test_support.h"

namespace sg = kesa::sg;

namespace {

using shadow_blender_test = kesa::test::texture_fixture;

constexpr int side = 32;

using texel = std::array<float, 4>;

std::vector<texel> read_rectangle(GLuint name, int width, int height)
{
    std::vector<texel> out(static_cast<std::size_t>(width * height));
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glGetTexImage(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, GL_FLOAT, out.data());
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return out;
}

/// The unit plane at the origin, a shadow blocker unless `blend_mode` says
/// otherwise, and a projector 2 units in front looking at it (it covers the
/// middle half of the projector's image).
struct scene {
    std::shared_ptr<sg::primitive> plane;
    std::unique_ptr<sg::projector> projector;
    std::vector<sg::primitive*> list;

    explicit scene(int blend_mode)
    {
        plane = sg::scene_graph::create_primitive(sg::object_type, "Plane");
        dynamic_cast<sg::object&>(*plane).blend_mode_ = blend_mode;
        projector = std::make_unique<sg::projector>("Projector");
        projector->set_id(1);
        projector->get_current_view_control()->frame_(2, 3) = 2.0;
        list = {plane.get()};
    }
    sg::view_control& view() { return *projector->get_current_view_control(); }
};

} // namespace

TEST_F(shadow_blender_test, the_shadow_spreads_one_texel_a_frame_into_each_projectors_slice)
{
    scene s(5);
    sg::render::shadow_blender blender;
    EXPECT_FALSE(blender.atlas_valid());
    const int frames = 4;
    for (int f = 0; f < frames; ++f)
        blender.step(7, s.list, sg::affine3x4{}, s.view(), side, side);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(blender.count(), 1);
    EXPECT_EQ(blender.index_of(7), 0);
    ASSERT_TRUE(blender.atlas_valid());

    const auto field = read_rectangle(blender.distance_texture(7), side, side);
    const int row = side / 2;
    auto at = [&](int x) { return field[static_cast<std::size_t>(row * side + x)]; };
    // Inside the blocker: no distance, the last frame's stamp.
    EXPECT_EQ(at(side / 2), (texel{0.0f, 0.0f, frames - 1.0f, 1.0f}));
    int edge = side / 2;
    while (edge + 1 < side && at(edge + 1)[0] == 0.0f && at(edge + 1)[2] == frames - 1.0f)
        ++edge;
    EXPECT_NEAR(edge, side * 3 / 4 - 1, 1);
    // k texels beyond the edge the field has come k texels horizontally
    // (it started there k frames ago), beyond the frames it has not arrived.
    for (int k = 1; k < frames; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(at(edge + k)[0], static_cast<float>(k));
        EXPECT_EQ(at(edge + k)[1], 0.0f);
    }
    EXPECT_EQ(at(side - 1)[2], -1.0f) << "not reached yet";
    // The field left of the blocker mirrors it.
    EXPECT_EQ(at(side - 1 - (edge + 2))[0], 2.0f);

    // The atlas slice 0 holds the same field.
    EXPECT_EQ(read_rectangle(blender.atlas_texture(), side, side), field);

    // A second projector gets slice 1 and the atlas doubles in width;
    // its field is its own.
    scene other(5);
    other.view().frame_(0, 3) = 0.5;
    blender.step(9, other.list, sg::affine3x4{}, other.view(), side, side);
    EXPECT_EQ(blender.count(), 2);
    EXPECT_EQ(blender.index_of(9), 1);
    const auto atlas = read_rectangle(blender.atlas_texture(), 2 * side, side);
    const auto second = read_rectangle(blender.distance_texture(9), side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            ASSERT_EQ(atlas[static_cast<std::size_t>(y * 2 * side + side + x)],
                      second[static_cast<std::size_t>(y * side + x)])
                << x << ", " << y;
    EXPECT_NE(second, field);
}

TEST_F(shadow_blender_test, only_shadow_blockers_cast_and_a_bad_slice_is_not_copied)
{
    // A plain object and a "Blocker" (mode 3) leave the mask black: the
    // field keeps its empty start.
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        scene s(mode);
        sg::render::shadow_blender blender;
        blender.step(1, s.list, sg::affine3x4{}, s.view(), side, side);
        for (const texel& t : read_rectangle(blender.distance_texture(1), side, side))
            ASSERT_EQ(t[2], -1.0f);
    }

    scene s(5);
    sg::render::shadow_blender blender;
    blender.step(1, s.list, sg::affine3x4{}, s.view(), side, side);
    const auto before = read_rectangle(blender.atlas_texture(), side, side);
    GLuint zeros = 0;
    glGenTextures(1, &zeros);
    glBindTexture(GL_TEXTURE_RECTANGLE, zeros);
    const std::vector<float> nothing(static_cast<std::size_t>(4 * side * side), 0.5f);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA32F, side, side, 0, GL_RGBA, GL_FLOAT, nothing.data());
    blender.copy_to_atlas(1, 1, zeros);
    blender.copy_to_atlas(1, -1, zeros);
    EXPECT_EQ(read_rectangle(blender.atlas_texture(), side, side), before);
    glDeleteTextures(1, &zeros);

    // A projector without a resolution is refused, not drawn at 0 x 0.
    blender.step(2, s.list, sg::affine3x4{}, s.view(), 0, side);
    EXPECT_EQ(blender.count(), 1);
}

TEST_F(shadow_blender_test, a_projectors_output_steps_the_blender_while_the_toggle_is_on)
{
    scene s(5);
    s.projector->pix_res_ = {side, side};
    sg::view_control viewer = s.view();
    GLuint colour = 0, fbo = 0;
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glViewport(0, 0, side, side);

    struct row {
        const char* what;
        bool toggle, output;
        int projectors;
    };
    const row rows[] = {{"toggle off", false, true, 0}, {"an editor view", true, false, 0}, {"an output", true, true, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        kesa::config_singleton::set_toggle(kesa::menu_cs_shadow_blender, r.toggle);
        sg::sg_renderer renderer;
        sg::render_settings settings;
        settings.aspect = 1.0;
        settings.render_mode = 3;
        settings.output_pass = r.output;
        settings.view_primitive = s.projector.get();
        renderer.render_primitives(s.list, sg::affine3x4{}, viewer, settings, nullptr, nullptr);
        EXPECT_EQ(renderer.get_shadow_blender().count(), r.projectors);
        if (r.projectors) {
            EXPECT_EQ(renderer.get_shadow_blender().index_of(1), 0);
            GLint bound = -1;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
            EXPECT_EQ(static_cast<GLuint>(bound), fbo) << "the output's target is bound again";
        }
    }
    kesa::config_singleton::set_toggle(kesa::menu_cs_shadow_blender, false);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
}
