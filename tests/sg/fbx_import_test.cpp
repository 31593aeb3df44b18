// FBX import on files that Assimp's exporter writes from OBJ and COLLADA
// sources made by tests/sg/fbx_fixtures.py: control-point and per-corner
// mappings, axis conversion, node trees, merged layout and animation baking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "kesa/config_singleton.h"
#include "kesa/sg/fbx_loader.h"
#include "kesa/sg/import_model_file.h"
#include "kesa/sg/model_3d.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::model_3d;

const std::string& fixtures()
{
    static const std::string dir = [] {
        const std::string d = kesa::test::make_temp_subdir("fbx_import");
        const std::string cmd =
            "/usr/bin/python3 '" + std::string(KESA_SOURCE_DIR) + "/tests/sg/fbx_fixtures.py' '" + d + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return d;
    }();
    return dir;
}

void expect_vec(const kesa::sg::vec3& v, double x, double y, double z)
{
    EXPECT_NEAR(v[0], x, 1e-6);
    EXPECT_NEAR(v[1], y, 1e-6);
    EXPECT_NEAR(v[2], z, 1e-6);
}

TEST(fbx_import, control_point_mapping_shares_entries_with_the_vertices)
{
    model_3d m;
    ASSERT_TRUE(kesa::sg::fbx_load(fixtures() + "/point.fbx", m, false));
    ASSERT_EQ(m.get_children().size(), 1u);
    const model_3d& q = *m.get_children()[0];
    EXPECT_EQ(q.name_, "P");
    EXPECT_EQ(q.vertex_count(), 4);
    EXPECT_EQ(q.normals_.size(), 4u);
    EXPECT_EQ(q.tex_coords_.size(), 4u);
    ASSERT_EQ(q.face_count(), 2);
    for (std::int32_t f = 0; f < 2; ++f)
        for (std::int32_t h : q.face_halfedges(f)) {
            EXPECT_EQ(q.normal_index(h), q.get_start_vertex(h));
            EXPECT_EQ(q.tex_coord_index(h), q.get_start_vertex(h));
            const auto& p = q.positions()[static_cast<std::size_t>(q.get_start_vertex(h))];
            const auto& t = q.tex_coords_[static_cast<std::size_t>(q.tex_coord_index(h))];
            EXPECT_EQ(t[0], p[0]); // the OBJ's UVs equal x and y
            EXPECT_EQ(t[1], p[1]);
        }
}

TEST(fbx_import, per_corner_uvs_get_one_entry_per_corner_in_order)
{
    model_3d m;
    ASSERT_TRUE(kesa::sg::fbx_load(fixtures() + "/corner_uv.fbx", m, true));
    EXPECT_TRUE(m.get_children().empty());
    EXPECT_EQ(m.vertex_count(), 4);
    ASSERT_EQ(m.face_count(), 2);
    ASSERT_EQ(m.tex_coords_.size(), 6u);
    const double expected[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0.5, 0.5}, {0.5, 0.5}, {0, 1}};
    std::int32_t corner = 0;
    for (std::int32_t f = 0; f < 2; ++f)
        for (std::int32_t h : m.face_halfedges(f)) {
            EXPECT_EQ(m.tex_coord_index(h), corner);
            const auto& t = m.tex_coords_[static_cast<std::size_t>(corner)];
            EXPECT_EQ(t[0], expected[corner][0]) << corner;
            EXPECT_EQ(t[1], expected[corner][1]) << corner;
            ++corner;
        }
    // Corners 0 and 3 share the control point at the origin.
    EXPECT_EQ(m.get_start_vertex(m.face_halfedges(0)[0]), m.get_start_vertex(m.face_halfedges(1)[0]));
}

TEST(fbx_import, z_up_files_are_turned_y_up)
{
    model_3d m;
    ASSERT_TRUE(kesa::sg::fbx_load(fixtures() + "/zup.fbx", m, true));
    ASSERT_EQ(m.vertex_count(), 3);
    expect_vec(m.positions()[1], 1, 0, 0);
    expect_vec(m.positions()[2], 0, 2, -1);
}

TEST(fbx_import, node_tree_or_merged_by_the_file_name)
{
    model_3d tree;
    ASSERT_TRUE(kesa::sg::import_model_file(fixtures() + "/chain.fbx", tree));
    EXPECT_EQ(tree.vertex_count(), 0);
    const model_3d* node = &tree;
    const char* names[] = {"A", "B", "C"};
    const double offsets[3][3] = {{1, 0, 0}, {1, 2, 0}, {1, 2, 3}};
    for (int level = 0; level < 3; ++level) {
        ASSERT_EQ(node->get_children().size(), 1u) << level;
        node = node->get_children()[0];
        EXPECT_EQ(node->name_, names[level]);
        EXPECT_EQ(node->display_name_, names[level]);
        ASSERT_EQ(node->vertex_count(), 3);
        expect_vec(node->positions()[0], offsets[level][0], offsets[level][1], offsets[level][2]);
    }
    EXPECT_TRUE(node->get_children().empty());

    model_3d flat;
    ASSERT_TRUE(kesa::sg::import_model_file(fixtures() + "/chain_flat.fbx", flat));
    EXPECT_TRUE(flat.get_children().empty());
    EXPECT_EQ(flat.vertex_count(), 9);
    EXPECT_EQ(flat.face_count(), 3);
    expect_vec(flat.positions()[6], 1, 2, 3);

    model_3d three_ds;
    ASSERT_TRUE(kesa::sg::import_model_file(fixtures() + "/point.3ds", three_ds));
    std::int32_t faces = three_ds.face_count();
    for (const model_3d* d : three_ds.get_descendants())
        faces += d->face_count();
    EXPECT_EQ(faces, 2);
}

TEST(fbx_import, animation_bakes_one_mesh_per_frame_within_the_bound)
{
    const std::string path = fixtures() + "/anim.fbx";
    kesa::config_singleton::set_toggle(kesa::menu_cs_fbx_enable_animation, true);
    {
        kesa::test::log_capture log;
        model_3d m;
        ASSERT_TRUE(kesa::sg::fbx_load(path, m, false));
        EXPECT_EQ(m.vertex_count(), 0);
        ASSERT_EQ(m.frames_.size(), 30u);
        for (std::size_t k = 0; k < 30; k += 7) {
            ASSERT_EQ(m.frames_[k]->vertex_count(), 3);
            expect_vec(m.frames_[k]->positions()[1], 1.0 + 3.0 * static_cast<double>(k) / 30.0, 0, 0);
        }
        EXPECT_EQ(log.containing("FBX Animation contains : 30 frames").size(), 1u);
        EXPECT_EQ(log.containing(" - frame : 29").size(), 1u);
    }
    {
        kesa::test::log_capture log;
        const std::int32_t saved = kesa::sg::get_fbx_max_animation_frames();
        kesa::sg::set_fbx_max_animation_frames(5);
        model_3d m;
        ASSERT_TRUE(kesa::sg::fbx_load(path, m, false));
        kesa::sg::set_fbx_max_animation_frames(saved);
        EXPECT_EQ(m.frames_.size(), 5u);
        EXPECT_FALSE(log.containing("limit of 5 frames").empty());
    }
    {
        // A file without animation loads as a static import.
        model_3d m;
        ASSERT_TRUE(kesa::sg::fbx_load(fixtures() + "/zup.fbx", m, true));
        EXPECT_TRUE(m.frames_.empty());
        EXPECT_EQ(m.vertex_count(), 3);
    }
    kesa::config_singleton::set_toggle(kesa::menu_cs_fbx_enable_animation, false);
    model_3d still;
    ASSERT_TRUE(kesa::sg::fbx_load(path, still, true));
    EXPECT_TRUE(still.frames_.empty());
    EXPECT_EQ(still.vertex_count(), 3);
}

TEST(fbx_import, unreadable_files_leave_the_target_untouched)
{
    const std::string path = kesa::test::make_temp_subdir("fbx_bad") + "/bad.fbx";
    std::ofstream(path) << "; FBX 7.4.0 project file\nnot really {";
    kesa::test::log_capture log;
    model_3d m;
    m.add_vertex(kesa::sg::vec3{1, 2, 3});
    EXPECT_FALSE(kesa::sg::fbx_load(path, m, true));
    EXPECT_FALSE(kesa::sg::fbx_load(path + ".missing", m, true));
    EXPECT_EQ(m.vertex_count(), 1);
    EXPECT_EQ(log.containing("Unable to initialize FbxImporter").size(), 2u);
}

} // namespace
