// The .blend reader on files our own writer makes (both pointer sizes and
// byte orders), its catalogue arithmetic, damaged and crafted files, and the
// conversion of its meshes into scene meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "kesa/config_singleton.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/profiler_repository_v1.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/sg/blend_file.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/scene_editing.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/system/directory_manager.h"
#include "tests/sg/blend_writer.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::blend_file;
using kesa::sg::blender_camera;
using kesa::sg::blender_mesh;
using kesa::test::blend_writer;

enum : std::uint64_t {
    ob_cube = 0x1000,
    ob_cam = 0x1100,
    ob_empty = 0x1200,
    ob_lamp = 0x1300,
    me_cube = 0x2000,
    me_verts = 0x2100,
    me_loops = 0x2200,
    me_polys = 0x2300,
    me_uvs = 0x2400,
    ca_cam = 0x3000,
    la_lamp = 0x4000,
    gr_scene = 0x5000,
    gr_member1 = 0x5100,
    gr_member2 = 0x5110,
    gr_child = 0x5200,
    gr_sub = 0x5300,
};

struct scene_options {
    int pointer_size = 8;
    bool big_endian = false;
    bool uv = true;
    bool children_field = true;
    std::uint64_t cube_parent = 0;
    std::uint64_t cam_parent = ob_cube;
    std::uint64_t cube_data = me_cube;
    std::uint64_t mvert = me_verts;
    std::int32_t vert_count = 4;
    std::uint64_t member2_next = 0;
    std::vector<std::pair<int, int>> polys{{0, 4}};
    std::vector<std::pair<int, int>> loops{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
};

blend_writer::record object(blend_writer& w, const std::string& name, std::uint64_t data, std::uint64_t parent)
{
    auto r = w.make("Object");
    r.name("OB" + name).ptr("*data", data).ptr("*parent", parent);
    r.floats("loc[3]", {1, 2, 3}).floats("dloc[3]", {0.5f, 0, 0}).floats("size[3]", {1, 1, 2});
    r.floats("rot[3]", {static_cast<float>(std::numbers::pi / 2), 0, 0}).floats("drot[3]", {0.25f, 0, 0});
    r.floats("quat[4]", {1, 0, 0, 0}).floats("mat[4][4]", std::vector<float>(16, 9.0f));
    return r;
}

std::vector<std::uint8_t> make_scene(const scene_options& o)
{
    blend_writer w(o.pointer_size, o.big_endian, o.children_field);
    w.block("REND", 0x10, "char", std::vector<std::uint8_t>(36, 0xEE));
    w.block("OB", ob_cube, object(w, "Cube", o.cube_data, o.cube_parent));
    w.block("OB", ob_cam, object(w, "Cam", ca_cam, o.cam_parent));
    auto empty = object(w, "Empty", 0, 0);
    empty.byte("restrictflag", 1);
    w.block("OB", ob_empty, empty);
    w.block("OB", ob_lamp, object(w, "Lamp", la_lamp, 0));
    w.block("TEST", 0x20, "char", std::vector<std::uint8_t>(1024, 0xEE));
    auto mesh = w.make("Mesh");
    mesh.name("MECubeMesh").ptr("*mvert", o.mvert).ptr("*mloop", me_loops).ptr("*mpoly", me_polys);
    if (o.uv)
        mesh.ptr("*mloopuv", me_uvs);
    w.block("ME", me_cube, mesh);
    w.block("DATA", me_verts, "MVert",
            w.vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                       {{32767, -32767, 0}, {0, 0, 32767}, {0, 0, 32767}, {0, 0, -32767}}),
            o.vert_count);
    w.block("DATA", me_loops, "MLoop", w.int_pairs("MLoop", o.loops), static_cast<std::int32_t>(o.loops.size()));
    w.block("DATA", me_polys, "MPoly", w.int_pairs("MPoly", o.polys), static_cast<std::int32_t>(o.polys.size()));
    w.block("DATA", me_uvs, "MLoopUV", w.uvs({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 4);
    auto cam = w.make("Camera");
    cam.name("CACamData").floats("lens", {50}).floats("sensor_x", {36}).floats("sensor_y", {24});
    cam.floats("shiftx", {0.125f}).floats("shifty", {-0.25f});
    w.block("CA", ca_cam, cam);
    auto lamp = w.make("Lamp");
    lamp.name("LALight");
    w.block("LA", la_lamp, lamp);
    auto scene = w.make("Collection");
    scene.name("GRScene");
    scene.ptr("gobject", gr_member1);
    if (o.children_field)
        scene.ptr("children", gr_child);
    w.block("GR", gr_scene, scene);
    w.block("DATA", gr_member1, w.make("CollectionObject").ptr("*next", gr_member2).ptr("*ob", ob_cube));
    w.block("DATA", gr_member2, w.make("CollectionObject").ptr("*next", o.member2_next).ptr("*ob", ob_empty));
    if (o.children_field)
        w.block("DATA", gr_child, w.make("CollectionChild").ptr("*collection", gr_sub));
    auto sub = w.make("Collection");
    sub.name("GRSub");
    w.block("GR", gr_sub, sub);
    return w.finish();
}

std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = kesa::test::make_temp_subdir("blend_file") + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

double fov(double sensor, double lens)
{
    return 2.0 * std::atan(static_cast<float>(sensor / (2.0 * lens))) * 180.0 / std::numbers::pi;
}

TEST(blend_file, reads_objects_meshes_cameras_and_collections_in_every_layout)
{
    for (const int ptr : {4, 8}) {
        for (const bool be : {false, true}) {
            SCOPED_TRACE(std::to_string(ptr) + (be ? " big-endian" : " little-endian"));
            scene_options o;
            o.pointer_size = ptr;
            o.big_endian = be;
            const blend_file f(write_file("scene.blend", make_scene(o)));
            EXPECT_EQ(f.pointer_size(), ptr);
            EXPECT_EQ(f.big_endian(), be);
            EXPECT_EQ(f.version(), "280");
            EXPECT_EQ(f.file_name(), "scene.blend");
            // TEST and REND are not kept; the lamp is not listed.
            EXPECT_EQ(f.blocks().count(0x10), 0u);
            EXPECT_EQ(f.blocks().count(0x20), 0u);
            ASSERT_EQ(f.objects().size(), 3u);

            const auto& cube = dynamic_cast<const blender_mesh&>(*f.objects()[0]);
            EXPECT_EQ(cube.name, "Cube");
            EXPECT_EQ(cube.kind, 1);
            EXPECT_EQ(cube.mesh_name, "CubeMesh");
            EXPECT_EQ(cube.location[2], 3.0);
            EXPECT_EQ(cube.delta_location[0], 0.5);
            EXPECT_EQ(cube.scale[2], 2.0);
            EXPECT_NEAR(cube.rotation[0], 90.0, 1e-5);
            EXPECT_EQ(cube.delta_rotation[0], 0.25);
            EXPECT_EQ(cube.quaternion[0], 1.0);
            EXPECT_TRUE(cube.visible);
            EXPECT_TRUE(cube.parent_name.empty());
            ASSERT_EQ(cube.positions.size(), 4u);
            EXPECT_EQ(cube.positions[2], (std::array<double, 3>{1, 1, 0}));
            EXPECT_EQ(cube.vertex_normals[0], (std::array<double, 3>{1.0, -1.0, 0.0}));
            EXPECT_EQ(cube.vertex_normals[3][2], -1.0);
            EXPECT_EQ(cube.loops[3], (std::pair<std::int32_t, std::int32_t>{3, 3}));
            EXPECT_EQ(cube.polygons, (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 4}}));
            ASSERT_EQ(cube.loop_tex_coords.size(), 4u);
            EXPECT_EQ(cube.loop_tex_coords[1], (std::array<double, 3>{1, 0, 0}));

            const auto& cam = dynamic_cast<const blender_camera&>(*f.objects()[1]);
            EXPECT_EQ(cam.kind, 2);
            EXPECT_EQ(cam.parent_name, "Cube");
            EXPECT_DOUBLE_EQ(cam.fov_x, fov(36, 50));
            EXPECT_DOUBLE_EQ(cam.fov_y, fov(24, 50));
            EXPECT_EQ(cam.shift_x, 0.125);
            EXPECT_EQ(cam.shift_y, -0.25);

            const auto& empty = *f.objects()[2];
            EXPECT_EQ(empty.kind, 0);
            EXPECT_EQ(empty.name, "Empty");
            EXPECT_FALSE(empty.visible);
            EXPECT_EQ(empty.location[1], 2.0);

            ASSERT_EQ(f.collections().size(), 2u);
            EXPECT_EQ(f.collections()[0]->name, "Scene");
            EXPECT_EQ(f.collections()[0]->objects, (std::vector<std::string>{"Cube", "Empty"}));
            EXPECT_EQ(f.collections()[0]->children, (std::vector<std::string>{"Sub"}));
            EXPECT_EQ(f.collections()[1]->name, "Sub");
            EXPECT_TRUE(f.collections()[1]->objects.empty());
        }
    }
}

TEST(blend_file, variants_of_the_layout)
{
    {
        scene_options o;
        o.uv = false;
        o.children_field = false;
        const blend_file f(write_file("nouv.blend", make_scene(o)));
        ASSERT_EQ(f.objects().size(), 3u);
        const auto& cube = dynamic_cast<const blender_mesh&>(*f.objects()[0]);
        EXPECT_TRUE(cube.loop_tex_coords.empty());
        EXPECT_EQ(cube.positions.size(), 4u);
        EXPECT_EQ(cube.vertex_normals.size(), 4u);
        EXPECT_EQ(cube.loops.size(), 4u);
        EXPECT_EQ(cube.polygons.size(), 1u);
        // A collection structure without "children": members only.
        EXPECT_EQ(f.collections()[0]->objects.size(), 2u);
        EXPECT_TRUE(f.collections()[0]->children.empty());
    }
    {
        // A later block of the same address is the one pointers lead to.
        blend_writer w(8, false);
        w.block("OB", ob_cube, object(w, "Cube", me_cube, 0));
        auto old_mesh = w.make("Mesh");
        w.block("ME", me_cube, old_mesh.name("MEOld"));
        auto new_mesh = w.make("Mesh");
        w.block("ME", me_cube, new_mesh.name("MENew"));
        const blend_file f(write_file("dup.blend", w.finish()));
        ASSERT_EQ(f.objects().size(), 1u);
        EXPECT_EQ(dynamic_cast<const blender_mesh&>(*f.objects()[0]).mesh_name, "New");
    }
}

TEST(blend_file, catalogue_sizes_and_offsets)
{
    auto flt = std::make_shared<kesa::sg::DNA_type>(kesa::sg::DNA_type{"float", 4});
    struct row {
        const char* name;
        std::int32_t count;
    };
    for (const row& r : {row{"loc[3]", 3}, row{"mat[4][4]", 16}, row{"*next", 1}, row{"flag", 1}, row{"x[a]", -1},
                         row{"x[]", -1}, row{"x[99999][99999]", -1}})
        EXPECT_EQ((kesa::sg::DNA_field{flt, r.name, 8}.array_count()), r.count) << r.name;

    kesa::sg::DNA_struct s;
    for (const char* n : {"*next", "*prev", "loc[3]", "mat[4][4]", "*data", "bad[q]", "after"})
        s.fields.push_back(kesa::sg::DNA_field{flt, n, 8});
    EXPECT_EQ(s.field_offset("*next"), 0);
    EXPECT_EQ(s.field_offset("loc[3]"), 16);
    EXPECT_EQ(s.field_offset("mat[4][4]"), 28);
    EXPECT_EQ(s.field_offset("*data"), 92);
    EXPECT_EQ(s.field_offset("loc"), -1);
    // A field of unusable size is absent, and so is everything after it.
    EXPECT_EQ(s.field_offset("bad[q]"), -1);
    EXPECT_EQ(s.field_offset("after"), -1);
}

TEST(blend_file, wrong_magic_and_unreadable_file_yield_nothing)
{
    kesa::test::log_capture log;
    auto bytes = make_scene({});
    bytes[0] = 'X';
    const blend_file f(write_file("bad.blend", bytes));
    EXPECT_TRUE(f.objects().empty());
    EXPECT_TRUE(f.collections().empty());
    EXPECT_TRUE(f.blocks().empty());
    EXPECT_FALSE(log.containing("::std::string( magic , 7 ) == \"BLENDER\"").empty());
    const blend_file missing(kesa::test::temp_dir() + "/no_such.blend");
    EXPECT_TRUE(missing.objects().empty());
}

TEST(blend_file, dangling_addresses_and_loops_are_reported_and_skipped)
{
    kesa::test::log_capture log;
    scene_options o;
    o.cube_data = 0xDEAD;   // object data that is no block: the object is skipped
    o.cam_parent = 0xBEEF;  // parent that is no block: no parent name
    o.member2_next = gr_member1; // the member list loops
    const blend_file f(write_file("dangling.blend", make_scene(o)));
    ASSERT_EQ(f.objects().size(), 2u);
    EXPECT_EQ(f.objects()[0]->name, "Cam");
    EXPECT_TRUE(f.objects()[0]->parent_name.empty());
    EXPECT_EQ(f.collections()[0]->objects, (std::vector<std::string>{"Cube", "Empty"}));
    EXPECT_FALSE(log.containing("loops").empty());

    scene_options arrays;
    arrays.mvert = 0xDEAD;
    const blend_file g(write_file("arrays.blend", make_scene(arrays)));
    EXPECT_TRUE(dynamic_cast<const blender_mesh&>(*g.objects()[0]).positions.empty());

    // A vertex block claiming no elements, or more than its bytes hold
    // (elements narrower than a vertex), is skipped; fewer elements make a
    // wider stride.
    for (const std::int32_t count : {0, -3, 5, 1000, 2}) {
        scene_options c;
        c.vert_count = count;
        const blend_file h(write_file("count.blend", make_scene(c)));
        const auto& cube = dynamic_cast<const blender_mesh&>(*h.objects()[0]);
        if (count == 2) {
            ASSERT_EQ(cube.positions.size(), 2u);
            EXPECT_EQ(cube.positions[1], (std::array<double, 3>{1, 1, 0}));
        } else {
            EXPECT_TRUE(cube.positions.empty()) << count;
        }
    }
}

TEST(blend_file, every_truncation_and_oversized_counts_stay_inside_the_file)
{
    const auto bytes = make_scene({});
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const blend_file f(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)),
                           "cut.blend");
        EXPECT_LE(f.objects().size(), 4u);
    }
    // Every 4-byte word overwritten with a huge value in turn: sizes, counts,
    // indices and addresses of the blocks and of the catalogue.
    for (std::size_t at = 12; at + 4 <= bytes.size(); at += 4) {
        auto copy = bytes;
        copy[at] = copy[at + 1] = copy[at + 2] = 0x7F;
        copy[at + 3] = 0xFF;
        const blend_file f(copy, "crafted.blend");
        // A damaged catalogue may place "*data" elsewhere and turn the lamp
        // into an empty: at most the four object blocks.
        EXPECT_LE(f.objects().size(), 4u);
    }
}

TEST(blender_mesh_conversion, corners_get_their_own_entries)
{
    const blend_file f(write_file("conv.blend", make_scene({})));
    const auto& cube = dynamic_cast<const blender_mesh&>(*f.objects()[0]);
    const auto m = kesa::sg::convert_blender_mesh("a.blend|", cube);
    EXPECT_EQ(m->name_, "a.blend|CubeMesh");
    EXPECT_EQ(m->display_name_, "CubeMesh");
    ASSERT_EQ(m->face_count(), 1);
    const auto h = m->face_halfedges(0);
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(m->tex_coords_.size(), 4u);
    EXPECT_EQ(m->normals_.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto v = static_cast<std::size_t>(m->get_start_vertex(h[k]));
        EXPECT_EQ(m->tex_coords_[static_cast<std::size_t>(m->tex_coord_index(h[k]))][0], cube.loop_tex_coords[k][0]);
        EXPECT_EQ(m->normals_[static_cast<std::size_t>(m->normal_index(h[k]))][2], cube.vertex_normals[v][2]);
    }
    const auto other = kesa::sg::convert_blender_mesh("b.blend|", cube);
    EXPECT_NE(other->name_, m->name_);
    EXPECT_EQ(other->display_name_, m->display_name_);

    scene_options o;
    o.uv = false;
    const blend_file g(write_file("conv2.blend", make_scene(o)));
    const auto plain = kesa::sg::convert_blender_mesh("", dynamic_cast<const blender_mesh&>(*g.objects()[0]));
    EXPECT_TRUE(plain->tex_coords_.empty());
    EXPECT_EQ(plain->face_count(), 1);
}

TEST(blender_mesh_conversion, empty_and_out_of_range_polygons_add_nothing)
{
    kesa::sg::blender_mesh mesh;
    mesh.mesh_name = "M";
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.vertex_normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh.loops = {{0, 0}, {1, 0}, {2, 0}, {7, 0}};
    // Empty, loops beyond the array, a negative first loop, a vertex beyond
    // the positions, then one good triangle.
    mesh.polygons = {{0, 0}, {2, 5}, {-1, 3}, {1, 3}, {0, 3}};
    const auto m = kesa::sg::convert_blender_mesh("", mesh);
    EXPECT_EQ(m->face_count(), 1);
    EXPECT_EQ(m->normals_.size(), 3u);
    EXPECT_TRUE(m->tex_coords_.empty());
}

TEST(blend_import, library_meshes_and_scene_records)
{
    const std::string path = write_file("stage.blend", make_scene({}));
    const auto meshes = kesa::sg::load_blend_models(path);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0]->name_, "stage.blend|CubeMesh");

    const auto& reader = kesa::sg::get_blend_file_reader();
    ASSERT_TRUE(reader);
    std::vector<kesa::sg::model_node_record> objects;
    std::vector<kesa::sg::model_collection_record> collections;
    ASSERT_TRUE(reader(path, objects, collections));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].mesh_name, "CubeMesh");
    EXPECT_EQ(objects[1].kind, 2);
    EXPECT_DOUBLE_EQ(objects[1].fovy, fov(24, 50));
    EXPECT_EQ(objects[1].parent_name, "Cube");
    EXPECT_FALSE(objects[2].visible);
    ASSERT_EQ(collections.size(), 2u);
    EXPECT_EQ(collections[0].children, (std::vector<std::string>{"Sub"}));
    objects.clear();
    EXPECT_FALSE(reader(kesa::test::temp_dir() + "/none.blend", objects, collections));
}

TEST(blend_import, the_scene_reads_blender_files_from_the_models_folder)
{
    auto& folders = kesa::directory_manager::instance();
    const std::string saved = folders.get_directory(kesa::dir_models);
    const std::string models = kesa::test::make_temp_subdir("blend_models") + "/";
    folders.set_directory(kesa::dir_models, models);
    {
        const auto bytes = make_scene({});
        std::ofstream(models + "stage.blend", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file outside the models folder must not be reachable through the name.
    const std::string outside = write_file("elsewhere.blend", make_scene({}));

    kesa::sg::scene_graph sg;
    kesa::sg::primitive* group = sg.add_primitive("stage.blend", nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->get_model_name(), "stage.blend");
    int cubes = 0;
    for (const kesa::sg::primitive* p : sg.get_primitives_by_model_name("stage.blend"))
        cubes += p->get_model_name() == "stage.blend|CubeMesh" ? 1 : 0;
    EXPECT_EQ(cubes, 1) << "the file's mesh object";

    const std::string sibling = std::filesystem::path(outside).parent_path().filename().string();
    for (const std::string& name : {std::string("elsewhere.blend"), "../" + sibling + "/elsewhere.blend",
                                    "sub/../../" + sibling + "/elsewhere.blend", outside,
                                    "..\\" + sibling + "\\elsewhere.blend"})
        EXPECT_EQ(sg.add_primitive(name, nullptr), nullptr) << name;
    folders.set_directory(kesa::dir_models, saved);
}

TEST(blend_file, reading_a_file_is_one_profiler_section)
{
    using kesa::monitoring::profiler_manager;
    const std::string path = write_file("profiled.blend", make_scene({}));
    kesa::config_singleton::set_toggle(kesa::menu_cs_use_profiler_v2, false);
    profiler_manager::destroy_instance();
    const auto named = [](const char* name) {
        int n = 0;
        for (const auto& row : profiler_manager::instance().get_repository_v1()->copy_sections())
            n += row.record->get_name() == name ? row.record->get_num_iter() : 0;
        return n;
    };
    { const blend_file off(path); }
    EXPECT_EQ(named("blend_file::blend_file"), 0);
    profiler_manager::instance().set_enabled(true);
    {
        const blend_file f(path);
        EXPECT_EQ(f.objects().size(), 3u);
    }
    { const blend_file from_bytes(make_scene({}), "bytes.blend"); }
    EXPECT_EQ(named("blend_file::blend_file"), 1);
    profiler_manager::destroy_instance();
}

} // namespace
