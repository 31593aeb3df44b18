#include "kesa/gl/gl_vertex.h"

#include <thread>
#include <vector>

#include "draw_test_support.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::test::blank;
using kesa::test::rgba;

namespace {

using vertex_array_test = kesa::test::draw_fixture;

// A vertex of any layout at (x, y) with colour `c` where the layout has one
// and texture coordinates (s, 0.5[, 0]).
template <class V>
V vertex(float x, float y, const float (&c)[4], float s)
{
    V v;
    v.v[0] = x;
    v.v[1] = y;
    if constexpr (requires { v.c; })
        for (int i = 0; i < 4; ++i)
            v.c[i] = c[i];
    if constexpr (requires { v.t; }) {
        v.t[0] = s;
        v.t[1] = 0.5f;
    }
    return v;
}

template <class V>
std::vector<V> quad(float x0, float y0, float x1, float y1, const float (&c)[4], float s)
{
    return {vertex<V>(x0, y0, c, s), vertex<V>(x0, y1, c, s), vertex<V>(x1, y0, c, s), vertex<V>(x1, y1, c, s)};
}

template <class V>
class every_layout : public vertex_array_test {};

using layouts = ::testing::Types<gl_vertex_v2f, gl_vertex_v3f, gl_vertex_c4f_v2f, gl_vertex_c4f_v3f, gl_vertex_t2f_v2f,
                                 gl_vertex_t2f_v3f, gl_vertex_t3f_v3f, gl_vertex_c4f_n3f_v3f, gl_vertex_c4f_t2f_v3f,
                                 gl_vertex_t2f_n3f_v3f>;
TYPED_TEST_SUITE(every_layout, layouts);

// Positions, colours and texture coordinates each reach GL from their own
// offset: a quad in one corner, red where the layout gives the colour (the
// current colour is blue) and the right texel of a red | green texture
// where it has texture coordinates.
TYPED_TEST(every_layout, draws_its_positions_colours_and_texture_coordinates)
{
    using V = TypeParam;
    constexpr bool has_colour = requires(V v) { v.c; };
    constexpr bool has_texture = requires(V v) { v.t; };
    GLuint texture = 0;
    if constexpr (has_texture) {
        const rgba texels[2] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    glColor4f(0, 0, 1, 1);
    const float red[4] = {1, 0, 0, 1};
    for (bool use_vbo : {false, true}) {
        this->clear();
        gl_vertex_array<V> array(use_vbo);
        array.update(quad<V>(40, 40, 60, 60, red, 0.75f), GL_STREAM_DRAW);
        ASSERT_EQ(array.count(), 4);
        array.draw(GL_TRIANGLE_STRIP);
        const auto image = this->pixels();
        const rgba expected = has_texture ? rgba{0, 255, 0, 255} : has_colour ? rgba{255, 0, 0, 255}
                                                                              : rgba{0, 0, 255, 255};
        EXPECT_EQ(this->at(image, 50, 50), expected) << "vbo " << use_vbo;
        EXPECT_EQ(this->at(image, 41, 59), expected) << "vbo " << use_vbo;
        EXPECT_EQ(this->at(image, 39, 50), blank) << "vbo " << use_vbo;
        EXPECT_EQ(this->at(image, 50, 61), blank) << "vbo " << use_vbo;
    }
    if constexpr (has_texture) {
        glDisable(GL_TEXTURE_2D);
        glDeleteTextures(1, &texture);
    }
}

TEST_F(vertex_array_test, growing_keeps_the_vertices_and_adds_the_layouts_default_vertex)
{
    gl_vertex_array<gl_vertex_c4f_v2f> coloured;
    ASSERT_TRUE(coloured.init(2, GL_STREAM_DRAW));
    gl_vertex_c4f_v2f* v = coloured.map_buffer();
    v[0] = {{0.1f, 0.2f, 0.3f, 0.4f}, {5, 6}};
    v[1] = {{0.5f, 0.6f, 0.7f, 0.8f}, {7, 8}};
    coloured.unmap_buffer();
    ASSERT_TRUE(coloured.init(4, GL_STREAM_DRAW));
    gl_vertex_array<gl_vertex_c4f_v2f> copy(coloured);
    for (auto* array : {&coloured, &copy}) {
        v = array->map_buffer();
        EXPECT_EQ(v[0].c[2], 0.3f);
        EXPECT_EQ(v[1].v[1], 8.0f);
        for (int i = 2; i < 4; ++i) {
            EXPECT_EQ((std::vector<float>(v[i].c, v[i].c + 4)), (std::vector<float>{1, 1, 1, 1}));
            EXPECT_EQ((std::vector<float>(v[i].v, v[i].v + 2)), (std::vector<float>{0, 0}));
        }
        array->unmap_buffer();
    }

    gl_vertex_array<gl_vertex_c4f_n3f_v3f> lit;
    lit.init(1, GL_STREAM_DRAW);
    lit.init(2, GL_STREAM_DRAW);
    const gl_vertex_c4f_n3f_v3f* w = lit.map_buffer();
    EXPECT_EQ((std::vector<float>(w[1].c, w[1].c + 4)), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ((std::vector<float>(w[1].n, w[1].n + 3)), (std::vector<float>{0, 0, 1}));
    lit.unmap_buffer();
}

// Vertices beyond 65,536 are reached by 32-bit indices and first offsets,
// in client memory and in a buffer that grew from four vertices.
TEST_F(vertex_array_test, vertices_past_sixty_five_thousand_are_drawn_where_they_are)
{
    constexpr std::uint32_t count = 70000;
    constexpr std::uint32_t first = 65537; // 1 if anything wrapped at 16 bits
    std::vector<gl_vertex_v2f> vertices(count, gl_vertex_v2f{{-50, -50}});
    vertices[first] = {{10, 10}};
    vertices[first + 1] = {{30, 10}};
    vertices[first + 2] = {{10, 30}};
    glColor4f(1, 1, 1, 1);
    for (bool use_vbo : {false, true}) {
        gl_vertex_array<gl_vertex_v2f> array(use_vbo);
        array.update(std::vector<gl_vertex_v2f>(4, gl_vertex_v2f{{-50, -50}}), GL_STREAM_DRAW);
        array.update(vertices, GL_STREAM_DRAW);
        ASSERT_EQ(array.count(), static_cast<std::int32_t>(count));
        if (use_vbo) {
            EXPECT_EQ(array.get_vbo()->get_size(), static_cast<std::int64_t>(count * sizeof(gl_vertex_v2f)));
        }

        clear();
        array.draw_arrays(GL_TRIANGLES, first, 3);
        EXPECT_EQ(pixels()[15 * size + 15], kesa::test::white) << "vbo " << use_vbo;
        clear();
        array.draw_elements(GL_TRIANGLES, {first, first + 1, first + 2});
        EXPECT_EQ(pixels()[15 * size + 15], kesa::test::white) << "vbo " << use_vbo;
    }
}

TEST_F(vertex_array_test, ranges_outside_the_vertices_draw_nothing)
{
    kesa::test::log_capture log;
    glColor4f(1, 1, 1, 1);
    gl_vertex_array<gl_vertex_v2f> array;
    array.draw(GL_TRIANGLE_STRIP); // no vertices yet
    array.update(std::vector<gl_vertex_v2f>{{{0, 0}}, {{0, 64}}, {{64, 0}}, {{64, 64}}}, GL_STREAM_DRAW);
    array.draw_arrays(GL_TRIANGLE_STRIP, 2, 3);
    array.draw_arrays(GL_TRIANGLE_STRIP, 0, 0);
    array.draw_arrays(GL_TRIANGLE_STRIP, 0xFFFFFFFFu, 2); // would wrap to 1 in 32 bits
    EXPECT_TRUE(log.records().empty());
    array.draw_elements(GL_TRIANGLES, {0, 1, 4});
    EXPECT_EQ(log.containing("gl_vertex_array::draw_elements : index out of range").size(), 1u);
    EXPECT_EQ(lit_count(), 0);

    // An empty update changes nothing: the last vertices draw again.
    array.update({}, GL_STREAM_DRAW);
    array.draw(GL_TRIANGLE_STRIP);
    EXPECT_EQ(lit_count(), size * size);
}

TEST_F(vertex_array_test, mapping_twice_is_reported_and_gives_the_same_memory)
{
    glColor4f(1, 1, 1, 1);
    for (bool use_vbo : {false, true}) {
        kesa::test::log_capture log;
        gl_vertex_array<gl_vertex_v2f> array(use_vbo);
        ASSERT_TRUE(array.init(3, GL_STREAM_DRAW));
        gl_vertex_v2f* first = array.map_buffer();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(array.map_buffer(), first);
        EXPECT_EQ(log.containing("gl_vertex_array::map_buffer : a buffer is already mapped").size(), 1u);
        first[0] = {{0, 0}};
        first[1] = {{0, 20}};
        first[2] = {{20, 0}};
        array.unmap_buffer();
        array.unmap_buffer();
        EXPECT_EQ(log.containing("gl_vertex_array::unmap_buffer : no buffer was mapped").size(), 1u);
        clear();
        array.draw_arrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(pixels()[5 * size + 5], kesa::test::white) << "vbo " << use_vbo;
    }
}

TEST_F(vertex_array_test, drawing_leaves_the_client_arrays_disabled_and_no_array_buffer_bound)
{
    const GLenum arrays[] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY};
    const float c[4] = {1, 1, 1, 1};
    for (bool use_vbo : {false, true}) {
        for (GLenum a : arrays)
            glEnableClientState(a);
        gl_vertex_array<gl_vertex_c4f_t2f_v3f> array(use_vbo);
        array.update(quad<gl_vertex_c4f_t2f_v3f>(0, 0, 8, 8, c, 0), GL_STREAM_DRAW);
        array.draw(GL_TRIANGLE_STRIP);
        for (GLenum a : arrays)
            EXPECT_FALSE(glIsEnabled(a)) << a << " vbo " << use_vbo;
        GLint bound = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
    }
}

// Handles die on threads without a context, several at once: the names wait
// for the next collection on a thread with one.
TEST_F(vertex_array_test, dropped_buffers_wait_for_the_next_collection_whatever_thread_drops_them)
{
    std::vector<std::shared_ptr<gl_vbo>> buffers;
    for (int i = 0; i < 200; ++i)
        buffers.push_back(gl_vbo::create(64, GL_STATIC_DRAW, nullptr));
    std::vector<GLuint> names;
    for (const auto& b : buffers)
        names.push_back(b->get_id());
    std::vector<std::thread> droppers;
    for (int t = 0; t < 4; ++t) {
        std::vector<std::shared_ptr<gl_vbo>> share(buffers.begin() + t * 50, buffers.begin() + (t + 1) * 50);
        droppers.emplace_back([share = std::move(share)]() mutable {
            while (!share.empty())
                share.pop_back();
        });
    }
    buffers.clear();
    for (auto& t : droppers)
        t.join();
    for (GLuint name : names)
        EXPECT_TRUE(glIsBuffer(name));
    gl_vbo::delete_pending();
    for (GLuint name : names)
        EXPECT_FALSE(glIsBuffer(name));

    auto last = gl_vbo::create(16, GL_STATIC_DRAW, nullptr);
    const GLuint last_name = last->get_id();
    last.reset();
    gl_vbo::destroy_pending();
    EXPECT_FALSE(glIsBuffer(last_name));
}

TEST_F(vertex_array_test, a_buffer_gl_refuses_is_no_buffer)
{
    kesa::test::log_capture log;
    EXPECT_EQ(gl_vbo::create(-1, GL_STATIC_DRAW, nullptr), nullptr);
    const auto lines = log.containing("gl_vbo::create() failed.");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].module, "global.gl");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
