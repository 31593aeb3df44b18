// Depth sensors and their meshers drawn in the GL: the sensor's frustum
// points the other way from a camera's, its device draws its points in the
// sensor's frame, no device leaves only the frustum, and the mesher draws
// its own mesh as triangles or points.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include "kesa/io/depth_sensor_manager.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/scene_kinds.h"
#include "scene_render_support.h"

namespace sg = kesa::sg;
using kesa::test::rgba;
using kesa::test::scene_surface;
using sg::vec3;

namespace {

using depth_sensor_render = kesa::test::texture_fixture;

/// Looks down the y axis: -z of the scene is up in the image.
void top_view()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(90, 1, 0, 0);
}

struct lit_halves {
    int upper = 0;
    int lower = 0;
};

lit_halves count_halves(const scene_surface& surface)
{
    lit_halves h;
    const auto image = surface.pixels();
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if (image[static_cast<std::size_t>(y * surface.width() + x)][0] > 0)
                (y >= surface.height() / 2 ? h.upper : h.lower) += 1;
    return h;
}

/// Records how it was asked to draw and draws one point at its origin.
struct recording_device : kesa::io::depth_sensor_device {
    int draws = 0;
    double point_size = 0.0;
    double modelview[16] = {};
    void draw_points(double size) override
    {
        ++draws;
        point_size = size;
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    }
};

} // namespace

TEST_F(depth_sensor_render, the_sensor_frustum_looks_the_other_way_and_its_device_draws_in_its_frame)
{
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());
    sg::projector camera("Projector");
    camera.set_projector_type(sg::camera_type);
    sg::depth_sensor_primitive sensor("Projector");
    for (sg::projector* p : {&camera, static_cast<sg::projector*>(&sensor)}) {
        p->set_silhouette_opacity(1.0);
        p->set_translation_abs(vec3{0, 0, 0}, false);
        p->projection_color_ = {1, 1, 1, 1};
    }
    ASSERT_GT(std::abs(sensor.get_current_view_control()->get_forward()[2]), 0.9);
    const bool camera_looks_down_z = camera.get_current_view_control()->get_forward()[2] < 0;

    surface.clear();
    top_view();
    camera.render(nullptr);
    const lit_halves camera_lit = count_halves(surface);
    surface.clear();
    top_view();
    sensor.ps_id_ = 8; // no such device: the frustum alone
    sensor.render(nullptr);
    const lit_halves sensor_lit = count_halves(surface);
    ASSERT_GT(camera_lit.upper + camera_lit.lower, 0);
    EXPECT_EQ(camera_lit.upper > camera_lit.lower, camera_looks_down_z);
    EXPECT_EQ(sensor_lit.upper > sensor_lit.lower, !camera_looks_down_z);

    auto device = std::make_shared<recording_device>();
    kesa::io::depth_sensor_manager::get_instance().set_device(7, device);
    sensor.ps_id_ = 7;
    sensor.rps_ = 3.0;
    sensor.set_translation_abs(vec3{1, 2, 3}, false);
    const sg::affine3x4 world = sensor.get_world_matrix(true);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    sensor.render(nullptr);
    EXPECT_EQ(device->draws, 1);
    EXPECT_EQ(device->point_size, 3.0);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(device->modelview[c * 4 + r], world(r, c), 1e-9) << r << "," << c;
    double after[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(after[12], 0.0) << "the render pops what it pushed";
    kesa::io::depth_sensor_manager::get_instance().set_device(7, nullptr);
    EXPECT_FALSE(kesa::io::depth_sensor_manager::get_instance().get_device(7));
}

TEST_F(depth_sensor_render, the_mesher_draws_its_mesh_as_triangles_while_meshing_else_as_points)
{
    scene_surface surface(64, 64);
    ASSERT_TRUE(surface.complete());
    sg::depth_sensor_mesher mesher("mesher");
    ASSERT_TRUE(mesher.mesh_);
    const auto a = mesher.mesh_->add_vertex(vec3{10.5, 10.5, 0});
    const auto b = mesher.mesh_->add_vertex(vec3{50.5, 10.5, 0});
    const auto c = mesher.mesh_->add_vertex(vec3{10.5, 50.5, 0});
    mesher.mesh_->add_face({a, b, c});

    struct row {
        bool meshing;
        double opacity;
        int lit_at_least, lit_at_most;
    };
    // A filled triangle covers about 800 pixels; three points a few each.
    const row rows[] = {{true, 1.0, 600, 1000}, {false, 1.0, 3, 40}, {true, 0.0, 0, 0}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "meshing " << r.meshing << ", opacity " << r.opacity);
        mesher.mre_ = r.meshing;
        mesher.set_opacity(r.opacity, false);
        surface.clear();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, 64, 0, 64, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
        glPointSize(3.0f);
        mesher.render(nullptr);
        int lit = 0;
        for (const rgba& p : surface.pixels())
            lit += p[0] > 0 ? 1 : 0;
        EXPECT_GE(lit, r.lit_at_least);
        EXPECT_LE(lit, r.lit_at_most);
    }
}
