// The output windows and the views: where the layout puts the windows, what
// each one draws (read back), and the main-thread and threaded drawing.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/rendered_screens.h"
#include "app/sivrel_controller.h"
#include "app/sivrel_dialog.h"
#include "app/sivrel_model.h"
#include "app/views.h"
#include "tests/app/window_readback.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/view_control.h"
#include "kesa/show/show_interface.h"
#include "kesa/threading/semaphore.h"
#include "kesa/timing/clock.h"
#include "kesa/win32/display_layout.h"
#include "tests/app/screen_content.h"
#include "tests/support/test_support.h"

namespace {

using kesa::display_layout;
using kesa::display_mode;
using kesa::sivrel_dialog;

using kesa::test::rgb;

class views_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller_.set_model(&model_);
        data().set_local_sivrel_id("local");
        local().outputs.clear();
        local().sivrel_type = 2;
        local().options.controller_resolution_x = 320;
        local().options.controller_resolution_y = 180;
        local().options.projector_resolution_x = 320;
        local().options.projector_resolution_y = 180;
        data().alt_tab_fix = false; // no window manager gives these windows the foreground
        model_.set_fade_time_ms(0);
        model_.set_fade_target(1.0);
        views_ = std::make_unique<kesa::views>();
        views_->set_controller(&controller_);
        views_->set_model(&model_);
        ASSERT_NE(views_->get_shared_gl_context(), nullptr);
        kesa::detail::reset_first_view_update();
    }
    void TearDown() override
    {
        views_.reset();
        display_layout::set_display_source(nullptr);
        kesa::detail::set_draw_fault(false);
        kesa::detail::set_semaphore_factory(nullptr);
    }

    kesa::data& data() { return model_.get_data(); }
    kesa::sivrel_data& local() { return *data().find_sivrel_data("local"); }
    void outputs(int n)
    {
        local().outputs.clear();
        for (int i = 0; i < n; ++i)
            local().add_output();
    }
    sivrel_dialog& window(int i) { return *views_->get_dialog(i); }

    /// A unit plane in the scene whose screen shows one flat colour; its id.
    std::int32_t plane_showing(std::uint8_t r, std::uint8_t g, std::uint8_t b)
    {
        kesa::sg::scene_graph& scene = data().get_scene();
        auto plane = kesa::sg::scene_graph::create_primitive(kesa::sg::object_type, "Plane");
        EXPECT_TRUE(plane && scene.assign_primitive_id(*plane));
        scene.root().add_child(plane);
        const std::string dir = kesa::test::make_temp_subdir("views_screen");
        EXPECT_TRUE(kesa::test::show_colour_on_screen(data(), plane->get_id(), dir + "/flat.png", r, g, b));
        return plane->get_id();
    }
    /// A projector 2 units in front of the origin, looking down -z, as the
    /// source of output 0, seen through one window without the canvas at
    /// full level; the projector's current view (null when a step failed).
    kesa::sg::view_control* projector_on_first_output()
    {
        local().auto_window_creation = false;
        local().options.draw_canvas_view = false;
        kesa::sg::scene_graph& scene = data().get_scene();
        auto projector = kesa::sg::scene_graph::create_primitive(kesa::sg::projector_type, "Projector");
        if (!projector || !scene.assign_primitive_id(*projector))
            return nullptr;
        scene.root().add_child(projector);
        kesa::sg::view_control* view = kesa::sg::get_current_projector_key(*projector)->get_current_view_control();
        view->frame_(2, 3) = 2.0;
        local().outputs[0].linked_output = projector->get_id();
        views_->create_windows(false);
        if (views_->dialog_count() != 1)
            return nullptr;
        window(0).set_fade_level(1.0);
        return view;
    }
    /// Draws a few frames so that the show's screens hold their pictures.
    std::vector<std::uint8_t> settle_and_read(int i)
    {
        for (int frame = 0; frame < 2; ++frame)
            draw_and_read(i);
        return draw_and_read(i);
    }

    static void position(sivrel_dialog& d, int& x, int& y, int& w, int& h) { d.get_position(x, y, w, h); }

    /// Draws window `i` on the calling thread and reads its back buffer
    /// (bottom-up), leaving the shared context current.
    std::vector<std::uint8_t> draw_and_read(int i) { return kesa::test::draw_and_read_window(window(i), *views_); }
    static rgb at(const std::vector<std::uint8_t>& p, int width, int x, int y) { return kesa::test::pixel_at(p, width, x, y); }

    kesa::sivrel_model model_;
    kesa::sivrel_controller controller_;
    std::unique_ptr<kesa::views> views_;
};

struct placed {
    int x, y, w, h;
    bool main_view;
    int projector; // index into the projector views, -1 none
    bool ui;
};

TEST_F(views_test, fixed_layouts_place_windows_as_the_output_count_says)
{
    struct row {
        const char* name;
        int outputs;
        int projector_width;
        bool canvas;
        std::vector<placed> windows;
        std::vector<int> projector_widths;
    };
    const std::vector<row> table = {
        {"canvas, no output", 0, 320, true, {{0, 0, 320, 180, true, -1, true}, {0, 0, 1920, 1080, false, -1, false}}, {}},
        {"canvas, one output", 1, 320, true, {{0, 0, 320, 180, true, -1, true}, {320, 0, 320, 180, false, 0, false}}, {320}},
        {"canvas, two outputs", 2, 320, true, {{0, 0, 320, 180, true, -1, true}, {320, 0, 640, 180, false, 0, false}}, {640}},
        {"canvas, four outputs", 4, 320, true, {{0, 0, 640, 180, true, 0, false}, {640, 0, 640, 180, false, 1, false}}, {640, 640}},
        {"canvas, three of 12803", 3, 12803, true, {{0, 0, 320, 180, true, -1, true}, {320, 0, 3840, 180, false, 1, false}}, {1280, 3840}},
        {"no canvas, three of 12803", 3, 12803, false, {{0, 0, 3840, 180, true, 0, false}}, {3 * 12803}},
        {"no canvas, one output", 1, 320, false, {{0, 0, 320, 180, true, 0, false}}, {320}},
        // Five outputs and a canvas: no projector view, so laid out as none.
        {"canvas, five outputs", 5, 320, true, {{0, 0, 320, 180, true, -1, true}, {0, 0, 1920, 1080, false, -1, false}}, {}},
        {"no canvas, five outputs: not placed", 5, 320, false, {{0, 0, 1920, 1080, false, -1, true}}, {5 * 320}},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.name);
        outputs(r.outputs);
        local().options.projector_resolution_x = r.projector_width;
        local().options.draw_canvas_view = r.canvas;
        local().auto_window_creation = false;
        views_->create_windows(false);
        ASSERT_EQ(views_->dialog_count(), static_cast<int>(r.windows.size()));
        ASSERT_EQ(views_->get_projector_views().size(), r.projector_widths.size());
        for (std::size_t i = 0; i < r.projector_widths.size(); ++i)
            EXPECT_EQ(views_->get_projector_views()[i]->width, r.projector_widths[i]) << i;
        for (std::size_t i = 0; i < r.windows.size(); ++i) {
            SCOPED_TRACE(i);
            sivrel_dialog& d = window(static_cast<int>(i));
            int x, y, w, h;
            position(d, x, y, w, h);
            const placed& p = r.windows[i];
            EXPECT_EQ(x, p.x);
            EXPECT_EQ(y, p.y);
            EXPECT_EQ(w, p.w);
            EXPECT_EQ(h, p.h);
            EXPECT_EQ(d.view_ != nullptr, p.main_view);
            const kesa::projector_view* expected =
                p.projector < 0 ? nullptr : views_->get_projector_views()[static_cast<std::size_t>(p.projector)].get();
            EXPECT_EQ(d.projector_view_, expected);
            EXPECT_EQ(d.draws_ui_, p.ui);
            // The window system put it there too.
            int sx = -1, sy = -1;
            if (d.is_visible() && p.w <= 4096) {
                d.get_hwnd()->get_screen_position(sx, sy);
                EXPECT_EQ(sx, p.x);
                EXPECT_EQ(sy, p.y);
            }
        }
    }
}

TEST_F(views_test, automatic_layout_follows_the_displays_and_their_frames)
{
    display_layout::set_display_source([] {
        return std::vector<display_mode>{{640, 360, 0, 0, 0, 0, 640, 360}, {1920, 360, 640, 0, 640, 0, 1920, 360}};
    });
    local().options.draw_canvas_view = true;
    local().auto_window_creation = true;
    outputs(3);
    views_->create_windows(true);
    ASSERT_EQ(views_->dialog_count(), 2);
    int x, y, w, h;
    position(window(0), x, y, w, h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 640, 360}));
    EXPECT_EQ(window(0).view_, &views_->get_main_view());
    EXPECT_EQ(window(0).projector_view_, nullptr);
    EXPECT_TRUE(window(0).draws_ui_);
    EXPECT_EQ(views_->get_main_view().width, 640);
    position(window(1), x, y, w, h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{640, 0, 1920, 360}));
    ASSERT_NE(window(1).projector_view_, nullptr);
    EXPECT_EQ(window(1).projector_view_->outputs, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(window(1).projector_view_->width, 1920);
    EXPECT_EQ(local().options.display_split.size(), 2u);

    // Each slot sits at its frame inside the display.
    local().auto_window_creation = true;
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(window(1).projector_view_->slot_rectangle(slot, 0, 360).x, 640 * slot);

    // Without automatic creation the fixed layout takes over.
    views_->rebuild_windows(false);
    ASSERT_EQ(views_->dialog_count(), 1);
    position(window(0), x, y, w, h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 3 * 320 + 320, 180}));
}

TEST_F(views_test, slot_rectangles_of_letter_boxed_and_custom_outputs)
{
    outputs(3);
    kesa::projector_view pv({0, 1, 2});
    pv.model = &model_;
    pv.width = 5760;
    pv.height = 1080;
    local().auto_window_creation = false;
    local().letter_boxed_window = true;
    local().options.projector_resolution_x = 1280;
    local().options.projector_resolution_y = 720;
    EXPECT_EQ(pv.slot_rectangle(1, 0, 1080), (kesa::slot_rect{1920 + 320, 180, 1280, 720}));
    local().letter_boxed_window = false;
    local().options.custom_projector_resolution = true;
    local().outputs[0].c_height = 720;
    local().outputs[0].o_y = 100;
    local().outputs[0].o_x = 50;
    EXPECT_EQ(pv.slot_rectangle(0, 0, 1080), (kesa::slot_rect{50, 260, 1280, 720}));
    // An output index past the list: nothing.
    kesa::projector_view bad({7});
    bad.model = &model_;
    EXPECT_EQ(bad.slot_rectangle(0, 0, 1080), kesa::slot_rect{});
}

TEST_F(views_test, window_contents_read_back)
{
    // One window: the canvas and one output strip beside it.
    outputs(3);
    local().auto_window_creation = false;
    local().options.draw_canvas_view = false;
    views_->create_windows(false);
    ASSERT_EQ(views_->dialog_count(), 1);
    sivrel_dialog& d = window(0);
    const int w = d.client_width(); // 960 x 180
    ASSERT_EQ(w, 960);

    // Every slot shows a grey object's content; fade levels cover them. A
    // controller renders every screen of the show.
    local().sivrel_type = 0;
    const std::int32_t grey = plane_showing(64, 64, 64);
    for (auto& output : local().outputs)
        output.linked_output = grey;
    for (double fade : {1.0, 0.5, 0.0}) {
        SCOPED_TRACE(fade);
        d.set_fade_level(fade);
        const auto p = settle_and_read(0);
        const rgb c = at(p, w, 480, 90);
        EXPECT_NEAR(c.r, 64 * fade, 2);
        EXPECT_EQ(c.r, c.g);
    }
    d.set_fade_level(1.0);

    // Letter-boxed slots of 200 x 150 in 320 x 180: black bars around them.
    local().letter_boxed_window = true;
    local().options.projector_resolution_x = 200;
    local().options.projector_resolution_y = 150;
    {
        const auto p = draw_and_read(0);
        EXPECT_EQ(at(p, w, 320 + 60 + 1, 15 + 1).r, 64);  // inside slot 1
        EXPECT_EQ(at(p, w, 320 + 59, 90).r, 0);           // left bar
        EXPECT_EQ(at(p, w, 320 + 100, 15 - 1).r, 0);      // bottom bar
        EXPECT_EQ(at(p, w, 320 + 260 - 1, 165 - 1).r, 64); // top-right inside
    }
    local().letter_boxed_window = false;

    // Sync flash: grey every tenth counter value only.
    for (std::uint32_t counter : {10u, 11u}) {
        ASSERT_TRUE(d.get_context().make_current());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        d.draw_sync_flash(counter, 0.5);
        std::uint8_t corner[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        EXPECT_NEAR(corner[0], counter == 10 ? 127 : 0, 1) << counter;
    }
    views_->get_shared_gl_context()->make_current();
}

TEST_F(views_test, projector_slots_show_the_scene_through_their_projector)
{
    // One strip of three slots of 320 x 180: the first looks through a
    // projector 2 units in front of an orange unit plane, the others have
    // no source.
    outputs(3);
    plane_showing(200, 120, 40);
    kesa::sg::view_control* projector_view = projector_on_first_output();
    ASSERT_NE(projector_view, nullptr);
    kesa::sg::view_control& view = *projector_view;
    const int w = window(0).client_width();
    ASSERT_EQ(w, 960);
    local().sivrel_type = 0; // a controller renders every screen of the show

    // At 53 degrees the plane spans about 115..205 across and 45..135 up.
    auto p = settle_and_read(0);
    const rgb centre = at(p, w, 160, 90);
    EXPECT_NEAR(centre.r, 200, 3);
    EXPECT_NEAR(centre.g, 120, 3);
    EXPECT_NEAR(centre.b, 40, 3);
    EXPECT_NEAR(at(p, w, 160, 128).r, 200, 3);
    EXPECT_EQ(at(p, w, 160, 142).r, 0);
    EXPECT_EQ(at(p, w, 100, 90).r, 0);
    EXPECT_EQ(at(p, w, 10, 10).r, 0);
    EXPECT_EQ(at(p, w, 480, 90).r, 0) << "a slot without a source stays black";

    // The projector one unit to the right sees the plane left of its centre
    // (about 24..115 across).
    view.frame_(0, 3) = 1.0;
    p = draw_and_read(0);
    EXPECT_NEAR(at(p, w, 70, 90).r, 200, 3);
    EXPECT_EQ(at(p, w, 160, 90).r, 0);

    // The output intensity scales the picture.
    data().projector_view_factor = 0.5;
    p = draw_and_read(0);
    EXPECT_NEAR(at(p, w, 70, 90).r, 100, 3);
}

TEST_F(views_test, a_display_server_renders_the_screens_its_projectors_light)
{
    // A Display whose one output looks through a projector 2 units in front
    // of an orange plane: the plane's screen is rendered only once the
    // projector's current view lists the plane among the objects it lights.
    outputs(1);
    const std::int32_t plane = plane_showing(200, 120, 40);
    kesa::sg::view_control* projector_view = projector_on_first_output();
    ASSERT_NE(projector_view, nullptr);
    kesa::sg::view_control& view = *projector_view;
    const int w = window(0).client_width();
    ASSERT_EQ(local().sivrel_type, 2);

    EXPECT_TRUE(kesa::rendered_screen_ids(model_).empty());
    auto p = settle_and_read(0);
    EXPECT_EQ(at(p, w, 160, 90).r, 0) << "an unlit screen is not rendered";

    view.get_fix_data().vis.push_back({plane, false});
    EXPECT_EQ(kesa::rendered_screen_ids(model_), std::vector<std::int32_t>{plane});
    p = settle_and_read(0);
    const rgb centre = at(p, w, 160, 90);
    EXPECT_NEAR(centre.r, 200, 3);
    EXPECT_NEAR(centre.g, 120, 3);
    EXPECT_NEAR(centre.b, 40, 3);

    // A Dravel server renders none of the bound screens.
    local().sivrel_type = 3;
    EXPECT_TRUE(kesa::rendered_screen_ids(model_).empty());
}

TEST_F(views_test, canvas_overlays_and_watermark_read_back)
{
    local().auto_window_creation = false;
    local().options.draw_canvas_view = true;
    views_->create_windows(false);
    sivrel_dialog& d = window(0);
    ASSERT_TRUE(d.draws_ui_);
    d.set_fade_level(1.0);
    const int w = d.client_width();
    // A red watermark of 16 x 8 sits in the canvas's bottom-right corner at half alpha.
    kesa::picture_rgba8 mark(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            mark.set_pixel(x, y, {255, 0, 0, 255});
    views_->get_main_view().set_background(mark);
    auto p = draw_and_read(0);
    EXPECT_NEAR(at(p, w, w - 1, 0).r, 127, 2);
    EXPECT_NEAR(at(p, w, w - 16, 7).r, 127, 2);
    EXPECT_EQ(at(p, w, w - 17, 0).r, 0);
    EXPECT_EQ(at(p, w, w - 1, 8).r, 0);
    EXPECT_EQ(at(p, w, 10, 170).r, 0); // black clear elsewhere

    // Locked wins over sleep: a blue veil with its own text.
    data().update_throttle = 1;
    const auto sleep = draw_and_read(0);
    data().update_throttle = 2;
    const auto locked = draw_and_read(0);
    EXPECT_NEAR(at(locked, w, 5, 170).b, 127, 2);
    EXPECT_NEAR(at(sleep, w, 5, 170).b, 127, 2);
    EXPECT_NE(sleep, locked);
    int white = 0, brightest = 0;
    for (int y = 0; y < d.client_height(); ++y)
        for (int x = 0; x < w; ++x) {
            white += at(locked, w, x, y).r > 40 ? 1 : 0;
            brightest = std::max(brightest, at(locked, w, x, y).r);
        }
    EXPECT_GT(white, 0) << "the text is drawn over the veil; brightest red " << brightest;
    data().update_throttle = 0;
}

TEST_F(views_test, threaded_and_main_thread_drawing_lose_no_frame)
{
    outputs(1);
    local().auto_window_creation = false;
    local().options.draw_canvas_view = true;
    views_->create_windows(false);
    ASSERT_EQ(views_->dialog_count(), 2);
    kesa::test::log_capture log;
    kesa::detail::reset_gsync_warning();
    // A stale swap count on the show clock: a threaded pass hands it the
    // board's count, none here, which puts the clock back on the wall clock.
    kesa::show::time_engine& clock = data().get_show().get_show_data().show_clock_;
    clock.set_frame_counter(6000);
    clock.set_frame_counter_rate(60.0);
    ASSERT_EQ(clock.local_time_ms(), 100000);
    int frames = 0;
    for (int i = 0; i < 12; ++i) {
        data().gl_threaded = (i / 3) % 2 == 1; // three frames each way, twice
        views_->update();
        ++frames;
        EXPECT_EQ(window(0).is_threaded(), data().gl_threaded) << i;
        if (i == 2) {
            EXPECT_EQ(clock.local_time_ms(), 100000) << "main-thread frames leave the clock's counter alone";
        }
    }
    EXPECT_EQ(window(0).drawn_frames(), static_cast<std::uint64_t>(frames));
    EXPECT_NEAR(static_cast<double>(clock.local_time_ms()), static_cast<double>(kesa::timing::get_precise_time_ms()),
                1000.0);
    // No swap groups here: warned once however many threaded frames.
    EXPECT_EQ(log.containing("G-Sync is not active").size(), 1u);
    data().gl_threaded = false;
    views_->update();
}

TEST_F(views_test, a_throwing_draw_thread_does_not_hang_the_frame)
{
    local().auto_window_creation = false;
    views_->create_windows(false);
    data().gl_threaded = true;
    views_->update();
    ASSERT_TRUE(window(0).is_threaded());
    kesa::test::log_capture log;
    kesa::detail::set_draw_fault(true);
    const auto start = std::chrono::steady_clock::now();
    views_->update();
    views_->update();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(log.containing("exception while drawing").empty());
    kesa::detail::set_draw_fault(false);
    const auto before = window(0).drawn_frames();
    views_->update();
    EXPECT_EQ(window(0).drawn_frames(), before + 1);
    data().gl_threaded = false;
    views_->update();
}

TEST_F(views_test, no_semaphore_means_main_thread_drawing)
{
    kesa::detail::set_semaphore_factory([] { return std::unique_ptr<kesa::threading::semaphore>(); });
    kesa::test::log_capture log;
    local().auto_window_creation = false;
    views_->create_windows(false);
    EXPECT_FALSE(log.containing("draws on the main thread").empty());
    data().gl_threaded = true;
    views_->update();
    EXPECT_FALSE(window(0).is_threaded());
    EXPECT_EQ(window(0).drawn_frames(), 1u);
}

TEST_F(views_test, first_update_fades_in_and_close_ends_the_loop)
{
    local().auto_window_creation = false;
    views_->create_windows(false);
    model_.set_fade_target(0.0);
    views_->update();
    EXPECT_EQ(model_.get_fade_target(), 1.0);
    model_.set_fade_target(0.0);
    views_->update();
    EXPECT_EQ(model_.get_fade_target(), 0.0);

    for (int i = 0; i < views_->dialog_count(); ++i) {
        kesa::gl::window_message close{window(i).get_hwnd()->id(), kesa::gl::wm_close, 0, 0, 0};
        kesa::gl::dispatch_message(close);
        kesa::gl::window_message m;
        bool quit = false;
        while (kesa::gl::peek_message(m))
            quit = quit || m.message == kesa::gl::wm_quit;
        EXPECT_TRUE(quit) << i;
    }
}

} // namespace
