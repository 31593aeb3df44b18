// Render groups on the CPU side: layers lie back to back, quads become two
// triangles of group-wide indices, and the quad operations move texture
// coordinates as the effects expect.
#include "kesa/gl/render_group.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using kesa::gl::primitive_t;
using kesa::gl::render_group;

namespace {

using uv = std::array<float, 2>;

std::array<uv, 4> tex_coords(const render_group::quad& q)
{
    std::array<uv, 4> out{};
    for (int i = 0; i < 4; ++i)
        out[i] = {q[i].tex_coord[0], q[i].tex_coord[1]};
    return out;
}

TEST(render_group, layers_lie_back_to_back_with_group_wide_indices)
{
    render_group g;
    g.add_layer("a");
    g.add_quad().reset();
    g.add_layer("b");
    g.add_quad().reset();
    const auto& b = g.get_layers()[1];
    EXPECT_EQ(b.first_vertex, 4u);
    EXPECT_EQ(b.first_index, 6u);
    EXPECT_EQ(b.vertex_count, 4u);
    EXPECT_EQ(b.index_count, 6u);
    EXPECT_EQ(b.prim_type, primitive_t::triangles);
    const std::vector<std::uint32_t> second(g.get_indices().begin() + 6, g.get_indices().end());
    EXPECT_EQ(second, (std::vector<std::uint32_t>{4, 7, 6, 4, 6, 5}));

    // A quad on an empty group makes the layer with the empty name.
    render_group empty;
    empty.add_quad();
    ASSERT_EQ(empty.get_layers().size(), 1u);
    EXPECT_EQ(empty.get_layers()[0].name, "");
    EXPECT_EQ(empty.get_layers()[0].size, -1.0f);
    EXPECT_FALSE(empty.draw("missing")); // no GL call for a missing name
}

TEST(render_group, indices_do_not_wrap_past_65536_vertices)
{
    render_group g;
    for (int i = 0; i < 16385; ++i)
        g.add_quad();
    const auto& indices = g.get_indices();
    EXPECT_EQ(indices[indices.size() - 6], 65536u);
    EXPECT_EQ(indices[indices.size() - 5], 65539u);
    EXPECT_EQ(g.get_layers()[0].vertex_count, 65540u);
}

TEST(render_group, switching_primitive_type_is_reported)
{
    render_group g;
    g.add_layer("dots").prim_type = primitive_t::points;
    kesa::test::log_capture log;
    g.add_quad();
    EXPECT_EQ(log.containing("Cannot switch primitive type.").size(), 1u);
    EXPECT_EQ(g.get_layers()[0].prim_type, primitive_t::triangles);
}

TEST(render_group, quad_operations_move_texture_coordinates)
{
    struct row {
        const char* name;
        void (*apply)(render_group::quad&);
        std::array<uv, 4> expected; // at the corners (0,0), (1,0), (1,1), (0,1)
    };
    const row rows[] = {
        {"reset", [](render_group::quad&) {}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        {"flip_vertical", [](render_group::quad& q) { q.flip_vertical(); }, {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}},
        {"flip_horizontal", [](render_group::quad& q) { q.flip_horizontal(); }, {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}}},
        {"transpose", [](render_group::quad& q) { q.transpose(); }, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}},
        {"transpose_flip_vertical",
         [](render_group::quad& q) {
             q.transpose();
             q.flip_vertical();
         },
         {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        render_group g;
        auto q = g.add_quad();
        q.reset();
        q[1].color[0] = 0.5f; // colours travel with the texture coordinates
        r.apply(q);
        EXPECT_EQ(tex_coords(q), r.expected);
        // Corners keep their places.
        const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(q[i].position[0], corners[i][0]);
            EXPECT_EQ(q[i].position[1], corners[i][1]);
            if (q[i].tex_coord[0] == 1 && q[i].tex_coord[1] == 0) {
                EXPECT_EQ(q[i].color[0], 0.5f);
            }
        }
    }
}

} // namespace
