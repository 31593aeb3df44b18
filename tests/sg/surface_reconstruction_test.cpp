// Surfaces rebuilt from points sampled on a sphere and on a cube: the
// vertices stay on the surface, normals and triangles face outwards and
// nearly every edge has a face on each side; and "Compute Triangulation" on
// selected objects of a scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <numbers>
#include <random>

#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/surface_reconstruction.h"

namespace {

using namespace kesa::sg;

std::vector<vec3> sphere_points(std::size_t count, double radius)
{
    std::vector<vec3> out;
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (std::size_t i = 0; i < count; ++i) {
        const double y = 1.0 - 2.0 * (static_cast<double>(i) + 0.5) / static_cast<double>(count);
        const double r = std::sqrt(1.0 - y * y), phi = golden * static_cast<double>(i);
        out.push_back(vec3{radius * r * std::cos(phi), radius * y, radius * r * std::sin(phi)});
    }
    return out;
}

// Points spread at random over the sides of the cube [-1, 1]^3 (a regular
// grid would put four points on every circle and leave the Delaunay
// triangulations free to disagree).
std::vector<vec3> cube_points(std::size_t count)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    std::vector<vec3> out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t axis = i % 3;
        vec3 p{coordinate(random), coordinate(random), coordinate(random)};
        p[axis] = (i / 3) % 2 == 0 ? -1.0 : 1.0;
        out.push_back(p);
    }
    return out;
}

struct surface_report {
    double two_face_edge_share = 0.0;
    std::size_t triangles = 0;
};

surface_report check_surface(const std::vector<vec3>& points, const std::vector<vec3>& normals,
                             const std::vector<std::array<std::int32_t, 3>>& triangles,
                             double (*distance)(const vec3&), double tolerance)
{
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_LT(std::abs(distance(points[i])), tolerance) << "vertex " << i;
        const vec3& p = points[i];
        const vec3& n = normals[i];
        EXPECT_GT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 0.0) << "normal " << i << " faces inwards";
    }
    std::map<std::pair<std::int32_t, std::int32_t>, int> edges;
    std::size_t inward = 0;
    for (const auto& t : triangles) {
        const vec3 &a = points[static_cast<std::size_t>(t[0])], &b = points[static_cast<std::size_t>(t[1])],
                   &c = points[static_cast<std::size_t>(t[2])];
        const vec3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const vec3 f{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        if (f[0] * (a[0] + b[0] + c[0]) + f[1] * (a[1] + b[1] + c[1]) + f[2] * (a[2] + b[2] + c[2]) <= 0.0)
            ++inward;
        for (int k = 0; k < 3; ++k) {
            const std::int32_t x = t[static_cast<std::size_t>(k)], y = t[static_cast<std::size_t>((k + 1) % 3)];
            ++edges[{std::min(x, y), std::max(x, y)}];
        }
    }
    EXPECT_EQ(inward, 0u);
    std::size_t two = 0;
    for (const auto& [edge, count] : edges)
        two += count == 2 ? 1 : 0;
    surface_report r;
    r.triangles = triangles.size();
    r.two_face_edge_share = edges.empty() ? 0.0 : static_cast<double>(two) / static_cast<double>(edges.size());
    return r;
}

double sphere_distance(const vec3& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 1.0; }

double cube_distance(const vec3& p)
{
    return std::max({std::abs(p[0]), std::abs(p[1]), std::abs(p[2])}) - 1.0;
}

TEST(co3ne, sphere_and_cube_become_closed_outward_surfaces)
{
    struct shape {
        const char* name;
        std::vector<vec3> points;
        double (*distance)(const vec3&);
        int smoothing_steps;
        double radius;
        double tolerance;
        double min_share;
    };
    const shape shapes[] = {
        {"sphere", sphere_points(2000, 1.0), sphere_distance, 1, 0.3, 0.02, 0.95},
        // Smoothing would round the cube's edges: its points are kept as they
        // are. Its edges and corners, where the tangent planes fold, leave most
        // of its open edges.
        {"cube", cube_points(3000), cube_distance, 0, 0.3, 1e-12, 0.85},
    };
    for (const shape& s : shapes) {
        SCOPED_TRACE(s.name);
        std::vector<vec3> points = s.points;
        kesa::sg::co3ne::smooth(points, 20, s.smoothing_steps);
        const auto normals = kesa::sg::co3ne::estimate_normals(points, 20, true);
        const auto triangles = kesa::sg::co3ne::reconstruct(points, normals, 20, s.radius);
        const surface_report r = check_surface(points, normals, triangles, s.distance, s.tolerance);
        std::cout << s.name << ": " << points.size() << " points, " << r.triangles << " triangles, "
                  << r.two_face_edge_share * 100.0 << " % of the edges with two faces" << std::endl;
        EXPECT_GT(r.two_face_edge_share, s.min_share);
    }
}

TEST(co3ne, reorientation_agrees_where_the_first_estimate_does_not_care)
{
    const auto points = sphere_points(500, 2.0);
    const auto raw = kesa::sg::co3ne::estimate_normals(points, 12, false);
    const auto oriented = kesa::sg::co3ne::estimate_normals(points, 12, true);
    ASSERT_EQ(raw.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The same lines, only the sign chosen.
        const double d = raw[i][0] * oriented[i][0] + raw[i][1] * oriented[i][1] + raw[i][2] * oriented[i][2];
        EXPECT_NEAR(std::abs(d), 1.0, 1e-9);
    }
    EXPECT_TRUE(kesa::sg::co3ne::estimate_normals({}, 12, true).empty());
    EXPECT_TRUE(kesa::sg::co3ne::reconstruct({vec3{0, 0, 0}}, {vec3{0, 0, 1}}, 12, 1.0).empty());
}

void expect_colour(const vec3& a, const vec3& b)
{
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(a[k], b[k]);
}

class compute_triangulation : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const auto& name : names)
            model_library::instance().remove_model(name);
    }
    primitive* add_object(const std::string& name, const std::vector<vec3>& points)
    {
        auto mesh = model_library::instance().find_model(name);
        if (!mesh) {
            mesh = std::make_shared<model_3d>();
            mesh->name_ = mesh->display_name_ = name;
            for (const vec3& p : points)
                mesh->add_vertex(p);
            mesh->update_bounds();
            model_library::instance().add_model(mesh);
            names.push_back(name);
        }
        return sg.add_primitive(name, nullptr);
    }
    scene_graph sg;
    std::vector<std::string> names;
};

TEST_F(compute_triangulation, rebuilds_selected_meshes_inside_the_box)
{
    // Two spheres in one cloud; the box holds only the one at x = 5.
    std::vector<vec3> cloud = sphere_points(800, 1.0);
    for (vec3 p : sphere_points(800, 1.0)) {
        p[0] += 5.0;
        cloud.push_back(p);
    }
    primitive* cloud_object = add_object("two_spheres.xyz", cloud);
    {
        // Coloured by sphere, as the XYZ reader colours clouds.
        const auto m = cloud_object->get_model();
        m->vertex_colors_ = m->vertices_.add_property(vec3{0.0, 0.0, 0.0});
        for (std::size_t i = 0; i < cloud.size(); ++i)
            m->vertex_colors_[i] = vec3{cloud[i][0] > 2.5 ? 200.0 : 10.0, 0.0, double(i % 7)};
    }
    primitive* twin = add_object("two_spheres.xyz", {});
    primitive* box = add_object("box.obj", {vec3{3.5, -2, -2}, vec3{6.5, 2, 2}});
    for (primitive* p : sg.root().get_descendants())
        p->set_selected(p == cloud_object || p == box);

    mesh_tools tools(sg);
    tools.bounding_box_id_ = box->get_id();
    tools.uv_map_type_ = 3;
    std::vector<std::string> changed;
    tools.change_callbacks_.push_back([&](model_3d& m) { changed.push_back(m.name_); });
    reconstruct_selected_meshes(tools, 1, 0.5, 20);

    // Only objects count: the box object is one, and it is rebuilt from its two corners.
    EXPECT_EQ(changed, (std::vector<std::string>{"two_spheres.xyz", "box.obj"}));
    const auto mesh = twin->get_model(); // the unselected twin shares the mesh
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertex_count(), 800);
    for (std::size_t i = 0; i < 800; ++i) {
        EXPECT_GT(mesh->positions()[i][0], 3.5);
        expect_colour(mesh->vertex_colors_[i], vec3{200.0, 0.0, double((i + 800) % 7)});
    }
    ASSERT_EQ(mesh->normals_.size(), static_cast<std::size_t>(mesh->vertex_count()));
    ASSERT_GT(mesh->face_count(), 1000);
    for (std::int32_t f = 0; f < mesh->face_count(); ++f)
        for (std::int32_t h : mesh->face_halfedges(f)) {
            EXPECT_EQ(mesh->normal_index(h), mesh->get_start_vertex(h));
            // The projection gives every corner its own coordinate.
            EXPECT_GE(mesh->tex_coord_index(h), 0);
        }
    EXPECT_TRUE(mesh->bbox_valid_);

    // No box: every vertex of a fresh cloud takes part.
    auto fresh = model_library::instance().find_model("box.obj");
    fresh->clear();
    for (const vec3& p : sphere_points(300, 1.0))
        fresh->add_vertex(p);
    for (primitive* p : sg.root().get_descendants())
        p->set_selected(p == box);
    tools.bounding_box_id_ = -1;
    reconstruct_selected_meshes(tools, 0, 1.0, 20);
    EXPECT_EQ(fresh->vertex_count(), 300);
    EXPECT_GT(fresh->face_count(), 400);
}

} // namespace
