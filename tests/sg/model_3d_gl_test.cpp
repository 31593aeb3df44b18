// A mesh drawn at once and through its display list gives the same pixels;
// animation frames advance one per draw.
#include <GL/glew.h>

#include <memory>

#include "kesa/config_singleton.h"
#include "kesa/sg/model_3d.h"
#include "tests/gl/draw_test_support.h"

namespace {

using kesa::sg::model_3d;
using kesa::sg::vec3;
using model_3d_gl = kesa::test::draw_fixture;

std::shared_ptr<model_3d> rectangle(double x0, double y0, double x1, double y1)
{
    auto m = std::make_shared<model_3d>();
    m->add_vertex(vec3{x0, y0, 0});
    m->add_vertex(vec3{x1, y0, 0});
    m->add_vertex(vec3{x1, y1, 0});
    m->add_vertex(vec3{x0, y1, 0});
    m->add_face({0, 1, 2, 3});
    return m;
}

std::vector<std::uint8_t> read_all(int size)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size * size * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(model_3d_gl, display_list_draws_what_immediate_drawing_draws)
{
    auto m = rectangle(10, 12, 40, 30);
    m->add_triangle(m->add_vertex(vec3{50, 50, 0}), m->add_vertex(vec3{60, 50, 0}), m->add_vertex(vec3{50, 60, 0}));
    glColor4f(1, 1, 1, 1);
    m->draw();
    const auto immediate = read_all(size);
    EXPECT_EQ(kesa::test::read_pixel(20, 20)[0], 255);
    EXPECT_EQ(kesa::test::read_pixel(52, 52)[0], 255);
    EXPECT_EQ(kesa::test::read_pixel(5, 5)[0], 0);
    clear();
    m->render();
    EXPECT_EQ(read_all(size), immediate);
    EXPECT_NE(m->mesh_list_, 0u);
    clear();
    m->render(); // from the compiled list
    EXPECT_EQ(read_all(size), immediate);
}

TEST_F(model_3d_gl, animation_frames_advance_one_per_draw)
{
    kesa::config_singleton::set_toggle(kesa::menu_cs_fbx_enable_animation, true);
    model_3d m;
    m.frames_ = {rectangle(0, 0, 10, 10), rectangle(20, 0, 30, 10), rectangle(40, 0, 50, 10)};
    const int probes[] = {5, 25, 45, 5};
    glColor4f(1, 1, 1, 1);
    for (int x : probes) {
        clear();
        m.render();
        for (int other : {5, 25, 45})
            EXPECT_EQ(kesa::test::read_pixel(other, 5)[0], other == x ? 255 : 0) << x << " " << other;
    }
    kesa::config_singleton::set_toggle(kesa::menu_cs_fbx_enable_animation, false);
}

TEST_F(model_3d_gl, meshes_released_without_a_context_are_deleted_later)
{
    auto m = rectangle(0, 0, 10, 10);
    m->render();
    const GLuint list = m->mesh_list_;
    ASSERT_TRUE(glIsList(list));
    std::thread([&m] { m.reset(); }).join(); // no GL context on that thread
    EXPECT_TRUE(glIsList(list));
    model_3d::drain_release_queue();
    EXPECT_FALSE(glIsList(list));
}

} // namespace
