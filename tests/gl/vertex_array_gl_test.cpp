#include "kesa/gl/vertex_array.h"

#include <vector>

#include "draw_test_support.h"
#include "kesa/gl/gl_context.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::test::blank;
using kesa::test::white;
using kesa::test::worker_context;

namespace {

class vao_test : public kesa::test::draw_fixture {
protected:
    void TearDown() override
    {
        glDeleteBuffers(static_cast<GLsizei>(buffers_.size()), buffers_.data());
        draw_fixture::TearDown();
    }

    /// A buffer of 2D positions (x, y floats).
    GLuint positions(const std::vector<float>& xy)
    {
        GLuint b = 0;
        glCreateBuffers(1, &b);
        glNamedBufferData(b, static_cast<GLsizeiptr>(xy.size() * sizeof(float)), xy.data(), GL_STATIC_DRAW);
        buffers_.push_back(b);
        return b;
    }

    /// Attribute 0 (the position) as two floats from binding 0 of `buffer`.
    static void describe(vertex_array& va, GLuint buffer)
    {
        va.clear();
        va.vertex_buffer(0) = {buffer, 0, 8};
        va.attribute(0) = {0, 2, GL_FLOAT, false, 0};
    }

    static void draw_triangle(vertex_array& va)
    {
        va.bind();
        glDrawArrays(GL_TRIANGLES, 0, 3);
        va.unbind();
    }

    static GLint attribute_enabled(GLuint vao, GLuint index)
    {
        GLint enabled = -1;
        glGetVertexArrayIndexediv(vao, index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        return enabled;
    }

    std::vector<GLuint> buffers_;
};

TEST_F(vao_test, draws_its_description_and_follows_each_change)
{
    glColor4f(1, 1, 1, 1);
    const GLuint low = positions({0, 0, 20, 0, 0, 20});
    const GLuint high = positions({40, 40, 60, 40, 40, 60});
    vertex_array va;
    describe(va, low);
    draw_triangle(va);
    auto image = pixels();
    EXPECT_EQ(at(image, 5, 5), white);
    EXPECT_EQ(at(image, 45, 45), blank);
    auto* record = gl_context::get_current_context()->find_vertex_array_data(&va);
    ASSERT_NE(record, nullptr);
    const GLuint vao = record->vao_;
    EXPECT_TRUE(glIsVertexArray(vao));

    clear();
    va.vertex_buffer(0).buffer = high;
    draw_triangle(va);
    image = pixels();
    EXPECT_EQ(at(image, 5, 5), blank);
    EXPECT_EQ(at(image, 45, 45), white);
    EXPECT_EQ(record->vao_, vao); // brought up to date, not made again

    // Indexed through the element buffer: vertices 2, 1, 0 of the low triangle.
    GLuint indices = 0;
    const GLuint order[3] = {2, 1, 0};
    glCreateBuffers(1, &indices);
    glNamedBufferData(indices, sizeof order, order, GL_STATIC_DRAW);
    buffers_.push_back(indices);
    va.vertex_buffer(0).buffer = low;
    va.element_buffer() = indices;
    clear();
    va.bind();
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    va.unbind();
    EXPECT_EQ(at(pixels(), 5, 5), white);
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // Deleted everywhere, made again at the next bind.
    va.reset_contexts();
    EXPECT_EQ(record->vao_, 0u);
    EXPECT_FALSE(glIsVertexArray(vao));
    clear();
    va.bind();
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    va.unbind();
    EXPECT_EQ(at(pixels(), 5, 5), white);
}

// The same array in two contexts: each has its own VAO, each brings it up
// to date at its next bind, undoing every index applied before (gaps too).
TEST_F(vao_test, each_context_keeps_its_own_vao_up_to_date)
{
    const GLuint low = positions({0, 0, 20, 0, 0, 20});
    vertex_array va;
    describe(va, low);
    va.attribute(3) = {0, 2, GL_FLOAT, false, 0};
    va.bind();
    va.unbind();
    GLuint main_vao = gl_context::get_current_context()->find_vertex_array_data(&va)->vao_;
    EXPECT_EQ(attribute_enabled(main_vao, 3), GL_TRUE);

    worker_context worker;
    GLuint worker_vao = 0;
    worker.run([&](gl_context& context) {
        va.bind();
        va.unbind();
        worker_vao = context.find_vertex_array_data(&va)->vao_;
        EXPECT_EQ(attribute_enabled(worker_vao, 0), GL_TRUE);
        EXPECT_EQ(attribute_enabled(worker_vao, 3), GL_TRUE);
    });

    va.clear();
    va.vertex_buffer(1) = {low, 0, 8};
    va.attribute(1) = {1, 2, GL_FLOAT, false, 0};
    va.bind();
    va.unbind();
    for (GLuint i : {0u, 2u, 3u})
        EXPECT_EQ(attribute_enabled(main_vao, i), GL_FALSE) << i;
    EXPECT_EQ(attribute_enabled(main_vao, 1), GL_TRUE);
    GLint binding0 = -1;
    glGetVertexArrayIndexediv(main_vao, 0, GL_VERTEX_BINDING_BUFFER, &binding0);
    EXPECT_EQ(binding0, 0);
    worker.run([&](gl_context&) {
        EXPECT_EQ(attribute_enabled(worker_vao, 3), GL_TRUE); // not bound there since
        va.bind();
        va.unbind();
        EXPECT_EQ(attribute_enabled(worker_vao, 3), GL_FALSE);
        EXPECT_EQ(attribute_enabled(worker_vao, 1), GL_TRUE);
    });
}

TEST_F(vao_test, an_array_dropped_elsewhere_releases_its_vao_when_that_context_next_runs_its_commands)
{
    kesa::test::log_capture log;
    const GLuint low = positions({0, 0, 20, 0, 0, 20});
    worker_context worker;
    auto va = std::make_unique<vertex_array>();
    describe(*va, low);
    GLuint worker_vao = 0;
    const vertex_array* address = va.get();
    worker.run([&](gl_context& context) {
        va->bind();
        va->unbind();
        worker_vao = context.find_vertex_array_data(address)->vao_;
    });
    va->bind(); // here as well
    va->unbind();
    va.reset();
    EXPECT_EQ(gl_context::get_current_context()->find_vertex_array_data(address), nullptr);
    worker.run([&](gl_context& context) {
        auto* left = context.find_vertex_array_data(address);
        ASSERT_NE(left, nullptr);
        EXPECT_TRUE(left->orphaned);
        EXPECT_TRUE(glIsVertexArray(worker_vao));
        context.run_commands();
        EXPECT_EQ(context.find_vertex_array_data(address), nullptr);
        EXPECT_FALSE(glIsVertexArray(worker_vao));
    });
    EXPECT_TRUE(log.containing("KESA_ASSERT").empty());
    EXPECT_EQ(vertex_array::live_count(), 0u);
}

TEST_F(vao_test, a_context_destroyed_first_leaves_the_array_nothing_to_release)
{
    kesa::test::log_capture log;
    const GLuint low = positions({0, 0, 20, 0, 0, 20});
    vertex_array va;
    describe(va, low);
    {
        worker_context worker;
        worker.run([&](gl_context&) {
            va.bind();
            va.unbind();
        });
    } // the worker's context goes, with its record
    glColor4f(1, 1, 1, 1);
    draw_triangle(va);
    EXPECT_EQ(at(pixels(), 5, 5), white);
    EXPECT_TRUE(log.containing("KESA_ASSERT").empty());
}

TEST_F(vao_test, arrays_left_at_shutdown_are_reported_and_a_bind_without_context_does_nothing)
{
    vertex_array va;
    kesa::test::log_capture log;
    worker_context bare(false);
    bare.run_bare([&] { va.bind(); });
    EXPECT_EQ(log.containing("Assertion: context").size(), 1u);

    vertex_array::report_leaks();
    const auto lines = log.containing("Left with ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Left with 1 vertex arrays.");
    EXPECT_EQ(lines[0].level, kesa::log_level_warning);
}

} // namespace
