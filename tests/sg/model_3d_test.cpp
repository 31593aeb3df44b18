#include "kesa/sg/model_3d.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <algorithm>
#include <array>
#include <fstream>
#include <random>

#include "kesa/sg/import_model_file.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::affine3x4;
using kesa::sg::model_3d;
using kesa::sg::vec3;

void square(model_3d& m)
{
    m.add_vertex(vec3{0, 0, 0});
    m.add_vertex(vec3{1, 0, 0});
    m.add_vertex(vec3{1, 1, 0});
    m.add_vertex(vec3{0, 1, 0});
}

// Every half-edge's next and prev agree, faces cycle back, and every
// vertex's half-edge starts at that vertex.
void expect_consistent(const model_3d& m)
{
    for (std::int32_t h = 0; h < m.halfedge_count(); ++h) {
        ASSERT_GE(m.next(h), 0) << h;
        EXPECT_EQ(m.prev(m.next(h)), h);
        EXPECT_EQ(m.get_end_vertex(h), m.get_start_vertex(m.next(h))) << h;
    }
    for (std::int32_t v = 0; v < m.vertex_count(); ++v) {
        if (m.vertex_halfedge(v) >= 0) {
            EXPECT_EQ(m.get_start_vertex(m.vertex_halfedge(v)), v);
        }
    }
}

TEST(model_3d, two_triangles_share_an_edge)
{
    model_3d m;
    square(m);
    EXPECT_EQ(m.add_triangle(0, 1, 2), 0);
    EXPECT_EQ(m.add_triangle(0, 2, 3), 1);
    EXPECT_EQ(m.vertex_count(), 4);
    EXPECT_EQ(m.edge_count(), 5);
    EXPECT_EQ(m.halfedge_count(), 10);
    EXPECT_EQ(m.face_count(), 2);
    for (std::int32_t v = 0; v < 4; ++v)
        EXPECT_TRUE(m.is_boundary(m.vertex_halfedge(v))) << v;
    expect_consistent(m);
    const vec3 n = m.face_normal(1);
    EXPECT_EQ(n, (vec3{0, 0, 1}));
}

TEST(model_3d, closed_and_non_manifold_insertions)
{
    model_3d m;
    square(m);
    m.add_triangle(0, 1, 2);
    EXPECT_EQ(m.add_triangle(0, 1, 2), 1); // the side 0-1 has a face: copies
    EXPECT_EQ(m.vertex_count(), 6 + 1);    // 4 of the square + 3 copies
    EXPECT_EQ(m.positions()[6], (vec3{1, 1, 0}));
    expect_consistent(m);

    model_3d t; // a tetrahedron closes every vertex
    t.add_vertex(vec3{0, 0, 0});
    t.add_vertex(vec3{1, 0, 0});
    t.add_vertex(vec3{0, 1, 0});
    t.add_vertex(vec3{0, 0, 1});
    EXPECT_GE(t.add_triangle(0, 2, 1), 0);
    EXPECT_GE(t.add_triangle(0, 1, 3), 0);
    EXPECT_GE(t.add_triangle(1, 2, 3), 0);
    EXPECT_GE(t.add_triangle(2, 0, 3), 0);
    EXPECT_EQ(t.vertex_count(), 4);
    EXPECT_EQ(t.edge_count(), 6);
    for (std::int32_t h = 0; h < t.halfedge_count(); ++h)
        EXPECT_FALSE(t.is_boundary(h));
    expect_consistent(t);
}

TEST(model_3d, refused_faces_change_nothing)
{
    model_3d m;
    square(m);
    EXPECT_EQ(m.add_face({0, 1, 0}), -1);
    EXPECT_EQ(m.add_face({0, 1}), -1);
    EXPECT_EQ(m.add_face({0, 1, 9}), -1);
    EXPECT_EQ(m.new_edge(2, 2), -1);
    EXPECT_EQ(m.face_count(), 0);
    EXPECT_EQ(m.halfedge_count(), 0);
    EXPECT_EQ(m.vertex_count(), 4);
}

TEST(model_3d, bounds)
{
    model_3d empty;
    EXPECT_FALSE(empty.bbox_valid_);
    empty.update_bounds();
    EXPECT_EQ(empty.bbox_min_, (vec3{0, 0, 0}));
    EXPECT_EQ(empty.bbox_max_, (vec3{0, 0, 0}));
    EXPECT_EQ(empty.radius_, 1.0);

    model_3d m;
    square(m);
    m.add_vertex(vec3{0, 0, 2});
    m.tex_coords_ = {vec3{0.25, 0.5, 0}, vec3{0.75, 0.1, 0}};
    m.update_bounds();
    EXPECT_EQ(m.bbox_max_, (vec3{1, 1, 2}));
    EXPECT_EQ(m.center_, (vec3{0.5, 0.5, 1}));
    EXPECT_DOUBLE_EQ(m.radius_, std::sqrt(1.5));
    ASSERT_EQ(m.tex_bbox_.is_set(), 1);
    EXPECT_EQ(m.tex_bbox_.vertex(1), (kesa::quad2d::point{0.25, 0.5}));
    EXPECT_EQ(m.tex_bbox_.vertex(3), (kesa::quad2d::point{0.75, 0.1}));
}

TEST(model_3d, append_with_a_transform_matches_eigen)
{
    model_3d src;
    square(src);
    src.add_triangle(0, 1, 2);
    src.add_face({0, 2, 3});
    src.normals_ = {vec3{0, 0, 1}};
    for (std::int32_t h = 0; h < src.halfedge_count(); ++h)
        if (!src.is_boundary(h))
            src.normal_index(h) = 0;

    model_3d dst;
    dst.add_vertex(vec3{5, 5, 5});
    dst.normals_ = {vec3{1, 0, 0}};
    affine3x4 m;
    const Eigen::Affine3d e = Eigen::Translation3d(1, -2, 3) * Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()) *
                              Eigen::Scaling(2.0, 0.5, 1.5);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m(static_cast<std::size_t>(r), static_cast<std::size_t>(c)) = e.matrix()(r, c);
    dst.append(src, m);
    ASSERT_EQ(dst.vertex_count(), 5);
    EXPECT_EQ(dst.face_count(), 2);
    for (int i = 0; i < 4; ++i) {
        const vec3& q = src.positions()[static_cast<std::size_t>(i)];
        const Eigen::Vector3d expected = e * Eigen::Vector3d(q[0], q[1], q[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(dst.positions()[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(k)], expected[k],
                        1e-12);
    }
    ASSERT_EQ(dst.normals_.size(), 2u);
    for (std::int32_t f = 0; f < 2; ++f)
        for (std::int32_t h : dst.face_halfedges(f))
            EXPECT_EQ(dst.normal_index(h), 1);
    EXPECT_TRUE(dst.bbox_valid_);
}

TEST(model_3d, triangle_list_and_normal_lines)
{
    model_3d m;
    square(m);
    m.add_face({0, 1, 2, 3});
    m.normals_ = {vec3{0, 1, 0}};
    const auto corners = m.face_halfedges(0);
    ASSERT_EQ(corners.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) // one corner without a normal
        m.normal_index(corners[i]) = 0;
    std::vector<kesa::gl::gl_vertex_t2f_n3f_v3f> tris;
    m.build_triangle_vertices(tris);
    ASSERT_EQ(tris.size(), 6u); // a quad fans into two triangles
    for (const auto& v : tris) {
        EXPECT_EQ(v.n[2], 1.0f); // the face falls back to (0, 0, 1)
        EXPECT_EQ(v.n[1], 0.0f);
    }
    EXPECT_EQ(tris[4].v[0], 1.0f); // (0, 2, 3): corner 2 is (1, 1)
    std::vector<float> lines;
    m.build_normal_lines(lines, -10.0);
    ASSERT_EQ(lines.size(), 3u * 6u); // three corners with a normal
    EXPECT_EQ(lines[4], 2.0f);        // moved by |-10 / 5| along y
}

TEST(model_3d, texture_coordinates_and_cotangent_weights)
{
    model_3d m;
    square(m);
    m.add_triangle(0, 1, 2);
    m.add_triangle(0, 2, 3);
    m.generate_texture_coordinates(1);
    EXPECT_EQ(m.tex_coords_.size(), 6u);
    for (std::int32_t f = 0; f < 2; ++f)
        for (std::int32_t h : m.face_halfedges(f)) {
            const vec3& p = m.positions()[static_cast<std::size_t>(m.get_start_vertex(h))];
            const vec3& t = m.tex_coords_[static_cast<std::size_t>(m.tex_coord_index(h))];
            EXPECT_EQ(t[0], p[0]);
            EXPECT_EQ(t[1], p[1]);
        }
    m.generate_texture_coordinates(0);
    EXPECT_TRUE(m.tex_coords_.empty());

    auto w = m.add_cotangent_weights();
    // The diagonal 0-2 sees a right angle from both sides: cot 90 = 0; the
    // outer sides see 45 degrees from one side: 0.5.
    for (std::int32_t e = 0; e < m.edge_count(); ++e) {
        const std::int32_t a = m.get_start_vertex(2 * e), b = m.get_end_vertex(2 * e);
        const bool diagonal = (a == 0 && b == 2) || (a == 2 && b == 0);
        EXPECT_NEAR(w[static_cast<std::size_t>(e)], diagonal ? 0.0 : 0.5, 1e-12) << a << "-" << b;
    }
    w.release();
}

TEST(model_3d, named_properties_and_handles)
{
    model_3d m;
    square(m);
    auto& a = m.vertices_.get_or_add_property<double>("weight", 2.0);
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(&m.vertices_.get_or_add_property<double>("weight", 0.0), &a);
    // Same name, other type: a new array.
    auto& b = m.vertices_.get_or_add_property<float>("weight", 1.0f);
    EXPECT_NE(static_cast<void*>(&b), static_cast<void*>(&a));
    m.add_vertex(vec3{2, 2, 2});
    EXPECT_EQ(b.size(), 5u);
    const auto copies = m.duplicate_vertices({1});
    EXPECT_EQ(m.positions()[static_cast<std::size_t>(copies[0])], (vec3{1, 0, 0}));
    EXPECT_EQ(m.vertex_halfedge(copies[0]), -1);
}

} // namespace

namespace {

// Twice the signed area of a triangle face seen from +Z.
double area_z(const model_3d& m, std::int32_t f)
{
    const auto h = m.face_halfedges(f);
    const auto& p = m.positions();
    const vec3 a = p[static_cast<std::size_t>(m.get_start_vertex(h[0]))];
    const vec3 b = p[static_cast<std::size_t>(m.get_start_vertex(h[1]))];
    const vec3 c = p[static_cast<std::size_t>(m.get_start_vertex(h[2]))];
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

std::int32_t polygon(model_3d& m, const std::vector<std::array<double, 2>>& corners)
{
    std::vector<std::int32_t> v;
    for (const auto& c : corners) {
        v.push_back(m.add_vertex(vec3{c[0], c[1], 0}));
        m.normals_.push_back(vec3{0, 0, 1});
    }
    const std::int32_t f = m.add_face(v);
    for (std::int32_t h : m.face_halfedges(f))
        m.normal_index(h) = m.tex_coord_index(h) = m.get_start_vertex(h);
    return f;
}

TEST(model_3d, concave_faces_become_triangles)
{
    model_3d m;
    const std::int32_t hexagon = polygon(m, {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    m.triangulate_concave_face(hexagon);
    ASSERT_EQ(m.face_count(), 4);
    expect_consistent(m);
    double total = 0;
    for (std::int32_t f = 0; f < 4; ++f) {
        ASSERT_EQ(m.face_corner_count(f), 3) << f;
        // Corners 1, 3 and 5 are in line, so the last triangle is flat.
        EXPECT_GE(area_z(m, f), 0.0) << f;
        total += area_z(m, f);
        // No triangle reaches into the notch of the L.
        const auto h = m.face_halfedges(f);
        int notch_side = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const vec3 a = m.positions()[static_cast<std::size_t>(m.get_start_vertex(h[k]))];
            const vec3 b = m.positions()[static_cast<std::size_t>(m.get_end_vertex(h[k]))];
            notch_side += (b[0] - a[0]) * (1.5 - a[1]) - (b[1] - a[1]) * (1.5 - a[0]) > 0 ? 1 : 0;
        }
        EXPECT_LT(notch_side, 3) << f;
        // The new corners carry the indices of the corners at their vertex.
        for (std::int32_t c : h) {
            EXPECT_EQ(m.normal_index(c), m.get_start_vertex(c));
            EXPECT_EQ(m.tex_coord_index(c), m.get_start_vertex(c));
        }
    }
    EXPECT_DOUBLE_EQ(total, 6.0); // twice the L's area

    // A convex kite passed directly is cut along the diagonal of the
    // better-shaped ear: the one joining (0, 0) and (4, 0).
    model_3d kite;
    kite.triangulate_concave_face(polygon(kite, {{0, 0}, {2, -1}, {4, 0}, {2, 3}}));
    ASSERT_EQ(kite.face_count(), 2);
    for (std::int32_t f = 0; f < 2; ++f) {
        std::vector<std::int32_t> v;
        for (std::int32_t h : kite.face_halfedges(f))
            v.push_back(kite.get_start_vertex(h));
        EXPECT_NE(std::count(v.begin(), v.end(), 1) + std::count(v.begin(), v.end(), 3), 2) << f;
    }

    // Out of range: nothing happens.
    EXPECT_EQ(kite.face_corner_count(7), 0);
    EXPECT_EQ(kite.find_best_ear(-1, vec3{0, 0, 1}), -1);
    kite.triangulate_concave_face(7);
    EXPECT_EQ(kite.face_count(), 2);
}

TEST(model_3d, import_splits_only_concave_polygons)
{
    const std::string dir = kesa::test::make_temp_subdir("concave_import");
    std::ofstream(dir + "/shapes.obj") << "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\n"
                                          "v 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\n"
                                          "f 1 2 3 4 5 6\nf 7 8 9 10\n";
    model_3d m;
    ASSERT_TRUE(kesa::sg::import_model_file(dir + "/shapes.obj", m));
    ASSERT_EQ(m.face_count(), 5);
    EXPECT_EQ(m.face_corner_count(1), 4); // the convex square stays whole
    EXPECT_EQ(m.face_corner_count(0), 3);
    expect_consistent(m);
}

} // namespace
