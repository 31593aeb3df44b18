// The curve editor headless: the canvas's mouse editing and the panel's
// events, keys, zoom, Position control and file buttons.
#include <cmath>
#include <fstream>
#include <sstream>

#include "../kglui/kglui_test_support.h"
#include "kesa/gl/splines/curve_editor_interface.h"
#include "kesa/gl/splines/curve_editor_widget.h"
#include "tests/support/test_support.h"

namespace kesa::test {

using gl::splines::control_point;
using gl::splines::curve_editor_interface;
using gl::splines::curve_editor_widget;
using gl::splines::curve_entry;
using gl::splines::vec2;

namespace {

// A straight diagonal through the given x values (handles on the line).
curve_entry diagonal(std::vector<double> xs, int id = 5)
{
    curve_entry e;
    e.enabled = true;
    e.id = id;
    e.name = "response";
    for (std::size_t i = 0; i < xs.size(); ++i) {
        control_point p = control_point::blank({xs[i], xs[i]});
        p.interpolation_type = 1;
        const double l = i > 0 ? xs[i - 1] : xs[i];
        const double r = i + 1 < xs.size() ? xs[i + 1] : xs[i];
        p.ease_in = {xs[i] - (xs[i] - l) / 3, xs[i] - (xs[i] - l) / 3};
        p.ease_out = {xs[i] + (r - xs[i]) / 3, xs[i] + (r - xs[i]) / 3};
        e.curve.push_point(p);
    }
    return e;
}

mouse_event at(int state, int button, int x, int y)
{
    mouse_event e;
    e.state = state;
    e.button = button;
    e.local = {x, y};
    e.position = {x, y};
    e.press_position = {x, y};
    return e;
}

mouse_event drag_by(int px, int py, int dx, int dy, bool shift = false, bool ctrl = false)
{
    mouse_event e = at(3, 0, px + dx, py + dy);
    e.press_position = {px, py};
    e.shift = shift;
    e.ctrl = ctrl;
    return e;
}

// Local pixels of a curve point on a 500 x 500 canvas.
int px(double x) { return static_cast<int>(std::lround(500 * x)); }
int py(double y) { return static_cast<int>(std::lround(500 * (1 - y))); }

} // namespace

class curve_editor : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        w.set_size(500, 500);
        w.curve_ = diagonal({0, 0.3, 0.6, 1});
        w.drawn_size_ = {500, 500};
        w.refit_handles();
    }
    std::vector<vec2> positions() const
    {
        std::vector<vec2> out;
        for (const auto& p : w.curve_.curve.control_points_)
            out.push_back(p.position);
        return out;
    }
    curve_editor_widget w{"curve_editor_widget", 2002};
};

TEST_F(curve_editor, double_clicks_add_points_on_the_curve_and_only_off_the_points)
{
    w.curve_ = diagonal({0, 1});
    EXPECT_TRUE(w.on_mouse_event(at(4, 0, px(0.5), py(0.5))));
    ASSERT_EQ(w.curve_.curve.control_points_.size(), 3u);
    const control_point& added = w.curve_.curve.control_points_[1];
    EXPECT_NEAR(added.position[0], 0.5, 0.001);
    EXPECT_NEAR(added.position[1], added.position[0], 1e-9);
    EXPECT_EQ(w.current_point_index_, 1);
    // Handles along the old line, re-fitted to a third of each gap.
    EXPECT_NEAR(added.ease_in[0], added.position[0] * 2 / 3, 1e-9);
    EXPECT_NEAR(added.ease_in[1], added.ease_in[0], 1e-3);
    EXPECT_NEAR(added.ease_out[1], added.ease_out[0], 1e-3);
    EXPECT_EQ(w.curve_.curve.control_points_[0].position, (vec2{0, 0}));
    ui().execute_queued_events();
    ASSERT_FALSE(dispatched.empty());
    const event& e = dispatched.back();
    EXPECT_EQ(e.type, 33);
    EXPECT_EQ(e.event_type, 12);
    EXPECT_EQ(e.i_value, 5);
    EXPECT_FALSE(e.b_value);
    std::ostringstream xml;
    w.curve_.curve.write_xml(xml);
    EXPECT_EQ(e.s_value, xml.str());

    // Within the pick radius of a point: nothing added.
    EXPECT_TRUE(w.on_mouse_event(at(4, 0, px(0.5) + 3, py(0.5) - 2)));
    EXPECT_EQ(w.curve_.curve.control_points_.size(), 3u);

    // Left of the first point: the new point goes to index 1, the first
    // stays first, and the handle heights whose parameter is negative are -1
    // before the re-fit (which keeps them finite).
    w.curve_ = diagonal({0.2, 1});
    w.on_mouse_event(at(4, 0, px(0.1), py(0.5)));
    ASSERT_EQ(w.curve_.curve.control_points_.size(), 3u);
    EXPECT_EQ(w.curve_.curve.control_points_[0].position, (vec2{0.2, 0.2}));
    EXPECT_EQ(w.current_point_index_, 1);
    for (const auto& p : w.curve_.curve.control_points_)
        EXPECT_TRUE(std::isfinite(p.ease_in[1]) && std::isfinite(p.ease_out[1]));
}

TEST_F(curve_editor, drags_move_points_within_their_rules)
{
    struct row {
        const char* what;
        int point;
        int dx, dy;
        bool shift, ctrl;
        int index_after;
        vec2 position_after;
    };
    const row rows[] = {
        // Beyond the right neighbour: reordered, still current.
        {"past neighbour", 1, 200, 0, false, false, 2, {0.7, 0.3}},
        {"first point only vertically", 0, 100, -100, false, false, 0, {0, 0.2}},
        {"shift keeps x", 1, 50, -50, true, false, 1, {0.3, 0.4}},
        {"ctrl keeps y", 1, 50, -50, false, true, 1, {0.4, 0.3}},
        {"clamped into the square", 2, 0, -5000, false, false, 2, {0.6, 1}},
    };
    for (const row& r : rows) {
        SetUp();
        const vec2 p = w.curve_.curve.control_points_[static_cast<std::size_t>(r.point)].position;
        EXPECT_TRUE(w.on_mouse_event(at(0, 0, px(p[0]), py(p[1])))) << r.what;
        EXPECT_EQ(w.current_point_index_, r.point) << r.what;
        EXPECT_TRUE(w.on_mouse_event(drag_by(px(p[0]), py(p[1]), r.dx, r.dy, r.shift, r.ctrl)));
        EXPECT_EQ(w.current_point_index_, r.index_after) << r.what;
        const vec2 got = w.curve_.curve.control_points_[static_cast<std::size_t>(r.index_after)].position;
        EXPECT_NEAR(got[0], r.position_after[0], 1e-9) << r.what;
        EXPECT_NEAR(got[1], r.position_after[1], 1e-9) << r.what;
        w.on_mouse_event(at(1, 0, 0, 0));
        EXPECT_EQ(w.picked_part_, -1);
    }
    // Before the first draw nothing moves.
    SetUp();
    w.drawn_size_ = {0, 0};
    const auto before = positions();
    w.on_mouse_event(at(0, 0, px(0.3), py(0.3)));
    w.on_mouse_event(drag_by(px(0.3), py(0.3), 40, 40));
    EXPECT_EQ(positions(), before);
}

TEST_F(curve_editor, right_clicks_remove_inner_points_only_and_disabled_curves_take_nothing)
{
    for (double x : {0.0, 1.0}) {
        EXPECT_TRUE(w.on_mouse_event(at(0, 2, px(x), py(x))));
        EXPECT_EQ(w.curve_.curve.control_points_.size(), 4u);
    }
    EXPECT_TRUE(w.on_mouse_event(at(0, 2, px(0.6), py(0.6))));
    EXPECT_EQ(positions(), (std::vector<vec2>{{0, 0}, {0.3, 0.3}, {1, 1}}));
    EXPECT_TRUE(w.on_mouse_event(at(1, 2, 0, 0)));

    w.curve_.enabled = false;
    w.current_point_index_ = -1;
    w.on_mouse_event(at(0, 0, px(0.3), py(0.3)));
    EXPECT_EQ(w.current_point_index_, -1);
    w.on_mouse_event(at(4, 0, px(0.5), py(0.8)));
    w.on_mouse_event(at(0, 2, px(0.3), py(0.3)));
    EXPECT_EQ(w.curve_.curve.control_points_.size(), 3u);
}

TEST_F(curve_editor, handles_turn_toward_the_pointer_and_wheel_and_middle_button_send_zoom_and_pan)
{
    // The drawn out-handle end of point 1 lies 50 pixels along the handle.
    const control_point& p = w.curve_.curve.control_points_[1];
    const vec2 end = p.draw_ease_out;
    EXPECT_NEAR(std::hypot(end[0] - px(0.3), end[1] - py(0.3)), 50, 1e-9);
    w.on_mouse_event(at(0, 0, static_cast<int>(end[0]), static_cast<int>(end[1])));
    EXPECT_EQ(w.picked_part_, 2);
    // Drag the pointer level with the point: the out-handle turns flat.
    mouse_event m = at(3, 0, px(0.5), py(0.3));
    w.on_mouse_event(m);
    EXPECT_NEAR(w.curve_.curve.control_points_[1].ease_out[1], 0.3, 1e-9);
    EXPECT_NEAR(w.curve_.curve.control_points_[1].ease_out[0], 0.4, 1e-9);
    // Straight above the point no slope exists: the handle stays finite.
    w.on_mouse_event(at(3, 0, px(0.3), py(0.9)));
    EXPECT_TRUE(std::isfinite(w.curve_.curve.control_points_[1].ease_out[1]));
    ui().execute_queued_events();
    dispatched.clear();

    EXPECT_TRUE(w.on_mouse_event(at(5, 1, 120, 80)));
    EXPECT_TRUE(w.on_mouse_event(at(6, 1, 10, 20)));
    EXPECT_TRUE(w.on_mouse_event(at(0, 1, 100, 100)));
    EXPECT_TRUE(w.on_mouse_event(at(3, 1, 130, 90)));
    EXPECT_TRUE(w.on_mouse_event(at(3, 1, 135, 90)));
    EXPECT_TRUE(w.on_mouse_event(at(1, 1, 135, 90)));
    EXPECT_EQ(w.pan_anchor_, (point{-1, -1}));
    EXPECT_FALSE(w.on_mouse_event(at(2, 0, 10, 10)));
    ui().execute_queued_events();
    ASSERT_EQ(dispatched.size(), 4u);
    EXPECT_EQ(dispatched[0].event_type, 26);
    EXPECT_EQ(dispatched[0].i_value, -1);
    EXPECT_EQ(dispatched[0].a_data, 120);
    EXPECT_EQ(dispatched[1].i_value, 1);
    EXPECT_EQ(dispatched[2].event_type, 8);
    EXPECT_EQ(dispatched[2].a_data, 30);
    EXPECT_EQ(dispatched[2].b_data, -10);
    EXPECT_EQ(dispatched[3].a_data, 5);
}

TEST_F(curve_editor, grid_divisions_and_xml)
{
    log_capture log;
    w.set_grid_divisions(0);
    EXPECT_EQ(w.grid_divisions(), 4);
    EXPECT_EQ(log.containing("curve_editor_widget::set_grid_divisions : invalid division").size(), 1u);
    w.set_grid_divisions(1);
    EXPECT_EQ(w.grid_divisions(), 1);

    std::ostringstream os;
    w.write_xml(os);
    EXPECT_EQ(os.str().rfind("<curve_editor_widget>\n<base> <item>", 0), 0u);
    curve_editor_widget back("other", 7);
    std::istringstream is(os.str() + "<after>");
    back.read_xml(is);
    EXPECT_EQ(back.get_id(), 2002);
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "<after>");
}

// ---------------------------------------------------------------- interface

class curve_editor_panel : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        fullscreen().active.store(false);
        editor.build_panel(base);
        editor.add_curve(diagonal({0, 0.3, 0.6, 1}));
        editor.widget()->drawn_size_ = {500, 500};
        editor.refresh_widget();
    }
    event ev(int offset) const { return event(4, base + offset); }
    std::vector<vec2> held() const
    {
        std::vector<vec2> out;
        for (const auto& p : editor.get_curve(5).control_points_)
            out.push_back(p.position);
        return out;
    }

    static constexpr int base = 3000;
    curve_editor_interface editor{"response"};
};

TEST_F(curve_editor_panel, the_panel_holds_its_controls_and_key_bindings)
{
    auto* panel = ui().get_item(base + 1, 9);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->get_text(), "Curve Editor - response");
    EXPECT_FALSE(panel->is_visible());
    EXPECT_EQ(ui().get_item(base + 2, 33), editor.widget());
    EXPECT_EQ(editor.widget()->get_size(), (point{500, 500}));
    for (const auto& [offset, type] : std::vector<std::pair<int, int>>{
             {3, 2}, {11, 2}, {4, 4}, {12, 3}, {23, 2}, {5, 15}, {6, 4}, {7, 4}, {8, 4}, {9, 4}, {10, 2}})
        EXPECT_NE(ui().get_item(base + offset, type), nullptr) << offset;
    const auto keys = ui().shortcuts_for_event(base + 15);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].name, "Increase X Value (large step)");
    EXPECT_EQ(keys[0].category, "Curve Editor");
    EXPECT_EQ(keys[0].key_code, 39);
    EXPECT_TRUE(keys[0].shift);
    EXPECT_EQ(keys[0].triggers, 6);
    EXPECT_EQ(ui().shortcuts_for_event(base + 22).at(0).key_code, 33);

    editor.set_name("other");
    EXPECT_EQ(panel->get_text(), "Curve Editor - other");
    editor.set_grid_divisions(20);
    EXPECT_EQ(editor.widget()->grid_divisions(), 20);
    EXPECT_EQ(static_cast<slider*>(ui().get_item(base + 4, 4))->get_value(), 20);

    log_capture log;
    editor.add_curve(curve_entry{});
    curve_entry again = diagonal({0, 1});
    again.name = "twice";
    editor.add_curve(again);
    EXPECT_EQ(log.containing("curve_editor_interface::add_curve : invalid curve id").size(), 1u);
    EXPECT_EQ(log.containing("curve_editor_interface::add_curve : curve already added : twice").size(), 1u);
    EXPECT_EQ(held().size(), 4u);
    EXPECT_TRUE(editor.get_curve(99).control_points_.empty());
}

TEST_F(curve_editor_panel, keys_step_and_walk_the_points)
{
    curve_editor_widget& w = *editor.widget();
    w.current_point_index_ = 1;
    w.save_current_point();
    struct row {
        int offset;
        vec2 after;
    };
    for (const row& r : {row{13, {0.302, 0.3}}, row{16, {0.282, 0.3}}, row{17, {0.282, 0.302}},
                         row{20, {0.282, 0.282}}}) {
        EXPECT_TRUE(editor.on_event(ev(r.offset)));
        EXPECT_NEAR(w.curve_.curve.control_points_[1].position[0], r.after[0], 1e-12) << r.offset;
        EXPECT_NEAR(w.curve_.curve.control_points_[1].position[1], r.after[1], 1e-12) << r.offset;
    }
    // Page Down to the last point, and no further; Page Up to the first.
    for (int i = 0; i < 4; ++i)
        editor.on_event(ev(21));
    EXPECT_EQ(w.current_point_index_, 3);
    for (int i = 0; i < 5; ++i)
        editor.on_event(ev(22));
    EXPECT_EQ(w.current_point_index_, 0);

    EXPECT_FALSE(editor.on_event(ev(1)));
    EXPECT_FALSE(editor.on_event(ev(26)));
    EXPECT_TRUE(editor.on_event(ev(25 - 1 - 1)));
}

TEST_F(curve_editor_panel, zoom_is_clamped_and_reset_view_restores_the_size)
{
    curve_editor_widget& w = *editor.widget();
    event z = ev(2);
    z.event_type = 26;
    z.i_value = 1;
    z.a_data = 250;
    z.b_data = 250;
    editor.on_event(z);
    EXPECT_EQ(w.get_size(), (point{500, 500}));
    z.i_value = -1;
    editor.on_event(z);
    EXPECT_EQ(w.get_size(), (point{550, 550}));
    for (int i = 0; i < 100; ++i)
        editor.on_event(z);
    EXPECT_EQ(w.get_size(), (point{5000, 5000}));
    editor.on_event(ev(23));
    EXPECT_EQ(w.get_size(), (point{500, 500}));
}

TEST_F(curve_editor_panel, the_position_slider_maps_through_the_range)
{
    curve_editor_widget& w = *editor.widget();
    w.on_mouse_event(at(0, 0, px(0.3), py(0.3)));
    ASSERT_EQ(w.current_point_index_, 1);
    for (auto [offset, value] : std::vector<std::pair<int, double>>{{6, 0}, {7, 10}, {8, 0}, {9, 5}}) {
        event s = ev(offset);
        s.d_value = value;
        editor.on_event(s);
    }
    event p = ev(5);
    p.a_data = 4;
    p.b_data = 2.5;
    editor.on_event(p);
    EXPECT_NEAR(held()[1][0], 0.4, 1e-12);
    EXPECT_NEAR(held()[1][1], 0.5, 1e-12);
    editor.refresh_panel();
    const auto value = static_cast<slider_2d*>(ui().get_item(base + 5, 15))->value_;
    EXPECT_NEAR(value.first, 4, 1e-9);
    EXPECT_NEAR(value.second, 2.5, 1e-9);

    // An empty range in either axis: the Position control does nothing.
    event flat = ev(9);
    flat.d_value = 0;
    editor.on_event(flat);
    p.a_data = 1;
    editor.on_event(p);
    EXPECT_NEAR(held()[1][0], 0.4, 1e-12);

    // Reset Curve: the diagonal and the unit range.
    editor.on_event(ev(10));
    EXPECT_EQ(held(), (std::vector<vec2>{{0, 0}, {1, 1}}));
    EXPECT_EQ(editor.get_curve(5).control_points_[1].id, 1);
    EXPECT_EQ(editor.get_curve(5).control_points_[0].ease_out, (vec2{0.333333, 0.333333}));
    EXPECT_EQ(editor.max_x(), 1);
    EXPECT_EQ(editor.max_y(), 1);
    EXPECT_EQ(editor.widget()->curve_.curve.control_points_.size(), 2u);
}

TEST_F(curve_editor_panel, canvas_edits_flow_back_and_file_events_from_the_network_are_ignored)
{
    // The canvas's curve-changed event replaces the held points.
    curve_editor_widget& w = *editor.widget();
    w.on_mouse_event(at(0, 2, px(0.6), py(0.6)));
    ui().execute_queued_events();
    ASSERT_FALSE(dispatched.empty());
    editor.on_event(dispatched.back());
    EXPECT_EQ(held().size(), 3u);

    const std::string dir = make_temp_subdir("curve_panel");
    {
        std::ofstream f(dir + "/in.crv");
        f << "<curve> <type> basic </type> 0 0 10 5 </curve>";
    }
    event import = ev(24);
    import.s_value = dir + "/in.crv";
    import.network_event = true;
    editor.on_event(import);
    EXPECT_EQ(held().size(), 3u);
    import.network_event = false;
    editor.on_event(import);
    EXPECT_EQ(held(), (std::vector<vec2>{{0, 0}, {1, 1}}));
    EXPECT_EQ(editor.max_x(), 10);
    EXPECT_EQ(editor.max_y(), 5);

    event exported = ev(25);
    exported.s_value = dir + "/out";
    exported.network_event = true;
    editor.on_event(exported);
    EXPECT_TRUE(read_file(dir + "/out.crv").empty());
    exported.network_event = false;
    editor.on_event(exported);
    EXPECT_NE(read_file(dir + "/out.crv").find("<position> 1 1 </position>"), std::string::npos);

    // The buttons: with the old dialogs the desktop dialog is asked (open
    // for import, save for export); from the network nothing is asked.
    config_singleton::set_toggle(menu_cs_use_new_file_dialog, false);
    std::vector<system::files_dialog_request> asked;
    system::set_files_dialog_handler([&](const system::files_dialog_request& r, std::string& folder,
                                         std::vector<std::string>& names) {
        asked.push_back(r);
        folder = dir;
        names = {"in.crv"};
        return true;
    });
    event button = ev(3);
    button.network_event = true;
    editor.on_event(button);
    button.id = base + 11;
    editor.on_event(button);
    EXPECT_TRUE(asked.empty());
    button.network_event = false;
    editor.on_event(button);
    button.id = base + 3;
    editor.on_event(button);
    system::set_files_dialog_handler(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_FALSE(asked[1].save);
    EXPECT_EQ(asked[1].filters.at(0), (std::pair<std::string, std::string>{"Curve files (.crv)", "*.crv"}));
    EXPECT_EQ(asked[1].filters.at(1).first, "All Files");
    // The export went to dir/in.crv, which the import then read back.
    EXPECT_NE(read_file(dir + "/in.crv").find("<type> xml </type>"), std::string::npos);
    EXPECT_EQ(held(), (std::vector<vec2>{{0, 0}, {1, 1}}));
}

} // namespace kesa::test
