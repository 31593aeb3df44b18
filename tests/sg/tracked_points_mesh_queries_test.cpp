// Tracked points and vertex weights, and the mesh queries of a primitive:
// texture-transfer window, texture box and sampled geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"

namespace {

using namespace kesa::sg;

struct library_mesh {
    explicit library_mesh(std::shared_ptr<model_3d> m) : name(m->name_) { model_library::instance().add_model(m); }
    ~library_mesh() { model_library::instance().remove_model(name); }
    std::string name;
};

// A row of vertices on the x axis at the given positions, with one
// triangle so that the mesh has a face.
std::shared_ptr<model_3d> row_mesh(const std::string& name, const std::vector<double>& xs)
{
    auto m = std::make_shared<model_3d>();
    for (double x : xs)
        m->add_vertex(vec3{x, 0, 0});
    const std::int32_t top = m->add_vertex(vec3{0, 10, 0});
    m->add_triangle(0, 1, top);
    m->name_ = m->display_name_ = name;
    m->update_bounds();
    return m;
}

TEST(tracked_points, toggle_adds_removes_and_selects)
{
    object o("none");
    o.toggle_tracked_point(vec3{1, 0, 0}, false);
    ASSERT_EQ(o.ps_items_.size(), 1u);
    EXPECT_EQ(o.ps_items_[0].id, -1);
    EXPECT_EQ(o.selected_ps_item_, 0);
    o.toggle_tracked_point(vec3{2, 0, 0}, false);
    EXPECT_EQ(o.selected_ps_item_, 1);
    // Within 0.01: the same point.
    o.toggle_tracked_point(vec3{1.005, 0, 0}, true);
    EXPECT_EQ(o.selected_ps_item_, 0);
    EXPECT_EQ(o.ps_items_.size(), 2u);
    o.toggle_tracked_point(vec3{5, 0, 0}, true);
    EXPECT_EQ(o.selected_ps_item_, -1);
    EXPECT_EQ(o.get_selected_ps_item(), nullptr);
    // Removing the last item keeps its index, now out of range.
    o.toggle_tracked_point(vec3{2.001, 0, 0}, false);
    EXPECT_EQ(o.ps_items_.size(), 1u);
    EXPECT_EQ(o.selected_ps_item_, 1);
    EXPECT_EQ(o.get_selected_ps_item(), nullptr);
    o.toggle_tracked_point(vec3{2, 0, 0}, false);
    ASSERT_NE(o.get_selected_ps_item(), nullptr);
    EXPECT_EQ(o.get_selected_ps_item()->position, (vec3{2, 0, 0}));
}

TEST(tracked_points, world_positions_skip_invisible_descendants)
{
    auto parent = std::make_shared<null_primitive>("");
    auto visible = std::make_shared<null_primitive>("");
    auto hidden = std::make_shared<null_primitive>("");
    parent->add_child(visible);
    parent->add_child(hidden);
    parent->set_translation_abs(vec3{10, 0, 0}, false);
    parent->toggle_tracked_point(vec3{1, 0, 0}, false);
    visible->toggle_tracked_point(vec3{0, 1, 0}, false);
    hidden->toggle_tracked_point(vec3{0, 0, 1}, false);
    hidden->set_opacity(0.0, false);
    const auto all = parent->get_world_ps_positions(true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], (vec3{11, 0, 0}));
    EXPECT_EQ(all[1], (vec3{10, 1, 0}));
    EXPECT_EQ(parent->get_world_ps_positions(false).size(), 1u);
}

TEST(vertex_weights, moves_follow_the_gaussian_within_the_radius)
{
    // Vertices at 0, 0.1, 0.5 and 2 on x.
    auto m = row_mesh("weights_row", {0.0, 0.1, 0.5, 2.0});
    library_mesh held(m);
    struct row {
        double sigma, radius;
        double expected_shift[4]; ///< of a move of vertex 0 by (0, 0, 1)
    };
    const double g01 = std::exp(-0.01 / (2 * 0.04));
    const double g05 = std::exp(-0.25 / (2 * 0.04));
    for (const row& r : {row{0.2, 1.0, {1.0, g01, g05, 0.0}},
                         // A weight exactly at the radius still moves.
                         row{0.2, 0.5, {1.0, g01, g05, 0.0}},
                         row{0.2, 0.3, {1.0, g01, 0.0, 0.0}},
                         // Sigma 0: only what lies at distance 0 moves, and
                         // nothing becomes NaN.
                         row{0.0, 1.0, {1.0, 0.0, 0.0, 0.0}}}) {
        SCOPED_TRACE(r.sigma);
        SCOPED_TRACE(r.radius);
        object o(m->name_);
        o.v_sigma_ = r.sigma;
        o.v_radius_ = r.radius;
        o.sel_vertex_index_ = 0;
        o.rebuild_vertex_info();
        ASSERT_EQ(o.vertex_info_list_.size(), 5u);
        EXPECT_FALSE(o.vertex_info_valid_);
        for (const auto& info : o.vertex_info_list_)
            ASSERT_EQ(info.wl.size(), 1u);
        o.move_vertex(0, vec3{0, 0, 1});
        EXPECT_TRUE(o.vertex_info_valid_);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(std::isfinite(o.vertex_info_list_[i].pos[2]));
            EXPECT_NEAR(o.vertex_info_list_[i].pos[2], r.expected_shift[i], 1e-12) << i;
        }
    }
}

TEST(vertex_weights, tracked_points_add_their_shares_and_none_moves_nothing)
{
    auto m = row_mesh("weights_tracked", {0.0, 1.0});
    library_mesh held(m);
    object o(m->name_);
    o.v_sigma_ = 1.0;
    o.v_radius_ = 10.0;
    o.set_v_tracking(true);
    ASSERT_EQ(o.vertex_info_list_.size(), 3u);
    for (const auto& info : o.vertex_info_list_)
        EXPECT_TRUE(info.wl.empty());
    o.move_vertex(0, vec3{0, 0, 1});
    EXPECT_EQ(o.vertex_info_list_[0].pos[2], 0.0);
    // Two tracked points, both within the radius of vertex 1.
    o.ps_items_ = {ps_item{7, vec3{1, 0, 0}}, ps_item{8, vec3{0, 0, 0}}};
    o.rebuild_vertex_info();
    const auto& wl = o.vertex_info_list_[1].wl;
    ASSERT_EQ(wl.size(), 2u);
    EXPECT_EQ(wl[0].ti, 7); // sorted by distance
    EXPECT_DOUBLE_EQ(wl[0].w, 0.0);
    EXPECT_DOUBLE_EQ(wl[1].w, 1.0);
    o.move_vertex(0, vec3{0, 0, 1});
    EXPECT_NEAR(o.vertex_info_list_[1].pos[2], 1.0 + std::exp(-0.5), 1e-12);
    // A mesh whose vertex count changed is left undeformed.
    o.vertex_info_list_.pop_back();
    const vec3 before = o.vertex_info_list_[1].pos;
    o.move_vertex(0, vec3{0, 0, 5});
    EXPECT_EQ(o.vertex_info_list_[1].pos, before);
}

TEST(mesh_queries, transfer_window_texture_box_and_geometry)
{
    auto m = std::make_shared<model_3d>();
    m->name_ = m->display_name_ = "queries_quad";
    // A 4 x 2 rectangle whose texture coordinates span (0.2, 0.1)-(0.6, 0.3).
    const vec3 corners[4] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 0}};
    const vec3 uv[4] = {{0.2, 0.1, 0}, {0.6, 0.1, 0}, {0.6, 0.3, 0}, {0.2, 0.3, 0}};
    for (const vec3& c : corners)
        m->add_vertex(c);
    const std::int32_t f = m->add_face({0, 1, 2, 3});
    ASSERT_GE(f, 0);
    for (std::int32_t h : m->face_halfedges(f)) {
        m->tex_coords_.push_back(uv[m->get_start_vertex(h)]);
        m->tex_coord_index(h) = static_cast<std::int32_t>(m->tex_coords_.size()) - 1;
    }
    m->update_bounds();
    library_mesh held(m);
    object o(m->name_);
    // The mesh's own list, three values an entry, as the editor draws it.
    const std::vector<vec3>* coordinates = o.get_texture_coordinates();
    ASSERT_NE(coordinates, nullptr);
    EXPECT_EQ(coordinates, &m->tex_coords_);
    ASSERT_EQ(coordinates->size(), 4u);
    EXPECT_EQ((*coordinates)[1], (uv[m->get_start_vertex(m->face_halfedges(f)[1])]));
    // Default window: the texture-coordinate box corners.
    EXPECT_NEAR(o.get_tex_transfer_min()[0], 0.2, 1e-12);
    EXPECT_NEAR(o.get_tex_transfer_max()[1], 0.3, 1e-12);
    o.normalize_tex_ = true;
    o.tex_transfer_start_ = vec2{0.1, 0.2};
    o.tex_transfer_end_ = vec2{0.7, 0.9};
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(o.get_tex_transfer_min()[k], o.tex_transfer_start_[k], 1e-12);
        EXPECT_NEAR(o.get_tex_transfer_max()[k], o.tex_transfer_end_[k], 1e-12);
    }

    EXPECT_FALSE(o.has_custom_texture_box());
    o.csbbm_ = kesa::quad2d(0.000001, 0, 1.000001, 1);
    EXPECT_FALSE(o.has_custom_texture_box());
    o.csbbm_ = kesa::quad2d(0.1, 0.2, 0.5, 0.25);
    EXPECT_TRUE(o.has_custom_texture_box());
    EXPECT_EQ(o.get_texture_box().vertices(), o.csbbm_.vertices());
    // Derived from the physical size: the world stretches x twice, so the
    // box is half as wide; only x is derived, y keeps the stored box.
    o.set_scale_abs(vec3{2, 1, 1}, false);
    o.ucsx_ = true;
    const auto box = o.get_texture_box();
    EXPECT_NEAR(box.size()[0], 0.5, 1e-9);
    EXPECT_NEAR(box.vertex(0)[1], 0.2, 1e-12);
    EXPECT_NEAR(box.size()[1], 0.25, 1e-12);
    // A degenerate face 0 keeps the stored box instead of an infinite one.
    m->positions()[2] = vec3{8, 0, 0};
    m->positions()[3] = vec3{12, 0, 0};
    o.ucsy_ = true;
    const auto flat = o.get_texture_box();
    EXPECT_EQ(flat.vertices(), o.csbbm_.vertices());
    m->positions()[2] = vec3{4, 2, 0};
    m->positions()[3] = vec3{0, 2, 0};

    // Geometry: a non-uniform scale moves normals by the inverse transpose.
    o.set_rotation_abs(vec3{0, 45, 0}, false);
    std::vector<vec3> points;
    std::vector<vec3> normals;
    EXPECT_TRUE(o.get_geometry(points, normals, 20, true, 0));
    ASSERT_EQ(points.size(), 20u);
    ASSERT_EQ(normals.size(), 20u);
    const auto w = o.get_world_matrix(true);
    const vec3 e0{w(0, 0), w(1, 0), w(2, 0)};
    const vec3 e1{w(0, 1), w(1, 1), w(2, 1)};
    for (const vec3& n : normals) {
        // Perpendicular to both transformed edge directions of the plane.
        EXPECT_NEAR(n[0] * e0[0] + n[1] * e0[1] + n[2] * e0[2], 0.0, 1e-9);
        EXPECT_NEAR(n[0] * e1[0] + n[1] * e1[1] + n[2] * e1[2], 0.0, 1e-9);
    }
    points.clear();
    normals.clear();
    EXPECT_TRUE(o.get_geometry(points, normals, 20, false, 7));
    EXPECT_TRUE(points.empty());
    object none("no mesh here");
    EXPECT_FALSE(none.get_geometry(points, normals, 20, true, 0));
    EXPECT_EQ(none.get_model_center(true), (vec3{0, 0, 0}));
    EXPECT_EQ(none.get_texture_coordinates(), nullptr);
    EXPECT_TRUE(none.get_world_vertices().empty());
}

} // namespace
