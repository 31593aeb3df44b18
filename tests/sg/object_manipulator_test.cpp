// The manipulator's pickings and point conversions on matrices set by hand:
// an orthographic view of 100 pixels per unit on an 800 x 600 viewport,
// whose window positions are known without any projection code.
#include <gtest/gtest.h>

#include "kesa/math/gl_matrices.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object_manipulator.h"

namespace {

using namespace kesa::sg;

class manipulator_picking : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.gizmo_projection_ = m.frame_projection_ = kesa::math::ortho_matrix(-4, 4, -3, 3, -10, 10);
        m.viewport_ = {0, 0, 800, 600};
        m.axis_length_ = 1.0;
    }
    object_manipulator m;
};

TEST_F(manipulator_picking, translate_handles_within_twenty_pixels)
{
    // Window positions from the top-left: centre (400, 300), x tip
    // (500, 300), y tip (400, 200), z tip on the centre (behind it).
    struct row {
        int x, y, expected;
    };
    for (const row& r : {row{400, 300, 0}, row{500, 300, 1}, row{400, 200, 2}, row{480, 300, 1}, row{520, 300, 1},
                         row{521, 300, -1}, row{410, 300, 0}, row{450, 300, -1}, row{400, 179, -1}}) {
        m.selected_axis_ = 99;
        m.pick_axis(r.x, r.y, 0);
        EXPECT_EQ(m.selected_axis_, r.expected) << r.x << "," << r.y;
    }
}

TEST_F(manipulator_picking, rotation_rings_with_ties_to_the_lower_axis)
{
    struct row {
        int x, y, expected;
    };
    // (500, 300) lies on both the y and the z ring: the lower axis wins.
    // (415, 315) is about 15.2 pixels from the x ring (a vertical segment)
    // and the y ring (a horizontal one), 79 from the z ring (the circle).
    for (const row& r : {row{415, 315, 1}, row{400, 240, 1}, row{460, 300, 2}, row{500, 300, 2}, row{471, 371, 3},
                         row{650, 550, -1}, row{400, 300 + 121, -1}}) {
        m.pick_axis(r.x, r.y, 1);
        EXPECT_EQ(m.selected_axis_, r.expected) << r.x << "," << r.y;
    }
    EXPECT_NEAR(m.ring_distance(500, 300, 3), 0.0, 1e-9);
}

TEST_F(manipulator_picking, points_vertices_and_conversions)
{
    const std::vector<vec3> points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    struct row {
        int x, y, radius, expected;
    };
    for (const row& r : {row{409, 300, 10, 0}, row{410, 300, 10, -1}, row{495, 300, 10, 1}, row{505, 205, 10, 2},
                         row{600, 600, 10, -1}, row{600, 600, 100000, 1}}) {
        EXPECT_EQ(nearest_projected_point(r.x, r.y, r.radius, points, m.frame_modelview_, m.frame_projection_,
                                          m.viewport_),
                  r.expected)
            << r.x << "," << r.y;
    }
    EXPECT_EQ(nearest_projected_point(400, 300, 10, {}, m.frame_modelview_, m.frame_projection_, m.viewport_), -1);

    null_primitive p("");
    m.pick_vertex(&p, 400, 300); // no vertex information: nothing
    EXPECT_EQ(p.sel_vertex_index_, 0);
    for (const vec3& v : points)
        p.vertex_info_list_.push_back(vertex_info{v, {}});
    // No radius: the nearest vertex wherever the mouse is.
    m.pick_vertex(&p, 790, 10);
    EXPECT_EQ(p.sel_vertex_index_, 2);
    m.pick_vertex(nullptr, 0, 0);

    const vec2 s = m.project_to_screen(vec3{1, 1, 0});
    EXPECT_NEAR(s[0], 500.0, 1e-9);
    EXPECT_NEAR(s[1], 200.0, 1e-9);
    const vec3 local = m.screen_to_local(vec3{60, 0, 0});
    EXPECT_NEAR(local[0], 0.6, 1e-9);
    EXPECT_NEAR(local[1], 0.0, 1e-9);
    // Degenerate matrices leave the outputs untouched.
    vec3 out{7, 7, 7};
    EXPECT_FALSE(project_point(vec3{0, 0, 0}, m.frame_modelview_, kesa::math::matrix4::zero(), m.viewport_, out));
    EXPECT_FALSE(unproject_point(vec3{0, 0, 0}, m.frame_modelview_, m.frame_projection_, {0, 0, 0, 10}, out));
    EXPECT_EQ(out, (vec3{7, 7, 7}));
}

TEST(manipulator_frame, world_aligned_pivot_and_vertex_modes)
{
    object_manipulator m;
    EXPECT_EQ(m.compute_frame(nullptr, 0, false), affine3x4{});
    null_primitive p("");
    p.set_translation_abs(vec3{1, 2, 3}, false);
    p.set_scale_abs(vec3{2, 3, 4}, false);
    p.set_rotation_abs(vec3{0, 0, 90}, false);
    p.set_tco(vec3{0.5, 0, 0});
    struct row {
        int mode;
        bool world_aligned;
        bool identity_axes;
    };
    for (const row& r : {row{0, true, true}, row{2, true, false}, row{1, false, false}}) {
        const affine3x4 f = m.compute_frame(&p, r.mode, r.world_aligned);
        // The pivot in the world, whatever the axes.
        const vec3 pivot = p.to_world(vec3{0.5, 0, 0}, false);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(f(k, 3), pivot[k], 1e-9) << r.mode;
        if (r.identity_axes) {
            EXPECT_NEAR(f(0, 0), 1.0, 1e-12);
            EXPECT_NEAR(f(1, 1), 1.0, 1e-12);
        } else {
            // The primitive's rotation without its scale: x maps onto y.
            EXPECT_NEAR(f(1, 0), 1.0, 1e-9) << r.mode;
            EXPECT_NEAR(f(0, 1), -1.0, 1e-9) << r.mode;
        }
    }
    // Vertex mode: the selected vertex, else the pivot.
    p.vertex_info_list_ = {vertex_info{vec3{0, 0, 0}, {}}, vertex_info{vec3{1, 0, 0}, {}}};
    p.sel_vertex_index_ = 1;
    affine3x4 f = m.compute_frame(&p, 5, true);
    const vec3 at_vertex = p.to_world(vec3{1, 0, 0}, false);
    EXPECT_NEAR(f(0, 3), at_vertex[0], 1e-9);
    p.sel_vertex_index_ = 7;
    f = m.compute_frame(&p, 5, true);
    EXPECT_NEAR(f(0, 3), p.to_world(vec3{0.5, 0, 0}, false)[0], 1e-9);
}

} // namespace
