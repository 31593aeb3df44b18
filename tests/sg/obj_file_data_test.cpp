#include "kesa/sg/obj_file_data.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "kesa/math/matrix.h"

namespace {

using kesa::sg::obj_file_data;
using list = std::vector<std::uint64_t>;

obj_file_data parse(const std::string& text, bool expect_ok = true)
{
    obj_file_data d;
    std::istringstream is(text);
    EXPECT_EQ(d.parse(is), expect_ok) << text;
    return d;
}

TEST(obj_file_data, face_forms)
{
    auto d = parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(d.positions.size(), 3u);
    ASSERT_EQ(d.faces.size(), 1u);
    EXPECT_EQ(d.faces[0].vertex_indices, (list{1, 2, 3}));
    EXPECT_TRUE(d.faces[0].tex_coord_indices.empty());
    EXPECT_TRUE(d.faces[0].normal_indices.empty());

    d = parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    EXPECT_EQ(d.faces[0].normal_indices, (list{1, 1, 1}));

    d = parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.5 0\nvt 1 1\nvn 0 0 1\n"
              "f 1/1 2/2 3/1\nf 1/2/1 2/1/1 3/2/1\n");
    ASSERT_EQ(d.tex_coords.size(), 2u);
    EXPECT_EQ(d.tex_coords[0], (std::array<double, 2>{0.5, 0.5}));
    EXPECT_EQ(d.faces[0].tex_coord_indices, (list{1, 2, 1}));
    EXPECT_EQ(d.faces[1].tex_coord_indices, (list{2, 1, 2}));
    EXPECT_EQ(d.faces[1].normal_indices, (list{1, 1, 1}));
}

TEST(obj_file_data, bad_indices_fail_the_parse)
{
    parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", false);
    parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", false);
    parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1/1 2/1 3/1\n", false); // no texture coordinates
    parse("v 0 0 0\nv 1 0 0\nf -3 -1 -2\n", false);             // before the first entry
    parse("# nothing\n");                                        // no face is fine
}

TEST(obj_file_data, relative_indices_count_back_from_what_was_read)
{
    auto d = parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\nv 1 1 0\nvn 0 0 1\nf -1//-1 -2//-1 -3//-1\n");
    EXPECT_EQ(d.faces[0].vertex_indices, (list{1, 2, 3}));
    EXPECT_EQ(d.faces[1].vertex_indices, (list{4, 3, 2}));
    EXPECT_EQ(d.faces[1].normal_indices, (list{1, 1, 1}));
}

TEST(obj_file_data, separators_comments_and_line_ends)
{
    // Tabs after entries, CR LF line ends, comments, groups and extra
    // coordinates all leave the following lines readable.
    const std::string text = "# a comment\r\no cube\r\nv 0 0 0 1\r\nv 1 0 0\r\nv 0 1 0\r\nv 1 1 0\r\n"
                             "g side\r\ns off\r\nf 1 2 3\t\r\nf 2\t4\t3 \t\r\nvn 0 0 1\r\nf 1//1 2//1 4//1\r\n";
    auto d = parse(text);
    ASSERT_EQ(d.positions.size(), 4u);
    ASSERT_EQ(d.faces.size(), 3u);
    EXPECT_EQ(d.faces[1].vertex_indices, (list{2, 4, 3}));
    EXPECT_EQ(d.faces[2].normal_indices, (list{1, 1, 1}));
}

TEST(obj_file_data, malformed_entry_ends_the_parse)
{
    auto d = parse("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 x 3\nv 5 5 5\n");
    EXPECT_EQ(d.positions.size(), 3u);
    ASSERT_EQ(d.faces.size(), 1u);
    EXPECT_EQ(d.faces[0].vertex_indices, (list{1}));
}

// A generated file: what the writer put in is what the parser gives back.
TEST(obj_file_data, generated_mesh_round_trips)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-10, 10);
    std::ostringstream os;
    os.precision(17);
    obj_file_data expected;
    for (int i = 0; i < 200; ++i) {
        std::array<double, 3> p{u(rng), u(rng), u(rng)};
        expected.positions.push_back(p);
        os << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    for (int i = 0; i < 100; ++i) {
        kesa::sg::obj_face f;
        for (int k = 0; k < 3 + i % 3; ++k)
            f.vertex_indices.push_back(1 + static_cast<std::uint64_t>(rng() % 200));
        os << "f";
        for (std::uint64_t v : f.vertex_indices)
            os << (i % 2 ? "\t" : " ") << v;
        os << (i % 4 == 0 ? "\r\n" : "\n");
        expected.faces.push_back(f);
    }
    const auto d = parse(os.str());
    EXPECT_EQ(d.positions, expected.positions);
    ASSERT_EQ(d.faces.size(), expected.faces.size());
    for (std::size_t i = 0; i < d.faces.size(); ++i)
        EXPECT_EQ(d.faces[i].vertex_indices, expected.faces[i].vertex_indices) << i;
}

TEST(copy_block_3x4, takes_three_rows_of_four)
{
    double m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = i;
    double out[12];
    kesa::math::copy_block_3x4(m, out, 0, 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], i);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    kesa::math::affine3x4 a = kesa::math::affine3x4::zero();
    kesa::math::copy_block_3x4(identity, a.data(), 0, 0);
    EXPECT_EQ(a, kesa::math::affine3x4{});
}

} // namespace
