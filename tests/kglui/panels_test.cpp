// Panels without a GL context: the widget's minimum size, the GL widget's
// size and clicks, the message box's button row, the shortened title, the
// UI-to-window conversion and the geometry ranges of the controls.
#include <tuple>

#include "kesa/gl/texture.h"
#include "kesa/log_record.h"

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
        auto* box = new message_box("box", 40, {0, 0}, true);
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
    auto* box = new message_box("box", 40, {0, 0}, true);
    box->set_button(0, {"Yes", 7, event(), -1});
    box->set_button(1, {"No", -1, event(), -1});
    ui().add_widget(box);
    widget* row = message_box::build_button_row(box);
    static_cast<button*>(row->child_at(1))->activate();
    ui().execute_queued_events();
    ASSERT_FALSE(dispatched.empty());
    EXPECT_EQ(dispatched.back().i_value, -1);
    EXPECT_EQ(dispatched.back().type, 20);
    EXPECT_FALSE(box->is_open());
    EXPECT_FALSE(box->is_visible());
    // A closed box ignores further presses.
    dispatched.clear();
    static_cast<button*>(row->child_at(0))->activate();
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

TEST_F(panels_test, add_copy_helpers_append_copies_of_their_templates)
{
    widget panel("panel", 1, true, false, false, {0, 0});
    button b("press", 11);
    b.set_tooltip("tip");
    label l("text", 12);
    line separator("", 13);
    separator.line_width_ = 3;
    slider_2d pad("pad", 14);
    pad.value_ = {0.25, 0.75};
    slider_ltc time("time", 15, 2, 0, 10);
    toggle t("on", 16, true);
    combo c("choice", 17);
    c.add_entry("a", 4);
    slider s("level", 18, 0.5, 0, 1);
    const std::vector<item*> copies{panel.add_button_copy(b),     panel.add_label_copy(l),
                                    panel.add_line_copy(separator), panel.add_slider_2d_copy(pad),
                                    panel.add_slider_ltc_copy(time), panel.add_toggle_copy(t),
                                    panel.add_combo_copy(c),       panel.add_slider_copy(s)};
    const std::vector<int> types{2, 21, 22, 15, 5, 3, 12, 4};
    ASSERT_EQ(panel.child_count(), copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i]->get_type(), types[i]);
        EXPECT_EQ(copies[i]->get_parent(), &panel);
        EXPECT_EQ(copies[i]->get_id(), 11 + static_cast<int>(i));
        EXPECT_EQ(panel.find_by_id(11 + static_cast<int>(i), 0), copies[i]);
    }
    EXPECT_EQ(copies[0]->get_tooltip(), "tip");
    EXPECT_EQ(static_cast<line*>(copies[2])->line_width_, 3);
    EXPECT_EQ(static_cast<slider_2d*>(copies[3])->value_.second, 0.75);
    EXPECT_TRUE(static_cast<toggle*>(copies[5])->state_);
    EXPECT_EQ(static_cast<combo*>(copies[6])->entries_.size(), 1u);
}

TEST_F(panels_test, list_rows_are_appended_removed_and_cleared)
{
    list rows("rows", 30);
    rows.set_size(200, 100);
    rows.append_list_item(new list_item("a", 31));
    rows.append_list_item(new list_item("b", 32));
    ASSERT_EQ(rows.rows().size(), 2u);
    EXPECT_EQ(rows.rows()[1]->get_text(), "b");
    rows.remove_child(rows.rows()[0], true);
    ASSERT_EQ(rows.rows().size(), 1u);
    rows.set_selected_index(0);
    rows.clear();
    EXPECT_TRUE(rows.rows().empty());
    EXPECT_EQ(rows.child_count(), 0u);
    EXPECT_EQ(rows.get_selected_index(), -1);
    EXPECT_TRUE(rows.get_selected_indices().empty());
    EXPECT_EQ(rows.widest_row_, 200 - 2 * 2);
    // Only a list takes rows.
    widget panel("panel", 1, true, false, false, {0, 0});
    log_capture logged;
    panel.append_list_item(new list_item("c", 33));
    EXPECT_EQ(panel.child_count(), 0u);
    EXPECT_FALSE(logged.records().empty());
}

TEST_F(panels_test, contextual_menu_clears_its_entries_and_resets_its_panel)
{
    contextual_menu m("menu", 50);
    m.add_item(new probe("child", 51));
    m.add_entry(new probe("entry", 52));
    m.clear_entries();
    EXPECT_EQ(m.child_count(), 0u);
    EXPECT_EQ(m.entry_count(), 0u);
    m.add_entry(new probe("entry", 53));
    m.reset();
    EXPECT_EQ(m.entry_count(), 0u);
    ASSERT_EQ(m.child_count(), 1u);
    ASSERT_NE(m.inner_panel(), nullptr);
    EXPECT_EQ(m.child_at(0), m.inner_panel());
    EXPECT_EQ(m.inner_panel()->get_type(), 9);
}

TEST_F(panels_test, log_records_reach_the_status_bar_message)
{
    log_record record;
    record.level = 1;
    record.message = "disk almost full";
    ui().status_bar_notify(record); // no bar: nothing happens
    auto* bar = new status_bar("status", 60);
    ui().set_status_bar(bar);
    ui().status_bar_notify(record);
    EXPECT_EQ(bar->message(), "disk almost full");
    EXPECT_EQ(bar->message_level(), 1);
}

TEST_F(panels_test, tooltip_picture_shares_the_given_texture)
{
    probe p("p", 70);
    gl::texture_indexed picture(false);
    EXPECT_EQ(p.get_tooltip_picture(), nullptr);
    p.set_tooltip_picture(picture);
    ASSERT_NE(p.get_tooltip_picture(), nullptr);
    EXPECT_EQ(p.get_tooltip_picture()->get_shared(), picture.get_shared());
}

} // namespace

} // namespace kesa::test
