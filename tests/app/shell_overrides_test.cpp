// The shell's parts around the frame: the project data's recorder, display
// identification and scheduler; when the calibration engine holds the main
// view and when an output shows its identification picture; the
// controller's interface settings, mouse redirection and workspaces.
#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "app/data.h"
#include "app/sivrel_controller.h"
#include "app/sivrel_model.h"
#include "app/view_overrides.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/editor/advanced_search.h"
#include "kesa/system/save_file_dialog.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/system/compression.h"
#include "kesa/undo_manager.h"
#include "tests/support/test_support.h"

namespace {

using kesa::structured_light_auto_calibration;

TEST(shell_data, project_data_owns_its_recorder_identification_and_scheduler)
{
    kesa::data project;
    EXPECT_EQ(&project.get_display_identification().get_data(), &project);
    EXPECT_FALSE(project.get_display_identification().force_display_ident);
    EXPECT_STREQ(kesa::recorder::default_file_name, "save.shadow");
    (void)project.get_recorder();
    (void)project.get_scheduler_playlists();
}

class calibration_engine : public ::testing::Test {
protected:
    void TearDown() override
    {
        auto& engine = structured_light_auto_calibration::instance();
        engine.process_render_queue();
        engine.set_state(0);
        engine.set_task(nullptr);
    }
};

TEST_F(calibration_engine, holds_the_main_view_only_with_a_request_outside_states_2_and_3)
{
    auto& engine = structured_light_auto_calibration::instance();
    struct row {
        int state;
        bool request;
        bool holds;
    };
    for (const row r : {row{0, false, false}, row{0, true, true}, row{1, true, true}, row{2, true, false},
                        row{3, true, false}, row{4, true, true}}) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " request " << r.request);
        int drawn = 0;
        engine.set_state(r.state);
        if (r.request)
            engine.post_render_request([&] { ++drawn; });
        EXPECT_EQ(engine.releases_frame(), !r.holds);
        EXPECT_EQ(kesa::structured_light_takes_frame(), r.holds);
        // The held frame draws the queued request; a released one leaves
        // it waiting.
        EXPECT_EQ(drawn, r.holds ? 1 : 0);
        engine.process_render_queue();
    }
}

TEST_F(calibration_engine, a_request_posted_while_drawing_waits_for_the_next_frame)
{
    auto& engine = structured_light_auto_calibration::instance();
    int drawn = 0;
    engine.post_render_request([&] {
        ++drawn;
        engine.post_render_request([&] { drawn += 10; });
    });
    EXPECT_TRUE(kesa::structured_light_takes_frame());
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(kesa::structured_light_takes_frame());
    EXPECT_EQ(drawn, 11);
    EXPECT_FALSE(kesa::structured_light_takes_frame());
}

TEST_F(calibration_engine, an_output_identifies_itself_only_when_every_condition_holds)
{
    struct row {
        const char* name;
        bool toggle_61;
        bool scene_switch;
        bool dia;
        bool force;
        bool busy;
        bool shows;
    };
    const row rows[] = {
        {"all on, own flag", true, true, true, false, false, true},
        {"all on, forced", true, true, false, true, false, true},
        {"toggle 61 off", false, true, true, true, false, false},
        {"scene switch off", true, false, true, true, false, false},
        {"neither flag", true, true, false, false, false, false},
        {"calibration running", true, true, true, true, true, false},
    };
    kesa::data project;
    kesa::sivrel_output output;
    auto& engine = structured_light_auto_calibration::instance();
    const bool saved_toggle = kesa::config_singleton::get_toggle(kesa::menu_cs_new_display_ident);
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        kesa::config_singleton::set_toggle(kesa::menu_cs_new_display_ident, r.toggle_61);
        project.get_scene().display_ident_enabled = r.scene_switch;
        output.dia = r.dia;
        project.get_display_identification().force_display_ident = r.force;
        engine.set_task(r.busy ? structured_light_auto_calibration::pattern_drawer(
                                     [](kesa::gl::texture_rectangle*, std::int32_t, std::int32_t, std::int32_t) {})
                               : nullptr);
        EXPECT_EQ(kesa::output_shows_ident(project, output), r.shows);
    }
    kesa::config_singleton::set_toggle(kesa::menu_cs_new_display_ident, saved_toggle);
}

class controller_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& ui = kesa::kglui::kglui_interface::instance();
        saved_snap_ = ui.snap_distance();
        saved_brightness_ = ui.raw_global_brightness();
        saved_opacity_ = ui.widget_opacity();
        saved_scale_ = ui.ui_scale();
        controller_.set_model(&model_);
        model_.get_data().set_local_sivrel_id("here");
    }
    void TearDown() override
    {
        auto& ui = kesa::kglui::kglui_interface::instance();
        ui.set_snap_distance(saved_snap_);
        ui.set_raw_global_brightness(saved_brightness_);
        ui.set_widget_opacity(saved_opacity_);
        ui.set_ui_scale(saved_scale_);
        ui.set_ui_shown(true);
    }

    kesa::sivrel_model model_;
    kesa::sivrel_controller controller_;
    int saved_snap_ = 0;
    double saved_brightness_ = 0.0;
    double saved_opacity_ = 0.0;
    float saved_scale_ = 1.0f;
};

TEST_F(controller_test, interface_settings_take_their_values_within_their_controls_ranges)
{
    auto& ui = kesa::kglui::kglui_interface::instance();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct row {
        int id;
        double value;
        std::function<double()> read;
        double expected;
    };
    const auto snap = [&] { return double(ui.snap_distance()); };
    const auto brightness = [&] { return ui.raw_global_brightness(); };
    const auto opacity = [&] { return ui.widget_opacity(); };
    const auto scale = [&] { return double(ui.ui_scale()); };
    const row rows[] = {
        {292, 7.0, snap, 7.0},      {292, 500.0, snap, 20.0},       {302, 1.2, brightness, 1.2},
        {302, -3.0, brightness, 0.1}, {303, 0.25, opacity, 0.25},   {303, 9.0, opacity, 1.0},
        {337, 2.0, scale, 2.0},     {337, 40.0, scale, 3.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.id << " <- " << r.value);
        controller_.on_kglui_event(kesa::kglui::event(0, r.id, r.value));
        EXPECT_NEAR(r.read(), r.expected, 1e-6);
    }
    // A value that is not a number changes nothing and says why.
    kesa::test::log_capture log;
    controller_.on_kglui_event(kesa::kglui::event(0, 302, nan));
    EXPECT_NEAR(ui.raw_global_brightness(), 0.1, 1e-6);
    EXPECT_FALSE(log.containing("\"Brightness\" refused a value that is not a number").empty());
    // Other ids are not the controller's.
    controller_.on_kglui_event(kesa::kglui::event(0, 291, 3.0));
    EXPECT_EQ(ui.snap_distance(), 20);
}

TEST_F(controller_test, the_canvas_3d_view_takes_mouse_records_over_no_widget)
{
    struct row {
        int arrangement;
        int item;
        int expected_item;
        int expected_x;
        int expected_width;
        bool redirected;
    };
    const int none = kesa::sivrel_controller::no_widget_item;
    const int view = kesa::sivrel_controller::scene_3d_view_item;
    const row rows[] = {
        {1, none, none, 1500, 1920, false}, {3, none, view, 1500, 1920, true}, {5, none, view, 540, 960, true},
        {7, none, none, 1500, 1920, false}, {5, 42, 42, 1500, 1920, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "arrangement " << r.arrangement << " item " << r.item);
        model_.get_data().local_sivrel_data()->options.view_arrangement = r.arrangement;
        kesa::kglui::mouse_data m;
        m.item_id = r.item;
        m.x = 1500;
        m.viewport = {0, 0, 1920, 1080};
        controller_.on_mouse_data(m);
        EXPECT_EQ(m.item_id, r.expected_item);
        EXPECT_EQ(m.x, r.expected_x);
        EXPECT_EQ(m.viewport[2], r.expected_width);
        EXPECT_EQ(m.flag, r.redirected);
    }
}

TEST_F(controller_test, window_mouse_input_waits_while_the_update_is_throttled)
{
    for (const int throttle : {0, 1, 2, 3}) {
        SCOPED_TRACE(throttle);
        model_.get_data().update_throttle = throttle;
        const auto before = controller_.input_count();
        controller_.on_mouse(0x0200, 0, 0, 100, 100, 0, 0);
        EXPECT_EQ(controller_.input_count() - before, (throttle == 1 || throttle == 2) ? 0u : 1u);
    }
    model_.get_data().update_throttle = 0;
}

TEST_F(controller_test, build_routes_the_toolkits_events_and_visibility_and_workspaces_follow_the_interface)
{
    auto& ui = kesa::kglui::kglui_interface::instance();
    int handled = 0;
    ui.event_handler = [&](const kesa::kglui::event&) { ++handled; };
    controller_.build();
    ASSERT_TRUE(controller_.is_built());
    ui.dispatch_event(kesa::kglui::event(0, 292, 4.0));
    EXPECT_EQ(ui.snap_distance(), 4);
    EXPECT_EQ(handled, 1); // the event still reaches the installed handler
    ui.event_handler = nullptr;

    controller_.set_ui_visible(0);
    EXPECT_EQ(controller_.is_ui_visible(), 0);
    EXPECT_FALSE(ui.is_ui_shown());
    EXPECT_FALSE(controller_.save_workspace(1)); // hidden: nothing saved
    controller_.set_ui_visible(1);
    EXPECT_TRUE(ui.is_ui_shown());
    EXPECT_TRUE(controller_.save_workspace(1));
    EXPECT_FALSE(controller_.save_workspace(5));
}

TEST_F(controller_test, build_sets_the_accent_colours_and_the_undo_panel_and_refreshes_count)
{
    auto& ui = kesa::kglui::kglui_interface::instance();
    const kesa::kglui::rgba theme = ui.theme_color();
    controller_.build();
    EXPECT_EQ(ui.theme_color(), theme);
    EXPECT_EQ(ui.light_color(), (kesa::kglui::rgba{0.1058, 0.349, 0.9411, 1.0}));
    EXPECT_EQ(ui.dark_color(), (kesa::kglui::rgba{0.1764, 0.8, 0.8274, 1.0}));
    EXPECT_EQ(kesa::undo_manager::instance().get_panel_base_id(), 120300000);
    kesa::kglui::container* panel = ui.get_widget(120300000, 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->is_visible()) << "built hidden, like every top-level widget";

    const auto before = controller_.panel_refresh_count();
    controller_.refresh_panel(120000000);
    controller_.refresh_panels();
    EXPECT_EQ(controller_.panel_refresh_count(), before + 2);
}

TEST_F(controller_test, the_text_colour_comes_from_the_picker)
{
    auto& ui = kesa::kglui::kglui_interface::instance();
    const kesa::kglui::rgba saved = ui.text_color();
    ui.set_text_color({0.2, 0.3, 0.4, 0.9});
    controller_.on_kglui_event(kesa::kglui::event(0, 309, 1));
    ASSERT_NE(ui.color_picker(), nullptr);
    EXPECT_TRUE(ui.color_picker()->get_parent()->is_visible());
    EXPECT_EQ(ui.color_picker()->get_parent()->get_text(), "Text Color");

    struct row {
        double r, g, b;
        kesa::kglui::rgba expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const row rows[] = {
        {1.0, 0.5, 0.0, {1.0, 0.5, 0.0, 0.9}}, // the alpha stays
        {2.0, -1.0, 0.25, {1.0, 0.0, 0.25, 0.9}},
        {nan, 0.1, 0.1, {1.0, 0.0, 0.25, 0.9}}, // refused
    };
    for (const row& r : rows) {
        kesa::kglui::event chosen(0, 310, 1);
        chosen.a_data = r.r;
        chosen.b_data = r.g;
        chosen.c_data = r.b;
        controller_.on_kglui_event(chosen);
        EXPECT_EQ(ui.text_color(), r.expected);
    }
    ui.hide_color_picker();
    ui.set_text_color(saved);
}

TEST_F(controller_test, the_toolkit_save_text_is_the_packed_description)
{
    auto& ui = kesa::kglui::kglui_interface::instance();
    ui.add_widget(new kesa::kglui::widget("Packed", 990077, true, true, false, {0, 0}));
    const std::string save = controller_.make_kglui_save({990077});
    const std::string head = "<kglui_save> ";
    ASSERT_EQ(save.compare(0, head.size(), head), 0);
    const std::size_t space = save.find(' ', head.size());
    ASSERT_NE(space, std::string::npos);
    const std::string packed = save.substr(space + 1);
    EXPECT_EQ(std::stoul(save.substr(head.size(), space - head.size())), packed.size());
    std::string text;
    ASSERT_EQ(kesa::system::zlib_inflate(packed, text), 0);
    std::ostringstream expected;
    ui.write_interface_xml(expected, {990077});
    EXPECT_EQ(text, expected.str());
    EXPECT_NE(text.find("Packed"), std::string::npos);
}

// After the controller's own settings, a toolkit event reaches the scene
// editor: its export command asks for a file (a local event only) and the
// advanced search takes its text.
TEST_F(controller_test, toolkit_events_reach_the_scene_editor_and_its_search_after_the_settings)
{
    auto& ui = kesa::kglui::kglui_interface::instance();
    const bool toolkit_dialog = kesa::config_singleton::get_toggle(27);
    kesa::config_singleton::set_toggle(27, false); // the desktop's dialog
    int dialogs = 0;
    kesa::system::set_save_file_dialog_handler([&](const kesa::system::files_dialog_request&) {
        ++dialogs;
        return std::string(); // cancelled
    });
    controller_.build();
    constexpr int editor = 120000000;
    ui.dispatch_event(kesa::kglui::event(0, editor + 2332, 1));
    EXPECT_EQ(dialogs, 1);
    kesa::kglui::event copy(0, editor + 2332, 1);
    copy.network_event = true;
    ui.dispatch_event(copy);
    EXPECT_EQ(dialogs, 1);

    kesa::kglui::event typed(0, editor + kesa::sg::search_text_offset);
    typed.s_value = "stage left";
    ui.dispatch_event(typed);
    EXPECT_EQ(model_.get_scene_search().search_text_, "stage left");
    EXPECT_EQ(model_.get_scene_search().sg_, &model_.get_data().get_scene());
    // Ids outside the editor's range leave it alone.
    typed.id = 120200000 + kesa::sg::search_text_offset;
    typed.s_value = "other";
    ui.dispatch_event(typed);
    EXPECT_EQ(model_.get_scene_search().search_text_, "stage left");

    // The settings are still the controller's, before the model sees them.
    ui.dispatch_event(kesa::kglui::event(0, 292, 7.0));
    EXPECT_EQ(ui.snap_distance(), 7);

    kesa::system::set_save_file_dialog_handler(nullptr);
    kesa::config_singleton::set_toggle(27, toolkit_dialog);
}

// The System menu's "3D Scene" shows the editor's window, hides it when it
// is shown in front, and a copy from another server toggles nothing.
TEST_F(controller_test, the_3d_scene_menu_entry_toggles_the_editor_window)
{
    auto& ui = kesa::kglui::kglui_interface::instance();
    auto* window = new kesa::kglui::widget("3D Scene", 120000001, false, true, false, {0, 0});
    window->set_size(200, 100);
    ui.add_widget(window);
    controller_.build(); // hides every top-level widget
    ASSERT_FALSE(window->is_visible());

    constexpr int menu_entry = 130001502;
    ui.dispatch_event(kesa::kglui::event(0, menu_entry, true));
    EXPECT_TRUE(window->is_visible());
    ui.set_foreground_container(window);
    kesa::kglui::event copy(0, menu_entry, false);
    copy.network_event = true;
    ui.dispatch_event(copy);
    EXPECT_TRUE(window->is_visible());
    ui.dispatch_event(kesa::kglui::event(0, menu_entry, false));
    EXPECT_FALSE(window->is_visible());
    // Other entries of the menus are not the editor's.
    ui.dispatch_event(kesa::kglui::event(0, menu_entry + 1, true));
    EXPECT_FALSE(window->is_visible());
    ui.remove_widget(window, true);
}

TEST(controller_without_model, build_reports_and_does_nothing)
{
    kesa::test::log_capture log;
    kesa::sivrel_controller controller;
    controller.build();
    EXPECT_FALSE(controller.is_built());
    EXPECT_FALSE(log.containing("sivrel_model_ != 0").empty());
}

} // namespace
