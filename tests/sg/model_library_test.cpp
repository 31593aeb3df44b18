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
        double facing; // least cosine between a face and its corner normals
    };
    const vec3 lo{-0.5, -0.5, -0.5}, hi{0.5, 0.5, 0.5}, tall_lo{-0.5, -1, -0.5}, tall_hi{0.5, 1, 0.5};
    for (const row& r : {row{"Cube", 7, 6, 18, 18, lo, hi, 0.99},
                         row{"Plane", 121, 200, 600, 600, {-0.5, -0.5, 0}, {0.5, 0.5, 0}, 0.99},
                         row{"Circle", 257, 480, 1440, 1440, {-1, -1, 0}, {1, 1, 0}, 0.99},
                         row{"Cone", 288, 512, 1024, 1024, tall_lo, tall_hi, 0.5},
                         row{"Cube Full", 386, 768, 1536, 1536, lo, hi, 0.99},
                         row{"Depth Sensor Mesher", 386, 768, 1536, 1536, lo, hi, 0.99},
                         row{"Cylinder", 352, 640, 1280, 1280, tall_lo, tall_hi, 0.9},
                         row{"Hemisphere", 841, 1600, 4800, 4800, {-0.5, -0.5, -0.25}, {0.5, 0.5, 0.25}, 0.9},
                         row{"Hemisphere ISO", 8101, 16000, 48000, 48000, {-0.5, -0.25, -0.5}, {0.5, 0.25, 0.5}, 0.9},
                         row{"Hemisphere LOLLY", 6401, 12672, 38016, 38016, {-0.5, -0.25, -0.5}, {0.5, 0.25, 0.5}, 0.9},
                         row{"Pyramid", 260, 484, 940, 940, tall_lo, tall_hi, 0.99},
                         row{"Sphere", 482, 960, 1984, 1984, lo, hi, 0.9},
                         row{"Projector", 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 1}}) {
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
        // Counter-clockwise seen from the side the normals point to; the
        // Pyramid's slivers joining its apex copies have no side.
        int flat = 0;
        for (std::int32_t f = 0; f < m->face_count(); ++f) {
            const vec3 n = m->face_normal(f);
            if (dot(n, n) == 0.0) {
                ++flat;
                continue;
            }
            for (std::int32_t h : m->face_halfedges(f))
                EXPECT_GT(dot(n, m->normals_[static_cast<std::size_t>(m->normal_index(h))]), r.facing)
                    << r.name << " face " << f;
        }
        EXPECT_EQ(flat, std::string(r.name) == "Pyramid" ? 4 : 0) << r.name;
        for (const vec3& n : m->normals_)
            EXPECT_NEAR(dot(n, n), 1.0, 1e-6) << r.name;
        for (const vec3& uv : m->tex_coords_)
            for (std::size_t k = 0; k < 2; ++k) {
                EXPECT_GE(uv[k], -0.0011) << r.name;
                EXPECT_LE(uv[k], 1.0 + 1e-6) << r.name;
            }
    }
    // The closed shapes have no border; the domes' rims lie in their planes.
    for (const char* closed : {"Cube Full", "Sphere"}) {
        const auto m = lib().find_model(closed);
        for (std::int32_t h = 0; h < m->halfedge_count(); ++h)
            EXPECT_FALSE(m->is_boundary(h)) << closed;
    }
    struct rim {
        const char* name;
        std::size_t axis;
        int count;
    };
    for (const rim& r : {rim{"Hemisphere", 2, 80}, rim{"Hemisphere ISO", 1, 200}, rim{"Hemisphere LOLLY", 1, 128}}) {
        const auto m = lib().find_model(r.name);
        int on_rim = 0;
        for (std::int32_t v = 0; v < m->vertex_count(); ++v)
            if (m->is_boundary_vertex(v)) {
                ++on_rim;
                EXPECT_NEAR(m->positions()[static_cast<std::size_t>(v)][r.axis], -0.25, 1e-6) << r.name;
            }
        EXPECT_EQ(on_rim, r.count) << r.name;
    }
    const auto full = lib().find_model("Cube Full"), mesher = lib().find_model("Depth Sensor Mesher");
    EXPECT_EQ(full->positions(), mesher->positions());
    EXPECT_EQ(full->normals_, mesher->normals_);
    EXPECT_EQ(full->tex_coords_, mesher->tex_coords_);
    for (std::int32_t f = 0; f < full->face_count(); ++f)
        for (std::int32_t h : full->face_halfedges(f)) {
            EXPECT_EQ(full->get_start_vertex(h), mesher->get_start_vertex(h));
            EXPECT_EQ(full->normal_index(h), mesher->normal_index(h));
        }
    const auto pyramid = kesa::sg::pyramid_normals();
    ASSERT_EQ(pyramid.size(), 2820u);
    const float px = 0.696311f, py = 0.174077f;
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(pyramid[3 * i], (i / 4 == 0 || i / 4 == 3) ? -px : px, 1e-6) << i;
        EXPECT_NEAR(pyramid[3 * i + 1], py, 1e-6);
        EXPECT_NEAR(pyramid[3 * i + 2], i / 4 < 2 ? px : -px, 1e-6) << i;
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

namespace {

TEST(model_library, destroyed_at_shutdown_and_built_anew_on_next_use)
{
    lib().add_model(named("shutdown_probe"));
    const auto names = lib().model_names();
    ASSERT_NE(std::find(names.begin(), names.end(), "shutdown_probe"), names.end());
    model_library::destroy_instance();
    EXPECT_FALSE(model_library::has_instance());
    model_library::destroy_instance();
    const auto fresh = lib().model_names();
    EXPECT_TRUE(model_library::has_instance());
    EXPECT_EQ(std::find(fresh.begin(), fresh.end(), "shutdown_probe"), fresh.end());
    EXPECT_FALSE(fresh.empty());
}

} // namespace
