#include "kesa/sg/model_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kesa/sg/builtin_models.h"
#include "kesa/sg/import_model_file.h"
#include "kesa/sg/model_3d.h"
#include "tests/sg/test_kind.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::model_3d;
using kesa::sg::model_library;
using kesa::sg::vec3;

model_library& lib() { return model_library::instance(); }

void write(const std::string& path, const std::string& text)
{
    std::ofstream os(path, std::ios::binary);
    os << text;
}

std::shared_ptr<model_3d> named(const std::string& name, const std::string& display = {})
{
    auto m = std::make_shared<model_3d>();
    m->name_ = name;
    m->display_name_ = display.empty() ? name : display;
    return m;
}

double dot(const vec3& a, const vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(builtin_models, names_counts_bounds_and_winding)
{
    lib().reload();
    std::vector<std::string> names;
    for (const auto& [name, shape] : kesa::sg::builtin_model_table())
        names.push_back(name);
    const auto in_library = lib().model_names();
    ASSERT_GE(in_library.size(), names.size());
    EXPECT_EQ(std::vector<std::string>(in_library.begin(), in_library.begin() + 20), names);

    struct row {
        const char* name;
        int vertices, faces, normals, tex;
        vec3 lo, hi;
    };
    for (const row& r : {row{"Cube", 7, 6, 18, 18, {-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}},
                         row{"Plane", 121, 200, 600, 600, {-0.5, -0.5, 0}, {0.5, 0.5, 0}},
                         row{"Circle", 257, 480, 1440, 1440, {-1, -1, 0}, {1, 1, 0}},
                         row{"Projector", 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}}}) {
        const auto m = lib().find_model(r.name);
        ASSERT_NE(m, nullptr) << r.name;
        EXPECT_EQ(m->vertex_count(), r.vertices) << r.name;
        EXPECT_EQ(m->face_count(), r.faces) << r.name;
        EXPECT_EQ(static_cast<int>(m->normals_.size()), r.normals) << r.name;
        EXPECT_EQ(static_cast<int>(m->tex_coords_.size()), r.tex) << r.name;
        EXPECT_EQ(m->display_name_, r.name);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(m->bbox_min_[k], r.lo[k], 1e-6) << r.name;
            EXPECT_NEAR(m->bbox_max_[k], r.hi[k], 1e-6) << r.name;
        }
        // Counter-clockwise seen from the side the normals point to.
        for (std::int32_t f = 0; f < m->face_count(); ++f)
            for (std::int32_t h : m->face_halfedges(f))
                EXPECT_GT(dot(m->face_normal(f), m->normals_[static_cast<std::size_t>(m->normal_index(h))]), 0.99)
                    << r.name << " face " << f;
    }
    const auto cube = lib().find_model("Cube");
    const vec3& uv = cube->tex_coords_[static_cast<std::size_t>(cube->tex_coord_index(cube->face_halfedge(0)))];
    EXPECT_NEAR(uv[0], 0.666, 1e-6);
    EXPECT_NEAR(uv[1], -0.001089, 1e-6);

    lib().reload();
    lib().reload();
    const auto after = lib().model_names();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Cube"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "Null"), 1);
}

TEST(model_library, primitives_take_the_mesh_label)
{
    kesa::sg::test::test_kind cube(0, {}, "Cube");
    EXPECT_EQ(cube.label_, "Cube");
    EXPECT_NE(cube.get_model(), nullptr);
    // The label follows the mesh until the user changes it.
    EXPECT_TRUE(cube.set_model_name("Plane", false));
    EXPECT_EQ(cube.label_, "Plane");
    EXPECT_FALSE(cube.set_model_name("no such mesh", false));
    EXPECT_EQ(cube.label_, "no such mesh");
    kesa::sg::test::test_kind user(0, {}, "Cube");
    user.label_ = "Stage left";
    user.set_model_name("Plane", false);
    EXPECT_EQ(user.label_, "Stage left");
}

TEST(model_library, same_name_and_sub_mesh_names)
{
    auto first = named("same.obj");
    auto second = named("same.obj");
    lib().add_model(first);
    lib().add_model(second);
    EXPECT_EQ(lib().find_model("same.obj"), second);
    EXPECT_EQ(first->get_parent(), nullptr);

    auto make = [] {
        auto top = named("a_test.obj");
        top->add_child(named("", "part"));
        top->add_child(named("", "part"));
        return top;
    };
    auto top = make();
    lib().add_model(top);
    const auto children = top->get_children();
    EXPECT_EQ(children[0]->name_, "a_test.obj.part");
    EXPECT_EQ(children[1]->name_, "a_test.obj.part_1");
    EXPECT_EQ(lib().find_model("a_test.obj.part_1"), top->children()[1]);
    lib().remove_model("a_test.obj");
    EXPECT_EQ(lib().find_model("a_test.obj"), nullptr);
    auto again = make();
    lib().add_model(again);
    EXPECT_EQ(again->get_children()[1]->name_, "a_test.obj.part_1");
    lib().remove_model("a_test.obj");
    lib().remove_model("same.obj");
}

TEST(model_library, folder_scan_skips_files_that_do_not_load)
{
    const std::string dir = kesa::test::make_temp_subdir("models_scan");
    write(dir + "/tri_scan.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    write(dir + "/broken_scan.obj", "v 0 0 0\nf 1 2 3\n");
    write(dir + "/notes_scan.txt", "not a mesh");
    std::filesystem::create_directory(dir + "/deeper");
    write(dir + "/deeper/quad_scan.OBJ", "v 0 0 0\r\nv 2 0 0\r\nv 2 1 0\r\nv 0 1 0\r\nf 1 2 3 4\r\n");
    lib().add_folder(dir);
    const auto tri = lib().find_model("tri_scan.obj");
    ASSERT_NE(tri, nullptr);
    EXPECT_EQ(tri->face_count(), 1);
    EXPECT_EQ(tri->normal_index(tri->face_halfedge(0)), 0);
    EXPECT_EQ(lib().find_model("broken_scan.obj"), nullptr);
    EXPECT_EQ(lib().find_model("notes_scan.txt"), nullptr);
    const auto quad = lib().find_model("quad_scan.OBJ");
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->bbox_max_, (vec3{2, 1, 0}));
    // The same folder again does not rescan: a file added since stays out.
    write(dir + "/late_scan.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    lib().add_folder(dir);
    EXPECT_EQ(lib().find_model("late_scan.obj"), nullptr);
    lib().reload(); // a reload scans every folder
    EXPECT_NE(lib().find_model("late_scan.obj"), nullptr);
}

TEST(model_library, four_threads_add_find_and_remove)
{
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &found] {
            for (int i = 0; i < 200; ++i) {
                const std::string name = "thread_" + std::to_string((t + i) % 6) + ".obj";
                auto m = named(name);
                m->add_vertex(vec3{1, 2, 3});
                lib().add_model(m);
                if (auto hit = lib().find_model(name)) {
                    found += hit->vertex_count(); // used while others replace it
                }
                if (i % 3 == 0)
                    lib().remove_model(name);
                lib().model_names();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_GT(found.load(), 0);
    for (int k = 0; k < 6; ++k)
        lib().remove_model("thread_" + std::to_string(k) + ".obj");
}

TEST(import_model_file, dispatches_by_extension)
{
    const std::string dir = kesa::test::make_temp_subdir("import_entry");
    model_3d m;
    EXPECT_FALSE(kesa::sg::import_model_file("", m));
    write(dir + "/x.fbx", "whatever");
    EXPECT_FALSE(kesa::sg::import_model_file(dir + "/x.fbx", m));
    EXPECT_FALSE(kesa::sg::import_model_file(dir + "/missing.obj", m));
    write(dir + "/uv.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");
    ASSERT_TRUE(kesa::sg::import_model_file(dir + "/uv.obj", m));
    EXPECT_EQ(m.tex_coords_.size(), 3u);
    const auto corners = m.face_halfedges(0);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(m.tex_coord_index(corners[i]), static_cast<std::int32_t>(i));
    EXPECT_TRUE(m.bbox_valid_);
    // Loading again empties the mesh first.
    ASSERT_TRUE(kesa::sg::import_model_file(dir + "/uv.obj", m));
    EXPECT_EQ(m.vertex_count(), 3);
}

} // namespace
