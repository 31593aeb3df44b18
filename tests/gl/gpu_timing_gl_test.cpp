// The profiler's GPU timing on the GL layer: GPU-flagged sections measured
// with timestamp queries of the main context, read in its swap hooks.
#include "kesa/monitoring/gpu_timing.h"

#include <thread>

#include "gl_test_support.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_window.h"
#include "kesa/monitoring/section_record.h"

using kesa::monitoring::gpu_query_manager;
using kesa::monitoring::profiler;
using kesa::test::window_system;

TEST(gpu_timing_gl, flagged_sections_are_timed_on_the_main_context)
{
    kesa::test::use_window_system(window_system::headless);
    kesa::gl::gl_window main("dummy", 0, 0, 512, 512, kesa::gl::ws_popup, false);
    main.init_gl(false, kesa::gl::rgba8, true); // its first frame makes it the main context
    auto& timing = gpu_query_manager::instance();
    ASSERT_NE(timing.get_backend(), nullptr);
    EXPECT_TRUE(timing.is_current_context_main());

    profiler record("draw", true, true);
    for (int frame = 0; frame < 6; ++frame) {
        record.start();
        for (int i = 0; i < 20; ++i)
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        record.stop();
        EXPECT_TRUE(main.get_context().swap_buffers());
    }
    // Each swap reads the timestamps of two frames before (the first two
    // read the ones the first start primed).
    EXPECT_EQ(record.get_gpu_count(), 6);
    EXPECT_GT(record.get_gpu_max(), 0.0);
    EXPECT_GT(timing.get_gpu_frame_ms(), 0.0);

    // A worker's context is not the main one.
    bool worker_main = true;
    std::thread worker([&] {
        auto context = kesa::gl::gl_context::create_shared(kesa::gl::rgba8);
        context->make_current();
        worker_main = timing.is_current_context_main();
        context->release_current();
    });
    worker.join();
    EXPECT_FALSE(worker_main);
}
