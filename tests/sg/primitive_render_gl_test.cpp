// Primitive render operations read back from the GL: the ground grid's
// lines, an object drawn see-through with its depth pre-pass, the opacity
// override, point clouds in each layout, the soft-silhouette band and the
// depth pre-pass that leaves colour alone.
#include <GL/glew.h>

#include <cmath>
#include <memory>

#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/render/soft_silhouette.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/sg_renderer.h"
#include "scene_render_support.h"

namespace sg = kesa::sg;
using kesa::test::rgba;
using kesa::test::scene_surface;
using sg::vec3;

namespace {

using primitive_render = kesa::test::texture_fixture;

void ortho(double l, double r, double b, double t)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(l, r, b, t, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

/// Runs of pixels darker than `level` along a row (or a column).
std::vector<int> dark_runs(const std::vector<rgba>& image, int width, int height, int fixed, bool along_row,
                           int level)
{
    std::vector<int> runs;
    int run = 0;
    const int n = along_row ? width : height;
    for (int i = 0; i < n; ++i) {
        const rgba& p = along_row ? image[static_cast<std::size_t>(fixed * width + i)]
                                  : image[static_cast<std::size_t>(i * width + fixed)];
        if (p[0] < level) {
            ++run;
        } else if (run) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run)
        runs.push_back(run);
    return runs;
}

/// A mesh of two unit squares, the far one (z = -1) first, then z = 0.
std::shared_ptr<sg::model_3d> two_layers(const std::string& name)
{
    auto m = std::make_shared<sg::model_3d>();
    m->name_ = name;
    for (double z : {-1.0, 0.0}) {
        const auto a = m->add_vertex(vec3{-0.5, -0.5, z});
        const auto b = m->add_vertex(vec3{0.5, -0.5, z});
        const auto c = m->add_vertex(vec3{0.5, 0.5, z});
        const auto d = m->add_vertex(vec3{-0.5, 0.5, z});
        m->add_face({a, b, c, d});
    }
    return m;
}

} // namespace

TEST_F(primitive_render, the_ground_grid_has_41_lines_each_way_and_two_thick_axes)
{
    scene_surface surface(168, 168);
    ASSERT_TRUE(surface.complete());
    surface.clear(1, 1, 1, 1);
    // Seen from above, 4 pixels per unit, every grid line through the middle
    // of a pixel row or column.
    ortho(-21.125, 20.875, -21.125, 20.875);
    glRotated(90, 1, 0, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    sg::sg_renderer::draw_ground_grid(1.0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "states restored";
    const auto image = surface.pixels();
    for (bool along_row : {true, false}) {
        // Between two grid lines, away from the axes.
        const auto runs = dark_runs(image, 168, 168, 85 + 2, along_row, 128);
        ASSERT_EQ(runs.size(), 41u) << along_row;
        int thick = 0;
        for (int r : runs)
            thick += r >= 3;
        EXPECT_EQ(thick, 1) << "one axis crosses the row";
    }
}

TEST_F(primitive_render, a_see_through_object_shows_only_its_nearest_surface_and_the_record_overrides_opacity)
{
    auto mesh = two_layers("render test two layers");
    sg::model_library::instance().add_model(mesh);
    sg::object o("render test two layers");
    o.set_translation_abs(vec3{32, 32, 0}, false);
    o.set_scale_abs(vec3{40, 40, 1}, false);

    scene_surface surface(64, 64);
    struct row {
        double own, record;
        int red; // both layers blended would give 191 at 0.5
    };
    const row rows[] = {{0.5, -1.0, 128}, {1.0, 0.25, 64}, {1.0, -1.0, 255}, {0.25, 1.0, 255}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.own << " " << r.record);
        surface.clear();
        ortho(0, 64, 0, 64);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        o.set_opacity(r.own, false);
        sg::render_params params;
        params.colour = {1.0, 0.0, 0.0, 1.0};
        params.opacity = r.record;
        params.use_display_lists = false;
        o.render(&params);
        GLint func = 0;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        EXPECT_EQ(func, GL_LESS) << "depth function restored";
        const auto image = surface.pixels();
        EXPECT_NEAR(image[32 * 64 + 32][0], r.red, 2);
        EXPECT_EQ(image[2 * 64 + 2][0], 0) << "outside the object";
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }
}

TEST_F(primitive_render, the_depth_prepass_fills_depth_of_visible_objects_only_and_writes_no_colour)
{
    auto mesh = two_layers("render test prepass");
    sg::model_library::instance().add_model(mesh);
    sg::object shown("render test prepass");
    shown.set_translation_abs(vec3{16, 32, 0}, false);
    shown.set_scale_abs(vec3{20, 20, 1}, false);
    sg::object hidden("render test prepass");
    hidden.set_translation_abs(vec3{48, 32, 0}, false);
    hidden.set_scale_abs(vec3{20, 20, 1}, false);
    hidden.set_opacity(0.0, false);
    sg::null_primitive null("Null");
    null.set_translation_abs(vec3{32, 10, 0}, false);

    scene_surface surface(64, 64);
    surface.clear();
    ortho(0, 64, 0, 64);
    sg::sg_renderer renderer;
    const std::array<double, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    renderer.render_depth_prepass({&shown, &hidden, &null}, false, identity, identity);
    float depth[3] = {};
    glReadPixels(16, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[0]);
    glReadPixels(48, 32, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[1]);
    glReadPixels(32, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[2]);
    EXPECT_NEAR(depth[0], 0.5, 1e-3) << "the near layer at z = 0";
    EXPECT_EQ(depth[1], 1.0f);
    EXPECT_EQ(depth[2], 1.0f);
    for (const rgba& p : surface.pixels())
        ASSERT_EQ(p, (rgba{0, 0, 0, 0}));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
    glDisable(GL_DEPTH_TEST);
}

TEST_F(primitive_render, point_clouds_draw_in_each_layout_with_their_colours)
{
    scene_surface surface(64, 64);
    struct row {
        bool colours;
        int tex_coords; // per-vertex count; used only when it equals the vertex count
        int layout;
    };
    const row rows[] = {{true, 0, 1}, {false, 0, 0}, {true, 3, 3}, {false, 3, 2}, {true, 2, 1}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.colours << " " << r.tex_coords);
        sg::model_3d m;
        m.add_vertex(vec3{10.5, 10.5, 0});
        m.add_vertex(vec3{30.5, 40.5, 0});
        m.add_vertex(vec3{50.5, 20.5, 0});
        if (r.colours) {
            m.vertex_colors_ = m.vertices_.add_property<vec3>(vec3{0, 0, 0});
            (*m.vertex_colors_.array)[0] = vec3{255, 0, 0};
            (*m.vertex_colors_.array)[1] = vec3{0, 255, 0};
            (*m.vertex_colors_.array)[2] = vec3{0, 0, 255};
        }
        for (int i = 0; i < r.tex_coords; ++i)
            m.tex_coords_.push_back(vec3{0.5, 0.5, 0});
        EXPECT_EQ(m.point_layout(), r.layout);
        surface.clear();
        ortho(0, 64, 0, 64);
        glColor4f(1, 1, 1, 1);
        glPointSize(3.0f);
        m.render_points();
        glDisable(GL_POINT_SMOOTH);
        const auto image = surface.pixels();
        const rgba expected[3] = {r.colours ? rgba{255, 0, 0, 255} : rgba{255, 255, 255, 255},
                                  r.colours ? rgba{0, 255, 0, 255} : rgba{255, 255, 255, 255},
                                  r.colours ? rgba{0, 0, 255, 255} : rgba{255, 255, 255, 255}};
        const int at[3][2] = {{10, 10}, {30, 40}, {50, 20}};
        for (int i = 0; i < 3; ++i) {
            const rgba& p = image[static_cast<std::size_t>(at[i][1] * 64 + at[i][0])];
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(p[c], expected[i][c], 2) << i;
        }
        EXPECT_EQ(image[32 * 64 + 5], (rgba{0, 0, 0, 0}));
    }
}

TEST_F(primitive_render, the_soft_silhouette_band_fades_over_its_widths_on_both_sides_of_an_edge)
{
    sg::soft_silhouette_data data;
    ASSERT_TRUE(sg::soft_silhouette_program::ensure(data));
    EXPECT_TRUE(sg::soft_silhouette_program::ensure(data));
    // One triangle facing the camera at z = -5; the normals of the bottom
    // edge's vertices point down in the plane, so that edge's bands are
    // exactly the widths across.
    data.vertices = {-1, -1, -5, 0, -1, 0, 1, -1, -5, 0, -1, 0, 0, 1, -5, 0, 1, 0};
    data.indices = {0, 0, 1, 1, 2, 2};
    // 64 pixels over -2..2: 16 pixels per unit; the edge lies at row 16.
    const double model_view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double projection[16] = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, -0.02, 0, 0, 0, 0, 1};

    scene_surface surface(64, 64);
    struct row {
        float interior, exterior, opacity;
    };
    for (const row& r : {row{0.25f, 0.5f, 1.0f}, row{0.5f, 0.25f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << r.interior << " " << r.exterior << " " << r.opacity);
        surface.clear(1, 1, 1, 1);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        sg::draw_soft_silhouette(data, model_view, projection, r.interior, r.exterior, r.opacity);
        glDisable(GL_BLEND);
        const auto image = surface.pixels();
        // Alpha along column 32, from the pixel's grey (white background).
        auto alpha = [&](int y) { return 1.0 - image[static_cast<std::size_t>(y * 64 + 32)][0] / 255.0; };
        // Rows 15 and 16 straddle the edge at y = 16: nearly full alpha.
        EXPECT_NEAR(alpha(16), r.opacity * (1.0 - 0.5 / 16 / r.interior), 0.02);
        EXPECT_NEAR(alpha(15), r.opacity * (1.0 - 0.5 / 16 / r.exterior), 0.02);
        // Linear fades: inside (rows above) over interior x 16 pixels,
        // outside (rows below) over exterior x 16 pixels.
        for (int k = 0; k < 12; ++k) {
            const double in = std::max(0.0, 1.0 - (k + 0.5) / 16.0 / r.interior) * r.opacity;
            const double out = std::max(0.0, 1.0 - (k + 0.5) / 16.0 / r.exterior) * r.opacity;
            EXPECT_NEAR(alpha(16 + k), in, 0.02) << "inside " << k;
            EXPECT_NEAR(alpha(15 - k), out, 0.02) << "outside " << k;
        }
    }
}
