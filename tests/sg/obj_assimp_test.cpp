// OBJ files written by a Python script, loaded by our reader and by Assimp
// (through pyassimp, in the same script): the two must agree face by face.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kesa/sg/import_model_file.h"
#include "kesa/sg/model_3d.h"
#include "tests/support/test_support.h"

namespace {

struct corner {
    double p[3];
    bool has_normal;
    double n[3];
    bool has_uv;
    double uv[2];
};

struct file_result {
    std::string name;
    bool ok = false;
    std::vector<std::vector<corner>> faces;
};

std::vector<file_result> read_assimp_dump(const std::string& path)
{
    std::vector<file_result> files;
    std::ifstream is(path);
    std::string word;
    while (is >> word) {
        if (word == "file") {
            file_result f;
            std::size_t count = 0;
            is >> f.name >> f.ok >> count;
            files.push_back(f);
        } else if (word == "face") {
            std::size_t count = 0;
            is >> count;
            files.back().faces.emplace_back(count);
            for (corner& c : files.back().faces.back())
                is >> word >> c.p[0] >> c.p[1] >> c.p[2] >> c.has_normal >> c.n[0] >> c.n[1] >> c.n[2] >> c.has_uv >>
                    c.uv[0] >> c.uv[1];
        }
    }
    return files;
}

TEST(obj_reader, agrees_with_assimp_face_by_face)
{
    const std::string dir = kesa::test::make_temp_subdir("obj_assimp");
    const std::string dump = dir + "/assimp.txt";
    // Debian's own interpreter, which has the packaged pyassimp.
    const std::string cmd = "/usr/bin/python3 '" + std::string(KESA_SOURCE_DIR) + "/tests/sg/obj_assimp.py' '" + dir +
                            "' > '" + dump + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const auto files = read_assimp_dump(dump);
    ASSERT_EQ(files.size(), 5u);
    for (const file_result& f : files) {
        SCOPED_TRACE(f.name);
        kesa::sg::model_3d m;
        const bool ok = kesa::sg::import_model_file(dir + "/" + f.name, m);
        ASSERT_EQ(ok, f.ok);
        if (!ok)
            continue;
        ASSERT_EQ(m.face_count(), static_cast<std::int32_t>(f.faces.size()));
        for (std::int32_t face = 0; face < m.face_count(); ++face) {
            const auto& expected = f.faces[static_cast<std::size_t>(face)];
            const auto corners = m.face_halfedges(face);
            ASSERT_EQ(corners.size(), expected.size()) << "face " << face;
            for (std::size_t k = 0; k < corners.size(); ++k) {
                const corner& c = expected[k];
                const auto& p = m.positions()[static_cast<std::size_t>(m.get_start_vertex(corners[k]))];
                for (std::size_t i = 0; i < 3; ++i)
                    EXPECT_NEAR(p[i], c.p[i], 1e-6) << "face " << face << " corner " << k;
                // Assimp gives a corner without a normal or coordinate zeros
                // when others of its mesh have them.
                const std::int32_t n = m.normal_index(corners[k]);
                const std::int32_t t = m.tex_coord_index(corners[k]);
                for (std::size_t i = 0; i < 3; ++i)
                    EXPECT_NEAR(n >= 0 ? m.normals_[static_cast<std::size_t>(n)][i] : 0.0, c.n[i], 1e-6)
                        << "face " << face << " corner " << k;
                for (std::size_t i = 0; i < 2; ++i)
                    EXPECT_NEAR(t >= 0 ? m.tex_coords_[static_cast<std::size_t>(t)][i] : 0.0, c.uv[i], 1e-6)
                        << "face " << face << " corner " << k;
            }
        }
    }
}

} // namespace
