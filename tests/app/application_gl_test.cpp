// One frame of the application and the main loop around it: the frame
// limiter, actions posted from other threads, exceptions escaping a frame
// phase, and the show's picture in the canvas with the screens each role
// renders.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/exception_policy.h"
#include "app/rendered_screens.h"
#include "app/run_application.h"
#include "app/sivrel_controller.h"
#include "app/sivrel_dialog.h"
#include "app/sivrel_model.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_hooks.h"
#include "kesa/gl/gl_window.h"
#include "kesa/log_manager.h"
#include "kesa/picture/png_file.h"
#include "kesa/gl/texture.h"
#include "kesa/sg/editor/editor_frame.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/threading/action_queue.h"
#include "kesa/video/yuv_hw_converter.h"
#include "tests/app/screen_content.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

class application_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        kesa::application_instance = std::make_unique<kesa::application>();
        ASSERT_TRUE(kesa::action_queue::instance().is_owner_thread());
        ASSERT_NE(app().get_shared_gl_context(), nullptr);
    }
    void TearDown() override
    {
        kesa::detail::set_policy_exit(nullptr);
        kesa::detail::reset_exception_count();
        kesa::set_max_exceptions(0);
        kesa::application_instance.reset();
    }
    kesa::application& app() { return *kesa::application_instance; }

    /// One window: the canvas of 320 x 180 in `arrangement`, no outputs,
    /// fading in at once; null when it did not open with the interface.
    kesa::sivrel_dialog* open_canvas_window(std::int32_t arrangement)
    {
        kesa::sivrel_data& local = wire_with_canvas();
        local.options.view_arrangement = arrangement;
        app().get_model().set_fade_time_ms(0);
        app().create_windows(false);
        app().show_windows(true);
        if (app().dialog_count() < 1 || !app().get_dialog(0)->draws_ui_)
            return nullptr;
        return app().get_dialog(0);
    }
    kesa::data& data() { return app().get_model().get_data(); }
    /// What start-up wires before its OpenGL phase, and a local server
    /// with a 320 x 180 canvas and no automatic windows; its record.
    kesa::sivrel_data& wire_with_canvas()
    {
        data().set_local_sivrel_id("local");
        kesa::sivrel_data& local = *data().find_sivrel_data("local");
        local.auto_window_creation = false;
        local.options.draw_canvas_view = true;
        local.options.controller_resolution_x = 320;
        local.options.controller_resolution_y = 180;
        app().get_controller().set_model(&app().get_model());
        app().set_controller(&app().get_controller());
        app().set_model(&app().get_model());
        return local;
    }

    /// Time from the start of the first of `frames` frames to the end of the
    /// last, after one frame that starts the limiter's clock.
    // Time from before one frame to after `periods` more: at least that many
    // periods separate the first and last frames' starts, however long each
    // frame's own work takes (timing from the end of the first frame would
    // subtract its work, which a loaded machine makes long).
    std::chrono::milliseconds time_frames(int periods)
    {
        const auto start = clock_type::now();
        for (int i = 0; i <= periods; ++i)
            app().update();
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start);
    }
};

TEST_F(application_test, frame_limiter_spaces_frames_by_its_period)
{
    // Off by default: frames do not wait for each other.
    EXPECT_FALSE(data().accurate_vsync);
    data().accurate_vsync = true;
    data().vsync_fps = 60.0;
    EXPECT_GE(time_frames(5).count(), 82);
    for (double rate : {0.5, 0.0}) {
        SCOPED_TRACE(rate);
        data().vsync_fps = rate;
        EXPECT_GE(time_frames(1).count(), 999); // clamped to one frame a second
    }
    // Switched on after a long time: the first frame passes at once.
    data().accurate_vsync = false;
    std::this_thread::sleep_for(1100ms);
    data().accurate_vsync = true;
    const auto start = clock_type::now();
    app().update();
    EXPECT_LT(clock_type::now() - start, 900ms);
    EXPECT_EQ(app().get_model().frame_count(), 11u);
    EXPECT_EQ(data().get_show().clock_steps(), 11u);
}

TEST_F(application_test, actions_from_other_threads_run_in_the_next_frames_execute_phase)
{
    auto& queue = kesa::action_queue::instance();
    std::vector<std::pair<std::string, std::uint64_t>> ran;
    auto record = [&](const std::string& name) { ran.emplace_back(name, app().get_model().frame_count()); };

    app().update(); // frame 1
    queue.run_or_post([&] { record("main"); });
    ASSERT_EQ(ran.size(), 1u); // the main thread's action ran at once

    std::thread worker([&] {
        queue.run_or_post([&] {
            record("worker");
            // Posted while the batch runs: waits for the frame after.
            std::thread([&] { queue.run_or_post([&] { record("nested"); }); }).join();
        });
    });
    worker.join();
    EXPECT_EQ(ran.size(), 1u);
    app().update(); // frame 2: the worker's action, before the model's update
    app().update(); // frame 3: the nested one
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {{"main", 1}, {"worker", 1}, {"nested", 2}};
    EXPECT_EQ(ran, expected);
}

TEST_F(application_test, an_exception_in_a_phase_is_printed_logged_and_counted)
{
    // The views need their model, or every frame logs an assertion; a few
    // hundred of those push the records under test out of the log's list.
    app().set_model(&app().get_model());
    kesa::set_max_exceptions(3);
    std::vector<bool> ended;
    kesa::detail::set_policy_exit([&](bool restart) { ended.push_back(restart); });
    auto& queue = kesa::action_queue::instance();
    std::atomic<int> frames_after{0};
    // Three exceptions from three frames, then the loop is told to quit.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            queue.run_or_post([] { throw std::runtime_error("phase failed"); });
        queue.run_or_post([&] { ++frames_after; });
    });
    worker.join();
    std::thread quitter([&] {
        for (int i = 0; i < 500 && frames_after == 0; ++i)
            std::this_thread::sleep_for(10ms);
        queue.run_or_post([] { kesa::gl::post_quit_message(0); });
    });
    kesa::test::log_capture log;
    testing::internal::CaptureStdout();
    kesa::run_message_loop(app());
    const std::string out = testing::internal::GetCapturedStdout();
    quitter.join();

    const std::string line = "Main::Unhandled Exception during timer_update() - Exception: phase failed\n";
    std::size_t count = 0;
    // Whole console lines (the log's own console echo carries a prefix).
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
        count += at == 0 || out[at - 1] == '\n' ? 1 : 0;
    EXPECT_EQ(count, 3u) << out;
    EXPECT_EQ(log.containing("Main::Unhandled Exception during timer_update() - Exception: phase failed").size(), 6u);
    EXPECT_EQ(log.containing("Exception left before quit : ").size(), 2u);
    // The third reached the maximum: the policy ended the program (here: the
    // test's stand-in), without restarting it.
    EXPECT_EQ(ended, std::vector<bool>{false});
    EXPECT_EQ(frames_after.load(), 1);
    EXPECT_EQ(kesa::get_exception_count(), 3);
    // The caught exceptions flushed the log without stopping its writer.
    auto& log_writer = kesa::log_manager::instance();
    const auto before = log_writer.next_id();
    log_writer.add_message("still logging", kesa::log_level_info, "", kesa::timing::date_time(), "");
    EXPECT_EQ(log_writer.next_id(), before + 1);
}

kesa::timing::time seconds(double s) { return kesa::timing::time(s * 1e6); }

TEST_F(application_test, frames_draw_the_current_show_picture_into_the_canvas)
{
    kesa::sivrel_dialog* shown_window = open_canvas_window(1);
    ASSERT_NE(shown_window, nullptr);
    kesa::sivrel_dialog& window = *shown_window;
    kesa::sivrel_data& local = *data().find_sivrel_data("local");

    // A show of one clip on the composition: an orange picture for 10 s.
    const std::string dir = kesa::test::make_temp_subdir("app_show_frame");
    const std::string picture_path = dir + "/orange.png";
    kesa::picture_rgb8 orange(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            orange.set_pixel(x, y, {200, 120, 40});
    ASSERT_TRUE(kesa::save_png(picture_path, orange));
    kesa::show::show_interface& show = data().get_show();
    kesa::show::sub_sequence* composition =
        show.get_show_data().sequence_interface_.current_sub_sequence(false);
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(composition->sequence_screen_id, -1);
    kesa::show::layer* layer = composition->add_layer(composition->layers_.back()->id, false);
    ASSERT_NE(layer, nullptr);
    auto clip = std::make_shared<kesa::show::layer_container>();
    clip->id = kesa::show::next_generate_container_id().take();
    clip->set_media_mode(kesa::show::clip_kind::media);
    clip->ti = seconds(0);
    clip->du = seconds(10);
    clip->state_.media_name = picture_path;
    layer->add_container(clip);

    // The canvas's centre as the frame drew it. Mesa's software driver keeps
    // the back buffer through the swap (its front buffer cannot be read back
    // under Xvfb), so it still holds the frame just shown.
    const auto centre_after_frame = [&] {
        app().update();
        EXPECT_TRUE(window.get_context().make_current());
        std::uint8_t p[4] = {0, 0, 0, 0};
        glReadBuffer(GL_BACK);
        glReadPixels(160, 90, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        app().get_shared_gl_context()->make_current();
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto frames = [&](int count) {
        std::array<int, 3> shown{};
        for (int frame = 0; frame < count; ++frame)
            shown = centre_after_frame();
        return shown;
    };
    const std::array<int, 3> black{0, 0, 0};
    show.get_show_data().show_clock_.set_time(seconds(1));
    // A controller shows the composition: the clip becomes current in one
    // frame and shows its picture from the next.
    local.sivrel_type = 0;
    std::array<int, 3> shown = frames(3);
    EXPECT_NEAR(shown[0], 200, 3);
    EXPECT_NEAR(shown[1], 120, 3);
    EXPECT_NEAR(shown[2], 40, 3);

    // A display shows the composition only through a screen linked to it;
    // this scene has no screen.
    local.sivrel_type = 2;
    EXPECT_EQ(frames(2), black);
    local.sivrel_type = 0;
    shown = frames(2);
    EXPECT_NEAR(shown[0], 200, 3);

    // Past the clip's end the frame's render leaves the canvas black.
    show.get_show_data().show_clock_.set_time(seconds(20));
    EXPECT_EQ(frames(2), black);
    std::filesystem::remove_all(dir);
}

TEST_F(application_test, each_frame_runs_the_scene_editor_and_draws_its_3d_view)
{
    // The canvas shows the scene editor's 3D view alone.
    kesa::sivrel_dialog* shown_window = open_canvas_window(3);
    ASSERT_NE(shown_window, nullptr);
    kesa::sivrel_dialog& window = *shown_window;
    data().find_sivrel_data("local")->sivrel_type = 0;

    // A unit plane at the origin whose screen shows a flat green, in front
    // of the editor's camera 2 units away.
    kesa::sg::scene_graph& scene = data().get_scene();
    auto plane = kesa::sg::scene_graph::create_primitive(kesa::sg::object_type, "Plane");
    ASSERT_TRUE(plane && scene.assign_primitive_id(*plane));
    scene.root().add_child(plane);
    const std::string dir = kesa::test::make_temp_subdir("app_editor_view");
    ASSERT_TRUE(kesa::test::show_colour_on_screen(data(), plane->get_id(), dir + "/green.png", 30, 180, 90));

    const auto pixel_after_frame = [&](int x, int y) {
        app().update();
        EXPECT_TRUE(window.get_context().make_current());
        std::uint8_t p[4] = {0, 0, 0, 0};
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        app().get_shared_gl_context()->make_current();
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::uint64_t before = scene.editor().frame().frame_counter_;
    std::array<int, 3> shown{};
    for (int frame = 0; frame < 3; ++frame)
        shown = pixel_after_frame(160, 100);
    EXPECT_EQ(scene.editor().frame().frame_counter_, before + 3) << "one editor frame per application frame";
    EXPECT_NEAR(shown[0], 30, 3);
    EXPECT_NEAR(shown[1], 180, 3);
    EXPECT_NEAR(shown[2], 90, 3);
    // Beside the plane the editor's background.
    const std::array<int, 3> corner = pixel_after_frame(4, 176);
    EXPECT_NEAR(corner[0], 26, 2);
    EXPECT_EQ(corner[0], corner[2]);

    // The editor's camera moved aside: the plane leaves the centre.
    scene.editor().frame().editor_view_.frame_(0, 3) = 3.0;
    EXPECT_NEAR(pixel_after_frame(160, 100)[1], 26, 2);
    std::filesystem::remove_all(dir);
}

TEST_F(application_test, each_role_renders_its_screens)
{
    data().set_local_sivrel_id("local");
    kesa::sivrel_data& local = *data().find_sivrel_data("local");
    kesa::sg::scene_graph& scene = data().get_scene();
    std::vector<std::int32_t> screens;
    for (const char* label : {"A", "B", "C"}) {
        auto p = kesa::sg::scene_graph::create_primitive(kesa::sg::object_type, "m");
        ASSERT_TRUE(scene.assign_primitive_id(*p));
        p->set_label(label);
        scene.root().add_child(p);
        screens.push_back(p->get_id());
    }
    std::vector<std::int32_t> all;
    for (const kesa::sg::primitive* p : scene.get_all_primitives())
        all.push_back(p->get_id());
    // Two outputs whose projectors (display primitives 50 and 51) see A and C.
    local.outputs.clear();
    local.add_output().linked_output = 50;
    local.add_output().linked_output = 51;
    kesa::set_projector_screens_source([&](std::int32_t projector) {
        return projector == 50 ? std::vector<std::int32_t>{screens[0]}
                               : projector == 51 ? std::vector<std::int32_t>{screens[2]} : std::vector<std::int32_t>{};
    });
    struct row {
        std::int32_t role;
        std::vector<std::int32_t> expected;
    };
    const std::vector<row> rows = {
        {0, all}, {4, all}, {3, {}}, {1, {screens[0], screens[2]}}, {2, {screens[0], screens[2]}}};
    kesa::show::sequence_interface& sequences = data().get_show().get_show_data().sequence_interface_;
    kesa::show::sequence* current = sequences.current_sequence();
    ASSERT_NE(current, nullptr);
    current->update_data();
    for (const row& r : rows) {
        SCOPED_TRACE(r.role);
        local.sivrel_type = r.role;
        EXPECT_EQ(kesa::rendered_screen_ids(app().get_model()), r.expected);
        kesa::update_rendered_screens(app().get_model());
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const kesa::show::sub_sequence* screen = current->find_sub_sequence(screens[i]);
            ASSERT_NE(screen, nullptr) << i;
            const bool listed = std::find(r.expected.begin(), r.expected.end(), screens[i]) != r.expected.end();
            EXPECT_EQ(screen->render_enabled, listed) << i;
        }
        EXPECT_TRUE(current->find_sub_sequence(-1)->render_enabled); // the composition always renders
    }
    // No answer for the projectors: a display renders no bound screen.
    kesa::set_projector_screens_source(nullptr);
    local.sivrel_type = 2;
    EXPECT_TRUE(kesa::rendered_screen_ids(app().get_model()).empty());
}

TEST_F(application_test, a_mode_change_hands_the_window_settings_over_and_rebuilds_the_windows)
{
    kesa::sivrel_model& model = app().get_model();
    model.set_application(&app());
    kesa::sivrel_data& local = wire_with_canvas();
    local.options.projector_resolution_x = 320;
    local.options.projector_resolution_y = 180;
    local.add_output();
    local.msaa = 4;
    local.context_type = 0;
    app().create_windows(false);
    ASSERT_EQ(app().dialog_count(), 2); // the canvas and the output beside it
    EXPECT_FALSE(app().get_msaa());
    const auto refreshes = app().get_controller().panel_refresh_count();

    // Without automatic windows the rebuild makes one window over canvas and
    // output; before start-up has finished the display's size is not taken.
    model.set_sivrel_type(0);
    EXPECT_TRUE(app().get_msaa());
    EXPECT_EQ(app().get_context_type(), 0);
    ASSERT_EQ(app().dialog_count(), 1);
    int x = 0, y = 0, w = 0, h = 0;
    app().get_dialog(0)->get_position(x, y, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 180);
    EXPECT_EQ(local.options.controller_resolution_x, 320);
    EXPECT_EQ(app().get_controller().panel_refresh_count(), refreshes + 1);

    // A load applies the project's window settings once more.
    local.msaa = 0;
    model.apply_loaded_project();
    EXPECT_FALSE(app().get_msaa());
    EXPECT_EQ(app().dialog_count(), 1);
    EXPECT_TRUE(data().get_show().get_controller_flag());
}

// The YUV converters' programs live in the shared context: the teardown
// unloads them while that context still exists, before the texture
// manager's upload context (made beside it) goes.
TEST_F(application_test, teardown_releases_the_shared_conversion_programs_on_the_shared_context)
{
    using kesa::video::yuv_hw_converter;
    kesa::gl::gl_context* shared = app().get_shared_gl_context();
    // The shared context's programs as each other context goes, up to the
    // shared context's own release.
    std::vector<std::size_t> left_at_release;
    bool shared_released = false;
    auto& hooks = kesa::gl::gl_hooks::instance();
    const auto hook = hooks.add_hook(kesa::gl::gl_hooks::context_release, [&](kesa::gl::gl_hooks::gl_event) {
        if (kesa::gl::gl_context::get_current_context() == shared)
            shared_released = true;
        else if (!shared_released)
            left_at_release.push_back(yuv_hw_converter::shared_program_count(shared));
    });
    shared->make_current();
    {
        yuv_hw_converter converter;
        kesa::gl::texture_rectangle target(false);
        const std::vector<std::uint8_t> frame(4 * 4 * 8, 128);
        // Some layouts are sampled as they are; the first that needs a pass
        // loads its program.
        for (const std::int32_t format : {1, 8, 9, 12, 13, 34, 30, 32, 2, 3, 4, 5, 6, 15}) {
            converter.upload_convert(target, frame.data(), 4, 4, format, 0, 0, false);
            if (yuv_hw_converter::shared_program_count() > 0)
                break;
        }
    }
    ASSERT_GT(yuv_hw_converter::shared_program_count(), 0u);

    kesa::application_instance.reset();
    hooks.remove_hook(hook);
    EXPECT_TRUE(shared_released);
    ASSERT_FALSE(left_at_release.empty()); // the upload context, at least
    EXPECT_EQ(left_at_release.back(), 0u);
}

} // namespace
