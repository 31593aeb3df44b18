// The survey, CAD and interchange readers and the OBJ and XSI station
// writers. Point files and DXF drawings come from a Python script (ezdxf for
// the drawings); the OBJ export is read back by Assimp and by our reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kesa/sg/import_model_file.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_serializers.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;

void write_text(const std::string& path, const std::string& text)
{
    std::ofstream os(path, std::ios::binary);
    os << text;
}

void expect_near(const vec3& a, const vec3& b, double tolerance = 1e-9)
{
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tolerance) << "component " << k;
}

std::vector<std::int32_t> face_vertices(const model_3d& m, std::int32_t f)
{
    std::vector<std::int32_t> out;
    for (std::int32_t h : m.face_halfedges(f))
        out.push_back(m.get_start_vertex(h));
    return out;
}

// The fixture files of the Python script, made once for the whole program.
const std::string& fixture_dir()
{
    static const std::string dir = [] {
        const std::string d = kesa::test::make_temp_subdir("import_fixtures");
        const std::string cmd = "/usr/bin/python3 '" + std::string(KESA_SOURCE_DIR) +
                                "/tests/sg/import_fixtures.py' write '" + d + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return d;
    }();
    return dir;
}

// ---------------------------------------------------------------------------
// XSI

const char* const xsi_cube = "xsi 0360txt 0032\r\n"
                             "\r\n"
                             "SI_Model MDL-quad {\r\n"
                             "   SI_Transform SRT-quad {\r\n"
                             "      1.0,\r\n      1.0,\r\n      1.0,\r\n"
                             "      0.0,\r\n      0.0,\r\n      0.0,\r\n"
                             "      50.0,\r\n      60.0,\r\n      70.0,\r\n"
                             "   }\r\n"
                             "   SI_Mesh MSH-quad {\r\n"
                             "      SI_Shape SHP-quad-ORG {\r\n"
                             "         3,\r\n"
                             "         \"ORDERED\",\r\n"
                             "         4,\r\n"
                             "         \"POSITION\",\r\n"
                             "         0.0,0.0,0.0,\r\n"
                             "         1.0,0.0,0.0,\r\n"
                             "         1.0,1.0,0.0,\r\n"
                             "         0.0,1.0,0.5,\r\n"
                             "         2,\r\n"
                             "         \"NORMAL\",\r\n"
                             "         0.0,0.0,1.0,\r\n"
                             "         0.0,1.0,0.0,\r\n"
                             "         3,\r\n"
                             "         \"TEX_COORD_UV0\",\r\n"
                             "         \"planar\",\r\n"
                             "         0.0,0.0,\r\n"
                             "         1.0,0.0,\r\n"
                             "         1.0,1.0,\r\n"
                             "      }\r\n"
                             "      SI_TriangleList {\r\n"
                             "         2,\r\n"
                             "         \"NORMAL|TEX_COORD_UV\",\r\n"
                             "         \"material\",\r\n"
                             "\r\n"
                             "         0,1,2,\r\n"
                             "         0,2,3,\r\n"
                             "\r\n"
                             "         0,0,0,\r\n"
                             "         1,1,1,\r\n"
                             "\r\n"
                             "         0,1,2,\r\n"
                             "         0,2,1,\r\n"
                             "      }\r\n"
                             "   }\r\n"
                             "}\r\n"
                             "SI_Model MDL-station_7 {\r\n"
                             "   SI_Transform SRT-station_7 {\r\n"
                             "      1.0,\r\n      1.0,\r\n      1.0,\r\n"
                             "      0.0,\r\n      0.0,\r\n      0.0,\r\n"
                             "      -1.5,\r\n      2.25,\r\n      3.0,\r\n"
                             "   }\r\n"
                             "}\r\n";

TEST(xsi_import, mesh_with_indices_and_station_of_a_meshless_node)
{
    const std::string dir = kesa::test::make_temp_subdir("xsi_import");
    write_text(dir + "/quad.xsi", xsi_cube);
    model_3d m;
    ASSERT_TRUE(import_xsi_file(dir + "/quad.xsi", m));
    // Four mesh positions (the mesh's own transform is not applied), then the station.
    ASSERT_EQ(m.vertex_count(), 5);
    expect_near(m.positions()[3], vec3{0, 1, 0.5});
    expect_near(m.positions()[4], vec3{-1.5, 2.25, 3.0});
    ASSERT_EQ(m.normals_.size(), 2u);
    ASSERT_EQ(m.tex_coords_.size(), 3u);
    expect_near(m.tex_coords_[2], vec3{1, 1, 0});
    ASSERT_EQ(m.face_count(), 2);
    EXPECT_EQ(face_vertices(m, 1), (std::vector<std::int32_t>{0, 2, 3}));
    const auto ring = m.face_halfedges(1);
    for (std::int32_t h : ring)
        EXPECT_EQ(m.normal_index(h), 1);
    EXPECT_EQ(m.tex_coord_index(ring[1]), 2);
    EXPECT_EQ(m.tex_coord_index(ring[2]), 1);
}

TEST(xsi_import, version_line_empty_file_and_missing_file)
{
    const std::string dir = kesa::test::make_temp_subdir("xsi_version");
    write_text(dir + "/old.xsi", "xsi 0300txt 0032\nSI_Model M {\n}\n");
    write_text(dir + "/empty.xsi", "xsi 0360txt 0032\n\nSI_Scene S {\n}\n");
    model_3d m;
    EXPECT_FALSE(import_xsi_file(dir + "/old.xsi", m));
    EXPECT_TRUE(import_xsi_file(dir + "/empty.xsi", m));
    EXPECT_EQ(m.vertex_count(), 0);
    EXPECT_FALSE(import_xsi_file(dir + "/none.xsi", m));
}

// Indices outside their lists never reach the mesh, and counts larger than
// the file end with the file.
TEST(xsi_import, indices_out_of_range_and_counts_past_the_end)
{
    const std::string dir = kesa::test::make_temp_subdir("xsi_faults");
    std::string text = xsi_cube;
    // Face 1 refers to vertex 9 and is refused; face 0's normal line names
    // normal 5, so its normal indices stay unset.
    text.replace(text.find("0,2,3,"), 6, "0,2,9,");
    text.replace(text.find("0,0,0,"), 6, "0,5,0,");
    write_text(dir + "/bad.xsi", text);
    model_3d m;
    kesa::test::log_capture log;
    ASSERT_TRUE(import_xsi_file(dir + "/bad.xsi", m));
    ASSERT_EQ(m.face_count(), 1);
    for (std::int32_t h : m.face_halfedges(0)) {
        EXPECT_EQ(m.normal_index(h), -1);
        EXPECT_GE(m.tex_coord_index(h), 0);
    }
    EXPECT_TRUE(!log.containing("refers to vertex 9").empty());
    EXPECT_TRUE(!log.containing("refers to normal 5").empty());

    // A count far larger than the file, an unclosed node.
    write_text(dir + "/long.xsi", "xsi 0360txt 0032\nSI_Model M {\n SI_Mesh X {\n 2000000000,\n \"POSITION\",\n"
                                  " 1,2,3,\n SI_TriangleList {\n 2000000000,\n a\n b\n c\n 0,0,0,\n");
    model_3d l;
    ASSERT_TRUE(import_xsi_file(dir + "/long.xsi", l));
    EXPECT_GE(l.vertex_count(), 1);
    EXPECT_EQ(l.face_count(), 0);
    EXPECT_TRUE(!log.containing("XSI parsing error").empty());
}

TEST(xsi_import, strips_and_an_l_shaped_polygon_through_the_model_entry)
{
    const std::string dir = kesa::test::make_temp_subdir("xsi_lists");
    // The L-shaped hexagon is concave: the model entry splits it into four
    // triangles covering it.
    write_text(dir + "/ell.rng", "xsi 0360txt 0032\n"
                                 "SI_Model L {\n SI_Mesh L {\n  SI_Shape S {\n"
                                 "   6,\n   \"POSITION\",\n"
                                 "   0,0,0,\n   2,0,0,\n   2,1,0,\n   1,1,0,\n   1,2,0,\n   0,2,0,\n"
                                 "  }\n  SI_PolygonList {\n   1,\n   \"\",\n   \"m\",\n\n   6,\n\n"
                                 "   0,1,2,3,4,5,\n\n   -1,-1,-1,-1,-1,-1,\n\n   -1,-1,-1,-1,-1,-1,\n  }\n }\n}\n");
    model_3d ell;
    ASSERT_TRUE(import_model_file(dir + "/ell.rng", ell));
    ASSERT_EQ(ell.face_count(), 4);
    double area = 0.0;
    for (std::int32_t f = 0; f < 4; ++f) {
        const auto v = face_vertices(ell, f);
        ASSERT_EQ(v.size(), 3u);
        const auto& p = ell.positions();
        const vec3 a = p[static_cast<std::size_t>(v[0])], b = p[static_cast<std::size_t>(v[1])],
                   c = p[static_cast<std::size_t>(v[2])];
        const double z = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        // The same turn as the hexagon, none flipped. The last triangle of
        // the clipping runs through the inner corner and has no area.
        EXPECT_GE(z, 0.0) << "face " << f;
        area += z / 2.0;
    }
    EXPECT_NEAR(area, 3.0, 1e-12); // the hexagon's area: the triangles cover it once

    // A strip of four vertices whose values run over line ends.
    write_text(dir + "/strip.xsi", "xsi 0360txt 0032\n"
                                   "SI_Model S {\n SI_Mesh S {\n  SI_Shape S {\n"
                                   "   4,\n   \"POSITION\",\n   0,0,0,\n   1,0,0,\n   0,1,0,\n   1,1,0,\n"
                                   "   1,\n   \"NORMAL\",\n   0,0,1,\n"
                                   "  }\n  SI_TriStripList {\n   1,\n   \"NORMAL\",\n"
                                   "   SI_TriStrip {\n   4,\n   0,1,\n   2,3,\n   0,0,0,0,\n   -1,-1,-1,-1,\n  }\n"
                                   "  }\n }\n}\n");
    model_3d strip;
    ASSERT_TRUE(import_xsi_file(dir + "/strip.xsi", strip));
    ASSERT_EQ(strip.face_count(), 1);
    EXPECT_EQ(face_vertices(strip, 0), (std::vector<std::int32_t>{0, 1, 2, 3}));
    for (std::int32_t h : strip.face_halfedges(0))
        EXPECT_EQ(strip.normal_index(h), 0);
}

// ---------------------------------------------------------------------------
// Point lists and DXF

TEST(point_import, index_iges_led_and_cgpoints_files)
{
    const std::string& dir = fixture_dir();
    model_3d idx;
    ASSERT_TRUE(import_model_file(dir + "/survey.idx", idx));
    ASSERT_EQ(idx.vertex_count(), 3); // two sections, the first ended by its empty line
    expect_near(idx.positions()[0], vec3{1.5, 3.5, -2.5});
    expect_near(idx.positions()[2], vec3{7, 9, -8});

    model_3d igs;
    ASSERT_TRUE(import_model_file(dir + "/points.igs", igs));
    // The zero point and the line holding no numbers add nothing.
    ASSERT_EQ(igs.vertex_count(), 1000);
    expect_near(igs.positions()[0], vec3{1, 3, -2});
    expect_near(igs.positions()[999], vec3{999.5, -1, -999});

    struct led_case {
        const char* file;
        int count;
    };
    for (const led_case c : {led_case{"three.led", 3}, led_case{"two.led", 2}}) {
        model_3d led;
        ASSERT_TRUE(import_model_file(dir + "/" + c.file, led));
        ASSERT_EQ(led.vertex_count(), c.count) << c.file;
        ASSERT_EQ(led.tex_coords_.size(), static_cast<std::size_t>(c.count));
        expect_near(led.positions()[1], vec3{4, 5, 6});
        expect_near(led.tex_coords_[1], vec3{0.3, 0.4, 0});
    }

    model_3d xml;
    ASSERT_TRUE(import_model_file(dir + "/points.xml", xml));
    ASSERT_EQ(xml.vertex_count(), 2); // one point per line, the first element only
    expect_near(xml.positions()[0], vec3{-1, 3, -2});
    expect_near(xml.positions()[1], vec3{-4, 6, -5});

    model_3d missing;
    EXPECT_FALSE(import_igs_file(dir + "/none.igs", missing));
}

TEST(point_import, xyz_cloud_over_several_chunks)
{
    model_3d m;
    ASSERT_TRUE(import_model_file(fixture_dir() + "/cloud.xyz", m));
    // Every complete line once, across chunk ends; the unfinished last line is not read.
    const std::int32_t count = 330000 - 1;
    ASSERT_EQ(m.vertex_count(), count);
    ASSERT_TRUE(m.vertex_colors_.array);
    ASSERT_EQ(m.tex_coords_.size(), static_cast<std::size_t>(count));
    for (std::int32_t i : {0, 1, 123456, 131072, 262143, count - 1}) {
        const auto k = static_cast<std::size_t>(i);
        const vec3 p{double(i), double(-i), double(i % 1000)};
        expect_near(m.positions()[k], p);
        expect_near(m.vertex_colors_[k], vec3{double(i % 256), double(i * 7 % 256), double(i * 13 % 256)});
        const double two_pi = 6.283185307179586;
        expect_near(m.tex_coords_[k], vec3{std::atan2(p[0], p[2]) / two_pi + 0.5,
                                           std::atan2(p[1], std::hypot(p[0], p[2])) / two_pi + 0.5, 0.0});
    }
}

TEST(point_import, xyz_sampling_above_200_mib_and_the_id_columns)
{
    const std::string dir = kesa::test::make_temp_subdir("xyz_cases");
    {
        std::ofstream os(dir + "/big.xyz", std::ios::binary);
        for (int i = 0; i < 20000; ++i)
            os << i << " 1 2 3 4 5\n";
    }
    // Grown past 200 MiB with a hole: no line end there, so nothing more is read.
    std::filesystem::resize_file(dir + "/big.xyz", 0xC800000 + 1);
    model_3d big;
    ASSERT_TRUE(import_model_file(dir + "/big.xyz", big));
    EXPECT_GT(big.vertex_count(), 100); // about one line in a hundred
    EXPECT_LT(big.vertex_count(), 400);

    write_text(dir + "/" + xyz_id_file_name, "7 8 1 2 3 4 5 6\n9 10 -1 -2 -3 0 0 0\n");
    model_3d ids;
    ASSERT_TRUE(import_model_file(dir + "/" + xyz_id_file_name, ids));
    ASSERT_EQ(ids.vertex_count(), 2);
    expect_near(ids.positions()[1], vec3{-1, -3, -2});
    expect_near(ids.vertex_colors_[0], vec3{4, 5, 6});
}

TEST(dxf_import, points_and_faces_of_ezdxf_drawings)
{
    const char* const files[] = {"right.dxf", "left.dxf", "r2010.dxf"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        model_3d m;
        ASSERT_TRUE(import_dxf_file(fixture_dir() + "/" + name, m));
        // (x, y, z) becomes (x, z, -y); every face corner is a new vertex.
        const vec3 expected[] = {{1, 3, -2}, {0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 1, -1}, {-4, 0.25, -5.5},
                                 {2, 0, 0},  {3, 0, 0}, {3, 2, -1}, {3, 2, -1}};
        ASSERT_EQ(m.vertex_count(), 10);
        for (std::size_t i = 0; i < 10; ++i)
            expect_near(m.positions()[i], expected[i], 1e-12);
        ASSERT_EQ(m.face_count(), 2);
        EXPECT_EQ(face_vertices(m, 0), (std::vector<std::int32_t>{1, 2, 3, 4}));
        // A three-cornered face repeats its third corner as the fourth.
        EXPECT_EQ(face_vertices(m, 1), (std::vector<std::int32_t>{6, 7, 8, 9}));
    }
}

TEST(dxf_import, point_without_z_and_face_with_a_bad_code)
{
    const std::string dir = kesa::test::make_temp_subdir("dxf_cases");
    write_text(dir + "/cases.dxf", "0\nPOINT\n8\n0\n10\n1\n20\n2\n0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\nxx\n"
                                   "0\n3DFACE\n8\n0\n10\n1\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n62\n5\n"
                                   "12\n0\n22\n1\n32\n0\n0\nEOF\n");
    model_3d m;
    kesa::test::log_capture log;
    ASSERT_TRUE(import_model_file(dir + "/cases.dxf", m));
    // No point (code 0 came before 30); the face with "xx" is lost, its
    // corner stays; the colour code is reported and passed over.
    EXPECT_EQ(m.vertex_count(), 4);
    ASSERT_EQ(m.face_count(), 1);
    EXPECT_EQ(face_vertices(m, 0), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_TRUE(!log.containing("is_num(token)").empty());
}

// ---------------------------------------------------------------------------
// Exports

struct corner_dump {
    vec3 p, n;
    bool has_n = false, has_uv = false;
    double uv[2] = {};
};

std::vector<std::vector<corner_dump>> assimp_faces(const std::string& obj)
{
    const std::string dump = obj + ".assimp.txt";
    const std::string cmd = "/usr/bin/python3 '" + std::string(KESA_SOURCE_DIR) + "/tests/sg/import_fixtures.py' assimp '" +
                            obj + "' > '" + dump + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream is(dump);
    std::vector<std::vector<corner_dump>> faces;
    std::string word;
    while (is >> word) {
        std::size_t count = 0;
        is >> count;
        faces.emplace_back(count);
        for (corner_dump& c : faces.back())
            is >> word >> c.p[0] >> c.p[1] >> c.p[2] >> c.has_n >> c.n[0] >> c.n[1] >> c.n[2] >> c.has_uv >> c.uv[0] >>
                c.uv[1];
    }
    return faces;
}

TEST(obj_export, read_back_by_assimp_and_by_our_reader)
{
    model_3d m;
    for (const vec3& p : {vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{1, 1, 0}, vec3{0, 1, 0}, vec3{2, 0.5, 0}})
        m.add_vertex(p);
    m.normals_ = {vec3{0, 0, 1}, vec3{0.6, 0, 0.8}};
    m.tex_coords_ = {vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{1, 1, 0}, vec3{0.25, 0.75, 0}};
    const std::int32_t quad = m.add_face({0, 1, 2, 3});
    const std::int32_t tri = m.add_triangle(1, 4, 2);
    const auto qr = m.face_halfedges(quad), tr = m.face_halfedges(tri);
    for (std::size_t i = 0; i < 4; ++i) {
        m.normal_index(qr[i]) = 0;
        m.tex_coord_index(qr[i]) = static_cast<std::int32_t>(i);
    }
    for (std::size_t i = 0; i < 3; ++i) {
        m.normal_index(tr[i]) = 1;
        m.tex_coord_index(tr[i]) = static_cast<std::int32_t>(3 - i);
    }
    // A rotation of 90 degrees about z, a scale of 2 along the new x, a shift.
    affine3x4 placement = affine3x4::zero();
    placement(0, 1) = -2.0;
    placement(1, 0) = 1.0;
    placement(2, 2) = 1.0;
    placement(0, 3) = 10.0;
    placement(1, 3) = -1.0;
    placement(2, 3) = 0.5;
    const auto place = [&](const vec3& p) { return vec3{10.0 - 2.0 * p[1], p[0] - 1.0, p[2] + 0.5}; };
    // The inverse transposed: x' = -y / 2 ... n' = (-n_y / 2, n_x, n_z).
    const auto turn = [](const vec3& n) { return vec3{-n[1] / 2.0, n[0], n[2]}; };

    const std::string dir = kesa::test::make_temp_subdir("obj_export");
    ASSERT_TRUE(export_obj_file(dir + "/mesh", m, placement));
    const std::string text = kesa::test::read_file(dir + "/mesh.obj");
    EXPECT_EQ(text.substr(0, 11), "v 10 -1 0.5");
    EXPECT_NE(text.find("f 1/1/1 2/2/1 3/3/1 4/4/1 \r\n"), std::string::npos) << text;

    model_3d back;
    ASSERT_TRUE(import_model_file(dir + "/mesh.obj", back));
    ASSERT_EQ(back.vertex_count(), 5);
    for (std::size_t i = 0; i < 5; ++i)
        expect_near(back.positions()[i], place(m.positions()[i]));
    ASSERT_EQ(back.normals_.size(), 2u);
    expect_near(back.normals_[1], turn(m.normals_[1]));
    ASSERT_EQ(back.face_count(), 2);
    for (std::int32_t f = 0; f < 2; ++f) {
        const auto a = m.face_halfedges(f), b = back.face_halfedges(f);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(back.get_start_vertex(b[i]), m.get_start_vertex(a[i]));
            EXPECT_EQ(back.normal_index(b[i]), m.normal_index(a[i]));
            EXPECT_EQ(back.tex_coord_index(b[i]), m.tex_coord_index(a[i]));
        }
    }

    const auto faces = assimp_faces(dir + "/mesh.obj");
    ASSERT_EQ(faces.size(), 2u);
    for (std::int32_t f = 0; f < 2; ++f) {
        const auto ring = m.face_halfedges(f);
        ASSERT_EQ(faces[static_cast<std::size_t>(f)].size(), ring.size());
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const corner_dump& c = faces[static_cast<std::size_t>(f)][i];
            const std::int32_t h = ring[i];
            expect_near(c.p, place(m.positions()[static_cast<std::size_t>(m.get_start_vertex(h))]), 1e-6);
            ASSERT_TRUE(c.has_n && c.has_uv);
            expect_near(c.n, turn(m.normals_[static_cast<std::size_t>(m.normal_index(h))]), 1e-6);
            const vec3& t = m.tex_coords_[static_cast<std::size_t>(m.tex_coord_index(h))];
            EXPECT_NEAR(c.uv[0], t[0], 1e-6);
            EXPECT_NEAR(c.uv[1], t[1], 1e-6);
        }
    }
}

TEST(obj_export, unset_indices_paths_and_unwritable_files)
{
    model_3d m;
    for (const vec3& p : {vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 1, 0}})
        m.add_vertex(p);
    m.normals_ = {vec3{0, 0, 1}};
    const auto ring = m.face_halfedges(m.add_triangle(0, 1, 2));
    m.normal_index(ring[0]) = 0; // the other corners keep -1
    const std::string dir = kesa::test::make_temp_subdir("obj_export_cases");
    ASSERT_TRUE(export_obj_file(dir + "/MESH.OBJ", m, affine3x4{}));
    const std::string text = kesa::test::read_file(dir + "/MESH.OBJ.obj");
    EXPECT_NE(text.find("f 1//1 2 3 \r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("/0"), std::string::npos);
    model_3d back;
    EXPECT_TRUE(import_model_file(dir + "/MESH.OBJ.obj", back));

    // Replacement positions of the wrong size are ignored; a zero scale turns normals to 0.
    const std::vector<vec3> two{vec3{5, 5, 5}, vec3{6, 6, 6}};
    ASSERT_TRUE(export_obj_file(dir + "/flat.obj.bak", m, affine3x4::zero(), &two));
    EXPECT_EQ(kesa::test::read_file(dir + "/flat.obj.bak").substr(0, 29), "v 0 0 0\r\nv 0 0 0\r\nv 0 0 0\r\nvn");
    EXPECT_NE(kesa::test::read_file(dir + "/flat.obj.bak").find("vn 0 0 0\r\n"), std::string::npos);

    kesa::test::log_capture log;
    EXPECT_FALSE(export_obj_file(dir + "/no_such_folder/mesh.obj", m, affine3x4{}));
    EXPECT_TRUE(!log.containing("cannot create").empty());
}

TEST(xsi_export, stations_read_back_as_vertices)
{
    model_3d m;
    m.add_vertex(vec3{-12.345678, 0.5, 1e-5});
    m.add_vertex(vec3{3, 4.00006, -7});
    const std::string dir = kesa::test::make_temp_subdir("xsi_export");
    ASSERT_TRUE(export_xsi_file(dir + "/stations", m));
    const std::string text = kesa::test::read_file(dir + "/stations.xsi");
    EXPECT_EQ(text.substr(0, 20), "xsi 0360txt 0032\r\n\r\n");
    EXPECT_NE(text.find("SI_Model MDL-station_1 {\r\n    SI_Transform SRT-station_1 {\r\n       1.000000,\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("       -12.3457,\r\n"), std::string::npos);
    model_3d back;
    ASSERT_TRUE(import_model_file(dir + "/stations.xsi", back));
    ASSERT_EQ(back.vertex_count(), 2);
    EXPECT_EQ(back.face_count(), 0);
    expect_near(back.positions()[0], vec3{-12.3457, 0.5, 0});
    expect_near(back.positions()[1], vec3{3, 4.0001, -7});
    EXPECT_FALSE(export_xsi_file(dir + "/no_such_folder/s.xsi", m));
}

} // namespace
