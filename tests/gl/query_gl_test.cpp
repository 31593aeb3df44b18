#include "kesa/gl/query.h"

#include <new>
#include <thread>

#include "gl_test_support.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_fence_sync.h"
#include "kesa/gl/gl_window.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::test::rgba;
using kesa::test::window_system;
using kesa::test::worker_context;

namespace {

class query_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        kesa::test::use_window_system(window_system::headless);
        main_ = std::make_unique<gl_window>("dummy", 0, 0, 64, 64, ws_popup, false);
        main_->init_gl(false, rgba8, true);
    }
    void TearDown() override { main_.reset(); }

    std::unique_ptr<gl_window> main_;
};

TEST_F(query_test, timestamps_bracket_gpu_work)
{
    query begin;
    query end;
    begin.timestamp(GL_TIMESTAMP);
    for (int i = 0; i < 20; ++i)
        glClear(GL_COLOR_BUFFER_BIT);
    end.timestamp(GL_TIMESTAMP);
    std::uint64_t t0 = 0;
    std::uint64_t t1 = 0;
    begin.get_result(GL_QUERY_RESULT, t0);
    end.get_result(GL_QUERY_RESULT, t1);
    EXPECT_GT(t0, 0u);
    EXPECT_GE(t1, t0);
    EXPECT_TRUE(begin.is_valid());
    EXPECT_TRUE(begin.context_data()->issued);

    begin.delete_gl_objects(); // named again on next use
    EXPECT_EQ(begin.context_data()->name, 0u);
    EXPECT_FALSE(begin.is_valid());
}

TEST_F(query_test, without_a_context_nothing_happens_and_the_report_is_throttled)
{
    query q;
    std::thread bare([&] {
        kesa::test::log_capture log;
        q.timestamp(GL_TIMESTAMP);
        q.timestamp(GL_TIMESTAMP);
        std::uint64_t out = 7;
        q.get_result(GL_QUERY_RESULT, out);
        EXPECT_EQ(out, 7u);
        EXPECT_FALSE(q.is_valid());
        EXPECT_EQ(log.containing("Attempted to retrieve a query context data with no valid OpenGL context.").size(),
                  1u);
    });
    bare.join();
}

TEST_F(query_test, a_query_destroyed_here_releases_its_record_in_another_context_there)
{
    worker_context worker;
    auto q = std::make_unique<query>();
    q->timestamp(GL_TIMESTAMP);
    const GLuint main_name = q->context_data()->name;
    GLuint worker_name = 0;
    worker.run([&](gl_context&) {
        q->timestamp(GL_TIMESTAMP);
        worker_name = q->context_data()->name;
        EXPECT_TRUE(glIsQuery(worker_name));
    });

    q.reset(); // on the main thread: deleted here at once, posted to the worker's context
    EXPECT_FALSE(glIsQuery(main_name));
    worker.run([&](gl_context& context) {
        EXPECT_TRUE(glIsQuery(worker_name)); // the release waits for the context's turn
        context.release_current();           // runs it
        context.make_current();
        EXPECT_FALSE(glIsQuery(worker_name));
    });
    check_leftover_queries();
}

TEST_F(query_test, a_late_release_never_takes_the_record_of_a_query_made_at_the_same_address)
{
    worker_context worker;
    alignas(query) unsigned char storage[sizeof(query)];
    auto* first = new (storage) query();
    worker.run([&](gl_context&) { first->timestamp(GL_TIMESTAMP); });
    first->~query(); // the worker's record is released by a command still queued there

    auto* second = new (storage) query();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    worker.run([&](gl_context& context) {
        second->timestamp(GL_TIMESTAMP);
        const GLuint name = second->context_data()->name;
        context.release_current(); // runs the first query's release
        context.make_current();
        EXPECT_EQ(second->context_data()->name, name);
        EXPECT_TRUE(second->is_valid());
        std::uint64_t t = 0;
        second->get_result(GL_QUERY_RESULT, t);
        EXPECT_GT(t, 0u);
        second->~query(); // current here: released at once
    });
    check_leftover_queries();
}

TEST_F(query_test, deleting_gl_objects_reaches_every_context)
{
    worker_context worker;
    query q;
    q.timestamp(GL_TIMESTAMP);
    worker.run([&](gl_context&) { q.timestamp(GL_TIMESTAMP); });
    q.delete_gl_objects();
    EXPECT_EQ(q.context_data()->name, 0u);
    worker.run([&](gl_context& context) {
        EXPECT_NE(q.context_data()->name, 0u);
        context.swap_buffers(); // runs the posted deletion
        EXPECT_EQ(q.context_data()->name, 0u);
        EXPECT_FALSE(q.context_data()->issued);
    });
}

TEST_F(query_test, leftover_queries_are_reported)
{
    kesa::test::log_capture log;
    {
        query left;
        check_leftover_queries();
    }
    EXPECT_EQ(log.containing("Left with 1 queries.").size(), 1u);
    EXPECT_EQ(log.containing("Unexpected left over gl::queries").size(), 1u);
    check_leftover_queries();
    EXPECT_EQ(log.containing("Left with").size(), 1u);
}

TEST_F(query_test, a_fence_makes_one_context_wait_for_the_writes_of_another)
{
    const GLuint texture = kesa::test::make_texture({0, 0, 0, 0});
    glFinish();
    worker_context writer;
    gl_fence_sync fence;
    const rgba written{200, 100, 50, 255};
    writer.run([&](gl_context&) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, written.data());
        fence.insert();
        glFlush(); // the fence must reach the GPU before another context waits on it
    });
    EXPECT_TRUE(fence.is_pending());
    EXPECT_TRUE(fence.wait());
    EXPECT_FALSE(fence.wait());
    EXPECT_EQ(kesa::test::read_texture(texture), written);

    const rgba rewritten{1, 2, 3, 4};
    writer.run([&](gl_context&) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rewritten.data());
        fence.insert();
        glFlush();
    });
    fence.client_wait(); // this thread waits
    EXPECT_FALSE(fence.is_pending());
    EXPECT_EQ(kesa::test::read_texture(texture), rewritten);
    glDeleteTextures(1, &texture);
}

TEST_F(query_test, inserting_over_a_pending_fence_keeps_the_pending_one)
{
    kesa::test::log_capture log;
    gl_fence_sync fence;
    fence.client_wait(); // nothing pending: nothing happens
    fence.insert();
    fence.insert();
    EXPECT_EQ(log.containing("fence_id_ == 0").size(), 1u);
    EXPECT_TRUE(fence.wait());
    EXPECT_FALSE(fence.wait());

    gl_fence_sync moved;
    fence.insert();
    moved = std::move(fence);
    EXPECT_FALSE(fence.is_pending());
    EXPECT_TRUE(moved.is_pending());
}

} // namespace
