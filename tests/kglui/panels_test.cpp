// Panels without a GL context: the widget's minimum size, the GL widget's
// size and clicks, the message box's button row, the shortened title, the
// UI-to-window conversion and the geometry ranges of the controls.
#include <tuple>

#include "kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

using panels_test = kglui_fixture;

TEST_F(panels_test, widget_minimum_size_follows_its_title_bar)
{
    widget plain("", 1, true, false, false, {0, 0});
    EXPECT_EQ(plain.get_min_size(), (point{0, 16}));
    widget titled("a panel", 2, true, true, false, {0, 0});
    const point title = titled.get_title_bar_size();
    EXPECT_EQ(titled.get_min_size(), (point{title.x, title.y + 16}));
    // A null item is ignored without an assertion report.
    log_capture logged;
    titled.add_item(nullptr);
    EXPECT_EQ(titled.child_count(), 0u);
    EXPECT_TRUE(logged.records().empty());
}

TEST_F(panels_test, gl_widget_sizes_its_content_and_reports_left_clicks)
{
    auto* panel = add_panel(5, 0, 0, 600, 400);
    auto* view = new widget_gl("view", 6, true, true, true, {0, 0});
    panel->add_item(view);
    EXPECT_EQ(view->get_size(), (point{320, 240}));
    EXPECT_EQ(view->get_content_size(), (point{320, 240 - view->get_title_bar_size().y}));
    EXPECT_EQ(view->get_type(), 17);

    struct click_case {
        int state;
        int button;
        bool handled;
        int code; ///< -1: no event
    };
    const click_case cases[] = {{0, 0, true, 1}, {4, 0, true, 5}, {0, 2, false, -1}, {1, 0, false, -1}};
    for (const auto& c : cases) {
        dispatched.clear();
        mouse_event e;
        e.state = c.state;
        e.button = c.button;
        e.local = {100, 100};
        EXPECT_EQ(view->on_mouse_event(e), c.handled) << c.state << "/" << c.button;
        ui().execute_queued_events();
        if (c.code < 0) {
            for (const auto& d : dispatched)
                EXPECT_NE(d.id, 6);
        } else {
            ASSERT_FALSE(dispatched.empty());
            EXPECT_EQ(dispatched.back().event_type, c.code);
            EXPECT_EQ(dispatched.back().id, 6);
        }
    }
}

TEST_F(panels_test, message_box_button_row_has_one_button_per_caption)
{
    struct row_case {
        std::vector<std::string> captions;
        std::vector<std::string> buttons;
    };
    const row_case cases[] = {
        {{"", "", "", ""}, {"Ok"}},
        {{"", "Second", "", ""}, {"Second"}},
        {{"Yes", "No", "", "Cancel"}, {"Yes", "No", "Cancel"}},
    };
    for (const auto& c : cases) {
        auto* box = new message_box("box", 40, true);
        for (int i = 0; i < 4; ++i)
            box->set_button(i, {c.captions[static_cast<std::size_t>(i)], i, event(), -1});
        widget* row = message_box::build_button_row(box);
        ASSERT_EQ(row->child_count(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i)
            EXPECT_EQ(row->child_at(static_cast<int>(i))->get_text(), c.buttons[i]);
        EXPECT_EQ(row->get_parent(), box);
        if (c.captions[1] == "Second") {
            EXPECT_EQ(box->get_button(0).caption, "");
        }
        delete box;
    }
}

TEST_F(panels_test, pressing_a_box_button_sends_its_result_and_closes_the_box)
{
    auto* box = new message_box("box", 40, true);
    box->set_button(0, {"Yes", 7, event(), -1});
    box->set_button(1, {"No", -1, event(), -1});
    ui().add_widget(box);
    widget* row = message_box::build_button_row(box);
    static_cast<button*>(row->child_at(1))->click();
    ui().execute_queued_events();
    ASSERT_FALSE(dispatched.empty());
    EXPECT_EQ(dispatched.back().i_value, -1);
    EXPECT_EQ(dispatched.back().type, 20);
    EXPECT_FALSE(box->is_open());
    EXPECT_FALSE(box->is_visible());
    // A closed box ignores further presses.
    dispatched.clear();
    static_cast<button*>(row->child_at(0))->click();
    ui().execute_queued_events();
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(panels_test, title_is_shortened_with_dots_to_the_room_the_buttons_leave)
{
    widget w("A rather long panel title that cannot fit", 1, true, true, false, {0, 0});
    w.set_closable(true, 12);
    w.set_min_size(0, 0);
    w.set_size(100, 80);
    w.fit_text();
    const std::string& shown = w.get_display_text();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LT(shown.size(), w.get_text().size());
    EXPECT_LE(w.get_text_size().x, 100 - 10 - 16);
    w.set_title_bar_visible(false);
    EXPECT_EQ(w.get_display_text(), "");
}

TEST_F(panels_test, ui_points_map_to_window_pixels_under_zoom_and_pan)
{
    ui().set_pan(7, -3);
    EXPECT_EQ(ui().to_screen({100, 50}), (point{107, 47}));
    ui().set_zoom(2.0f);
    // (p + pan - centre) x 2 + centre, plus one on both axes when zoomed.
    EXPECT_EQ(ui().to_screen({100, 50}), (point{(107 - 400) * 2 + 400 + 1, (47 - 300) * 2 + 300 + 1}));
    EXPECT_EQ(ui().from_screen(ui().to_screen({100, 50}), true), (point{100, 50}));
    EXPECT_EQ(ui().to_screen_fixed({100, 50}), (point{100, 50}));
}

/// Records the draws a range asks of a vertex array.
struct recording_array {
    void draw_arrays(std::uint32_t mode, std::uint32_t first, std::uint32_t count)
    {
        calls.emplace_back(mode, first, count);
    }
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> calls;
};

TEST_F(panels_test, geometry_range_draws_its_enabled_entries_only)
{
    const geometry_cache cache{
        {{0, 4, 5}, {-1, 4, 5}, {4, 0, 5}, {8, 3, 4}},
        {{12, 2, 1}},
    };
    recording_array a;
    draw_geometry_range(cache, 0, a);
    ASSERT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(a.calls[0], std::make_tuple(5u, 0u, 4u));
    EXPECT_EQ(a.calls[1], std::make_tuple(4u, 8u, 3u));
    a.calls.clear();
    for (int outside : {-1, 2, 7})
        draw_geometry_range(cache, outside, a);
    EXPECT_TRUE(a.calls.empty());
}

} // namespace

} // namespace kesa::test
