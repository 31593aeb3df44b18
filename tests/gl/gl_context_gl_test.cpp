#include "kesa/gl/gl_context.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "gl_test_support.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/gl_hooks.h"
#include "kesa/gl/gl_limits.h"
#include "kesa/gl/gl_options.h"
#include "kesa/gl/gl_window.h"
#include "kesa/log_manager.h"
#include "tests/support/test_support.h"

using kesa::gl::gl_context;
using kesa::gl::gl_hooks;
using kesa::gl::gl_window;
using kesa::test::rgba;
using kesa::test::window_system;

namespace {

// The application's hidden main window, with its context current.
std::unique_ptr<gl_window> make_main_window(std::int32_t type = kesa::gl::rgba8)
{
    auto w = std::make_unique<gl_window>("dummy", 0, 0, 256, 256, kesa::gl::ws_popup, false);
    w->init_gl(false, type, true);
    return w;
}

class gl_context_test : public ::testing::TestWithParam<window_system> {
protected:
    void SetUp() override { kesa::test::use_window_system(GetParam()); }
};

INSTANTIATE_TEST_SUITE_P(both, gl_context_test,
                         ::testing::Values(window_system::headless, window_system::window_system),
                         kesa::test::window_system_name);

TEST_P(gl_context_test, main_window_renders_and_reads_limits_once)
{
    kesa::test::log_capture log;
    auto main = make_main_window();
    ASSERT_NE(main->get_context().get_render_context(), nullptr);
    EXPECT_EQ(gl_context::get_current_context(), &main->get_context());
    EXPECT_TRUE(gl_context::is_current_context_main()); // the first frame swapped

    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(kesa::test::read_pixel(10, 10), (rgba{255, 128, 0, 255}));

    EXPECT_GE(kesa::gl::max_texture_width(), 4096);
    EXPECT_EQ(kesa::gl::max_texture_height(), kesa::gl::max_texture_width());
    EXPECT_EQ(kesa::gl::max_framebuffer_width(), kesa::gl::max_texture_width());
    EXPECT_EQ(log.containing("GL - Max texture size ").size(), 1u);
    EXPECT_EQ(log.containing("GL - Max framebuffer size ").size(), 1u);
    EXPECT_EQ(log.containing("GLEW initialized successfully").size(), 1u);

    // A second window initialises without reading the limits again.
    auto second = make_main_window();
    EXPECT_EQ(log.containing("GL - Max texture size ").size(), 1u);
    EXPECT_EQ(log.containing("GLEW initialized successfully").size(), 1u);
    EXPECT_TRUE(log.containing("4.6 is not available").size() >= 1u); // llvmpipe stops at 4.5
    EXPECT_TRUE(main->get_context().share_lists(second->get_context()));
}

TEST_P(gl_context_test, texture_made_in_one_context_is_read_in_another_thread)
{
    auto main = make_main_window();
    const GLuint texture = kesa::test::make_texture({10, 20, 30, 40});
    glFinish();

    rgba seen{};
    bool was_current = false;
    std::thread worker([&] {
        auto context = gl_context::create_shared(kesa::gl::rgba8);
        ASSERT_NE(context, nullptr);
        was_current = context->make_current();
        seen = kesa::test::read_texture(texture);
        context->release_current();
        EXPECT_EQ(gl_context::get_current_context(), nullptr);
    });
    worker.join();
    EXPECT_TRUE(was_current);
    EXPECT_EQ(seen, (rgba{10, 20, 30, 40}));
    // The main thread's context is untouched by the worker.
    EXPECT_EQ(gl_context::get_current_context(), &main->get_context());
    EXPECT_EQ(kesa::test::read_texture(texture), (rgba{10, 20, 30, 40}));
    glDeleteTextures(1, &texture);
}

TEST_P(gl_context_test, commands_posted_from_another_thread_run_on_the_owning_thread)
{
    auto main = make_main_window();
    auto& context = main->get_context();
    const auto owner = std::this_thread::get_id();
    std::vector<std::thread::id> ran_on;
    GLint bound = -1;
    std::thread poster([&] {
        context.post_command([&] {
            ran_on.push_back(std::this_thread::get_id());
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound); // needs the context current here
        });
    });
    poster.join();
    EXPECT_TRUE(ran_on.empty()); // nothing runs on the posting thread
    context.swap_buffers();
    ASSERT_EQ(ran_on.size(), 1u);
    EXPECT_EQ(ran_on[0], owner);
    EXPECT_EQ(bound, 0);

    // A command posted while commands run waits for the next run.
    context.post_command([&] { context.post_command([&] { ran_on.push_back(owner); }); });
    context.release_current();
    EXPECT_EQ(ran_on.size(), 1u);
    context.make_current(); // runs the command posted during the release
    EXPECT_EQ(ran_on.size(), 2u);
}

TEST_P(gl_context_test, swap_raises_the_hooks_in_order)
{
    auto main = make_main_window();
    std::vector<gl_hooks::gl_event> events;
    auto& hooks = gl_hooks::instance();
    const auto a = hooks.add_hook(gl_hooks::before_swap, [&](gl_hooks::gl_event e) { events.push_back(e); });
    const auto b = hooks.add_hook(gl_hooks::after_swap, [&](gl_hooks::gl_event e) { events.push_back(e); });
    const auto c = hooks.add_hook(gl_hooks::after_swap_last, [&](gl_hooks::gl_event e) { events.push_back(e); });
    const auto d = hooks.add_hook(gl_hooks::context_release, [&](gl_hooks::gl_event e) {
        events.push_back(e);
        // The context being released is current when its objects go.
        EXPECT_NE(kesa::gl::platform::gl_platform::current_context(), nullptr);
    });
    EXPECT_TRUE(main->get_context().swap_buffers());
    EXPECT_EQ(events, (std::vector<gl_hooks::gl_event>{gl_hooks::before_swap, gl_hooks::after_swap,
                                                       gl_hooks::after_swap_last}));
    events.clear();
    main->get_context().destroy_context();
    EXPECT_EQ(events, std::vector<gl_hooks::gl_event>{gl_hooks::context_release});

    // A swap without a GL context fails and still raises the after-swap hooks.
    kesa::test::log_capture log;
    events.clear();
    EXPECT_FALSE(main->get_context().swap_buffers());
    EXPECT_EQ(events.size(), 3u);
    EXPECT_EQ(log.containing("swap_buffers : SwapBuffers() failed : ").size(), 1u);
    for (auto id : {a, b, c, d})
        EXPECT_TRUE(hooks.remove_hook(id));
}

TEST_P(gl_context_test, making_current_a_context_busy_on_another_thread_fails_after_ten_attempts)
{
    auto main = make_main_window();
    std::mutex m;
    std::condition_variable cv;
    bool worker_ready = false;
    bool done = false;
    std::unique_ptr<gl_context> context;
    std::thread worker([&] {
        context = gl_context::create_shared(kesa::gl::rgba8);
        context->make_current();
        std::unique_lock<std::mutex> lock(m);
        worker_ready = true;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
        context->release_current();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return worker_ready; });
    }
    kesa::test::log_capture log;
    EXPECT_FALSE(context->make_current());
    EXPECT_EQ(log.containing("make_current : wglMakeCurrent() failed (attempt ").size(), 10u);
    EXPECT_EQ(log.containing("make_current : wglMakeCurrent() failed.").size(), 1u);
    // The thread keeps its own context.
    EXPECT_EQ(gl_context::get_current_context(), &main->get_context());
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    worker.join();
    context.reset();
}

TEST_P(gl_context_test, a_context_replaced_on_its_thread_can_be_made_current_on_another)
{
    auto main = make_main_window();
    auto output = make_main_window(); // current on this thread now, in place of the main context
    EXPECT_EQ(gl_context::get_current_context(), &output->get_context());
    rgba seen{};
    bool made_current = false;
    std::thread draw_thread([&] {
        made_current = main->get_context().make_current();
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        seen = kesa::test::read_pixel(2, 2);
        main->get_context().release_current();
    });
    draw_thread.join();
    EXPECT_TRUE(made_current);
    EXPECT_EQ(seen, (rgba{255, 0, 255, 255}));
}

TEST_P(gl_context_test, destroying_a_context_that_is_not_current_restores_the_current_one)
{
    auto main = make_main_window();
    auto other = gl_context::create_shared(kesa::gl::rgba8);
    ASSERT_NE(other, nullptr);
    // init without make-current left the main context bound.
    EXPECT_EQ(gl_context::get_current_context(), &main->get_context());
    other->destroy_context();
    EXPECT_EQ(other->get_render_context(), nullptr);
    EXPECT_EQ(gl_context::get_current_context(), &main->get_context());
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(kesa::test::read_pixel(0, 0), (rgba{0, 255, 0, 255}));

    kesa::test::log_capture log;
    other->post_command([] { FAIL() << "a command for a context without GL context ran"; });
    EXPECT_EQ(log.containing("Command sent to an invalid gl_context.").size(), 1u);
}

TEST_P(gl_context_test, create_shared_without_window_or_context_is_null)
{
    EXPECT_EQ(gl_context::create_shared(kesa::gl::rgba8), nullptr);
}

TEST_P(gl_context_test, deep_colour_follows_the_pixel_format_and_the_ldr_toggle)
{
    auto main = make_main_window();
    EXPECT_FALSE(gl_context::is_deep_color_usable());
    main->get_context().set_deep_color(true);
    EXPECT_TRUE(gl_context::is_deep_color_usable());
    kesa::config_singleton::set_toggle(kesa::menu_cs_force_ldr_timeline, true);
    EXPECT_FALSE(gl_context::is_deep_color_usable());
    kesa::config_singleton::set_toggle(kesa::menu_cs_force_ldr_timeline, false);
}

TEST(gl_context_formats, window_system_without_deep_colour_visuals_falls_back_with_a_log_line)
{
    kesa::test::use_window_system(window_system::window_system);
    kesa::test::log_capture log;
    auto w = make_main_window(kesa::gl::rgba16f);
    EXPECT_EQ(log.containing("OPENGL FAILED to find a suitable pixel_format for context_type: 2").size(), 1u);
    ASSERT_NE(w->get_context().get_render_context(), nullptr);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(kesa::test::read_pixel(5, 5), (rgba{0, 0, 255, 255}));

    auto msaa = make_main_window(kesa::gl::rgba8_msaa4);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
}

TEST(gl_context_formats, headless_float_format_holds_values_above_one)
{
    kesa::test::use_window_system(window_system::headless);
    auto w = make_main_window(kesa::gl::rgba16f);
    EXPECT_TRUE(w->get_context().is_deep_color());
    GLint component_type = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
                                          &component_type);
    EXPECT_EQ(component_type, GL_FLOAT);
    // The compatibility profile clamps colours unless told otherwise.
    glClampColor(GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    glClampColor(GL_CLAMP_READ_COLOR, GL_FALSE);
    glClearColor(2.0f, 0.25f, -1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    float p[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, p);
    EXPECT_FLOAT_EQ(p[0], 2.0f);
    EXPECT_FLOAT_EQ(p[1], 0.25f);
    EXPECT_FLOAT_EQ(p[2], -1.0f);
}

} // namespace
