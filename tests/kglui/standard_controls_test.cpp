// The standard controls built for later behaviour, without a window: menu
// entries and their fitting, the callback item, the table family, the 3D
// viewer, the document viewer, the colour-curves editor, the file dialog's
// remembered geometry, the scroll-bar parts, the colour picker's bar texts
// and the edited label's selection rectangles.
#include "kesa/font/font_manager.h"
#include "kesa/gl/ui/kglui/color_curves_editor_widget.h"
#include "kesa/gl/ui/kglui/combo_drop_down.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/document_widget.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/menu_entries.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/gl/ui/kglui/viewer_3d_widget.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

using standard_controls_test = kglui_fixture;

int text_width(const std::string& s, const kglui::font_description& f)
{
    return font_manager::instance().text_width(s, f);
}

} // namespace

TEST_F(standard_controls_test, every_later_control_starts_from_its_defaults_and_leaves_no_reference)
{
    struct row {
        const char* name;
        std::function<item*()> make;
        int type;   ///< -1: not checked
        point size; ///< {0, 0}: not checked
        std::function<void(item&)> more;
    };
    const row rows[] = {
        {"custom item", [] { return new custom_item("c", 1); }, 42, {120, 16}, nullptr},
        {"menu button", [] { return new menu_button("m", 1); }, 28, {0, 0},
         [](item& it) {
             EXPECT_FALSE(it.is_pointer_target());
             EXPECT_EQ(static_cast<menu_button&>(it).shortcut_text(), "");
         }},
        {"menu toggle", [] { return new menu_toggle("m", 1, true); }, 30, {0, 0},
         [](item& it) {
             EXPECT_FALSE(it.is_pointer_target());
             EXPECT_TRUE(static_cast<menu_toggle&>(it).checked_);
         }},
        {"menu title", [] { return new sub_menu_toggle("t", 1, false); }, 25, {0, 0},
         [](item& it) { EXPECT_EQ(static_cast<sub_menu_toggle&>(it).index_, -1); }},
        {"nested menu entry", [] { return new sub_contextual_menu_toggle("n", 1, false); }, 27, {0, 0}, nullptr},
        {"colour curves", [] { return new color_curves_editor_widget("c", 1); }, 33, {256, 256},
         [](item& it) {
             auto& c = static_cast<color_curves_editor_widget&>(it);
             EXPECT_EQ(c.get_min_size(), (point{256, 256}));
             EXPECT_EQ(c.channel_enabled_, (std::array<bool, 4>{false, false, false, true}));
             EXPECT_EQ(c.selected_point_[3], -1);
             EXPECT_FLOAT_EQ(c.background_opacity(), 1.0f);
         }},
        {"list, six arguments", [] { return new list("l", 1, true, false, true, {3, 4}); }, 13, {0, 0},
         [](item& it) {
             auto& l = static_cast<list&>(it);
             EXPECT_EQ(l.get_position(), (point{3, 4}));
             EXPECT_EQ(l.selection_mode_, 1);
             EXPECT_EQ(l.indent_, 20);
         }},
        {"combo drop-down", [] { return new combo::combo_drop_down(); }, 13, {0, 0},
         [](item& it) {
             EXPECT_EQ(it.get_id(), invalid_id);
             EXPECT_EQ(static_cast<container&>(it).get_edge_offset(), 0);
         }},
        {"table", [] { return new table("t", 1); }, 41, {0, 0},
         [](item& it) {
             auto& t = static_cast<table&>(it);
             EXPECT_EQ(t.get_edge_offset(), 0);
             EXPECT_EQ(t.get_item_spacing(), 0);
             EXPECT_EQ(t.child_count(), 3u); // row strip, column strip, cell area
             EXPECT_EQ(t.selection_.mode_, 0);
             EXPECT_TRUE(t.selection_.changed_);
             EXPECT_NE(t.cell_area(), nullptr);
         }},
        {"table cell", [] { return new table_cell(5); }, 49, {0, 0},
         [](item& it) {
             auto& c = static_cast<table_cell&>(it);
             ASSERT_EQ(c.child_count(), 2u);
             EXPECT_EQ(c.child_at(0), c.cell_icon());
             EXPECT_EQ(c.cell_label()->get_id(), 5);
             EXPECT_EQ(c.cell_label()->get_parent(), c.inner_panel());
             EXPECT_EQ(c.get_layout_mode(), 1);
         }},
        {"table header", [] { return new table_header(6); }, 49, {0, 0},
         [](item& it) {
             auto& h = static_cast<table_header&>(it);
             ASSERT_EQ(h.inner_panel()->child_count(), 2u);
             EXPECT_EQ(h.inner_panel()->child_at(0), h.get_sort_button());
             EXPECT_EQ(h.inner_panel()->child_at(1), h.cell_label());
             EXPECT_FALSE(h.get_sort_button()->is_visible());
             EXPECT_EQ(h.get_sort_button()->get_size(), (point{14, 14}));
             EXPECT_EQ(h.get_sort_button()->get_type(), 2);
         }},
        {"custom cell", [] { return new table_cell_custom(); }, 50, {0, 0},
         [](item& it) { EXPECT_EQ(it.get_id(), invalid_id); }},
        {"3D viewer", [] { return new viewer_3d_widget("v", 1); }, 36, {0, 0},
         [](item& it) {
             auto& v = static_cast<viewer_3d_widget&>(it);
             EXPECT_EQ(v.child_count(), 0u); // the mode combo is no child
             EXPECT_EQ(v.mode_combo().get_parent(), &v);
             EXPECT_FALSE(v.mode_combo().is_visible());
             ASSERT_EQ(v.mode_combo().entries_.size(), 7u);
             EXPECT_EQ(v.mode_combo().entries_[6], (std::pair<std::string, int>{"Reset View", 7}));
             EXPECT_EQ(v.mode_combo().get_tooltip(), "View Control Mode");
             EXPECT_EQ(v.mode_combo().valid_index(), -1);
             EXPECT_FLOAT_EQ(v.fov_, 60);
         }},
        {"multipreview", [] { return new multipreview_widget("m", 1, 4, true, false, true); }, 47, {0, 0},
         [](item& it) {
             auto& m = static_cast<multipreview_widget&>(it);
             EXPECT_TRUE(m.get_children().empty());
             EXPECT_EQ(m.get_cell_size(), (point{150, 150}));
             EXPECT_EQ(m.get_layout_mode(), 2);
             EXPECT_EQ(m.get_item_spacing(), 2);
             EXPECT_TRUE(m.get_show_names());
             EXPECT_TRUE(m.get_show_formats());
         }},
        {"pop-up for an owner", [] { return new pop_up_widget(nullptr); }, 39, {0, 0},
         [](item& it) {
             EXPECT_TRUE(it.is_visible());
             EXPECT_EQ(it.get_id(), invalid_id);
         }},
        {"tab widget, seven arguments", [] { return new tab_widget("t", 1, true, false, true, {0, 0}, true); }, 10,
         {0, 0},
         [](item& it) {
             auto& t = static_cast<tab_widget&>(it);
             EXPECT_EQ(t.current_tab_id_, -1);
             EXPECT_EQ(t.tab_size_, (point{120, 16}));
             EXPECT_TRUE(t.caller_flag_);
         }},
        {"document viewer", [] { return new document_widget("d", 1, true, true, false, {0, 0}); }, 56, {0, 0},
         [](item& it) {
             auto& d = static_cast<document_widget&>(it);
             EXPECT_EQ(d.get_layout_mode(), 1);
             ASSERT_EQ(d.child_count(), 2u);
             EXPECT_EQ(d.child_at(0), d.toc_pane());
             EXPECT_EQ(d.content_pane()->get_edge_offset(), 4);
             EXPECT_TRUE(d.parser_ready());
             ASSERT_EQ(d.style_table().size(), 9u);
             EXPECT_EQ(d.style_table().at(2).font_size, 24);
             EXPECT_EQ(d.style_table().at(4).prefix, "\x95");
             EXPECT_EQ(d.render_style().spacing, 2);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        item* it = r.make();
        if (r.type != -1) {
            EXPECT_EQ(it->get_type(), r.type);
        }
        EXPECT_EQ(it->get_style(), 1);
        if (!(r.size == point{0, 0})) {
            EXPECT_EQ(it->get_size(), r.size);
        }
        if (r.more)
            r.more(*it);
        expect_clean_destruction(it);
    }
}

TEST_F(standard_controls_test, draw_ranges_grow_their_lists_and_builders_register_their_vertices)
{
    custom_item it("c", 1);
    it.add_draw_range(0, {0, 4, 5});
    it.add_draw_range(3, {4, 4, 5});
    it.add_draw_range(-1, {8, 4, 5});
    ASSERT_EQ(it.get_geometry_cache().size(), 4u);
    EXPECT_TRUE(it.get_geometry_cache()[1].empty());
    EXPECT_EQ(it.get_geometry_cache()[3][0].first, 4);

    custom_item disc("d", 2);
    std::vector<float> v;
    EXPECT_EQ(draw::add_half_disc_and_bar(v, 8, 0, {1, 0, 0, 1}, 10, {50, 50}, {0, 60}, {20, 4}, disc, 2), 13);
    ASSERT_EQ(v.size(), 13u * 6);
    EXPECT_FLOAT_EQ(v[4], 60); // angle 0: centre x + radius
    EXPECT_FLOAT_EQ(v[8 * 6 + 4], 40); // angle pi
    EXPECT_FLOAT_EQ(v[4 * 6 + 5], 40); // angle pi / 2: y grows downwards
    ASSERT_EQ(disc.get_geometry_cache()[2].size(), 2u);
    EXPECT_EQ(disc.get_geometry_cache()[2][1].first, 9);
    EXPECT_EQ(draw::add_half_disc_and_bar(v, 0, 0, {1, 0, 0, 1}, 10, {0, 0}, {0, 0}, {1, 1}, disc, 2), 0);

    check_box c("Check", 3);
    c.set_min_size(0, 0);
    c.update_size();
    EXPECT_EQ(c.get_width(), c.get_height() + text_width("Check", c.get_font()) + 4);
}

TEST_F(standard_controls_test, table_rows_alternate_by_parity_at_ten_times_the_drawn_grey)
{
    const table::table_row odd(3), even(4);
    EXPECT_NEAR(odd.base_color_[0], 1.764, 1e-9);
    EXPECT_NEAR(even.base_color_[0], 1.176, 1e-9);
    EXPECT_EQ(odd.get_layout_mode(), 1);
}

TEST_F(standard_controls_test, menu_entries_fit_their_text_and_shortcut)
{
    const auto font = ui().default_font();
    ASSERT_NE(font_manager::instance().get_font(font), nullptr);
    ui().add_item_shortcut(77, shortcut("save", "file", 'S', true, false, true, 77, 2, false));
    ui().add_global_shortcut(shortcut("save", "file", 'S', true, false, true, 77, 2, false));
    ASSERT_FALSE(ui().shortcuts_for_event(77).empty());
    const std::string bound = ui().shortcuts_for_event(77).front().to_string();

    menu_button with_key("Save", 77);
    EXPECT_EQ(with_key.shortcut_text(), bound);
    EXPECT_EQ(with_key.get_width(),
              std::max(120, text_width("Save", font) + text_width(bound, font) + 40));
    menu_toggle no_key("Save", invalid_id, false);
    EXPECT_EQ(no_key.shortcut_text(), "");
    no_key.update_size();
    EXPECT_EQ(no_key.get_width(), text_width("Save", font) + 8); // no 120 floor
    menu_toggle keyed("Save", 77, false);
    EXPECT_EQ(keyed.shortcut_text(), bound);

    const std::string long_text = "A rather long entry text";
    const int dots = text_width("...", font);
    menu_button cut(long_text, 1);
    cut.set_size(60, 16);
    cut.update_size();
    const std::string shown = cut.get_display_text();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LT(text_width(shown.substr(0, shown.size() - 3), font) + dots, 56);

    menu_toggle narrow(long_text, 1, false);
    narrow.set_size(dots + 4, 16);
    narrow.update_size();
    EXPECT_EQ(narrow.get_display_text(), "");
}

TEST_F(standard_controls_test, menu_entries_send_their_events_with_the_caller)
{
    menu_button b("Open", 12);
    b.raise_event(-999999999, "");
    menu_toggle t("Grid", 13, true);
    t.raise_event(40, "panel");
    sub_menu_toggle title("File", 14, true);
    title.index_ = 2;
    title.raise_state_event();
    ui().execute_queued_events();
    ASSERT_EQ(dispatched.size(), 3u);
    EXPECT_EQ(dispatched[0].type, 28);
    EXPECT_EQ(dispatched[0].event_type, 0);
    EXPECT_EQ(dispatched[0].caller_id, -999999999);
    EXPECT_EQ(dispatched[1].event_type, 12);
    EXPECT_TRUE(dispatched[1].b_value);
    EXPECT_EQ(dispatched[1].caller_string_id, "panel");
    EXPECT_EQ(dispatched[2].id, 2);
    EXPECT_EQ(dispatched[2].type, 25);
}

TEST_F(standard_controls_test, custom_item_runs_its_callbacks)
{
    custom_item c("c", 1);
    EXPECT_FALSE(c.on_mouse_event({})); // no callback
    int entered = 0, left = 0;
    c.mouse_callback_ = [](const mouse_event& e, custom_item&) { return e.state == 0; };
    c.enter_callback_ = [&](const point&, custom_item&) { ++entered; };
    c.leave_callback_ = [&] { ++left; };
    mouse_event press;
    press.state = 0;
    EXPECT_TRUE(c.on_mouse_event(press));
    c.on_mouse_enter({1, 1});
    EXPECT_TRUE(c.is_hovered());
    c.on_mouse_leave();
    EXPECT_FALSE(c.is_hovered());
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(left, 1);
}

TEST_F(standard_controls_test, viewer_mode_combo_sets_the_mode_or_resets_the_view)
{
    viewer_3d_widget v("v", 1);
    v.yaw_ = 2;
    event pick(12, invalid_id, 2); // "pan mode"
    v.on_view_mode_chosen(pick);
    EXPECT_EQ(v.control_mode_, 5);
    v.on_view_mode_chosen(event(12, invalid_id, 6)); // "Reset View"
    EXPECT_EQ(v.control_mode_, 5);
    EXPECT_EQ(v.yaw_, 0);
    v.on_view_mode_chosen(event(12, invalid_id, 99)); // out of range: nothing
    EXPECT_EQ(v.control_mode_, 5);
}

TEST_F(standard_controls_test, colour_curves_map_into_the_rectangle_with_y_down)
{
    color_curves_editor_widget c("c", 1);
    c.set_curves({{{{0, 0}, {1, 1}}, {}, {}, {{0.5, 0.25}}}});
    c.map_curves({10, 20}, {100, 200});
    ASSERT_EQ(c.mapped_curves()[0].size(), 2u);
    EXPECT_EQ(c.mapped_curves()[0][0], (std::pair<double, double>{10, 220}));
    EXPECT_EQ(c.mapped_curves()[0][1], (std::pair<double, double>{110, 20}));
    EXPECT_EQ(c.mapped_curves()[3][0], (std::pair<double, double>{60, 170}));
    c.set_background_opacity(0);
    EXPECT_EQ(c.background_opacity(), 0);
}

TEST_F(standard_controls_test, file_dialogs_open_where_and_as_large_as_the_last_one_was)
{
    file_dialog::remembered_position() = {-1, -1};
    file_dialog::remembered_size() = {735, 400};
    const message_box_button accept{"Open", 1, event(), 13}, cancel{"Cancel", 0, event(), 27}, third;
    auto* first = new file_dialog("Open", 1, true, accept, cancel, third, {{"Pictures", {"*.png"}}},
                                  file_dialog::open_file, "");
    EXPECT_EQ(first->get_size(), (point{735, 400}));
    EXPECT_EQ(first->get_min_size(), (point{400, 300}));
    EXPECT_TRUE(first->has_type_combo());
    EXPECT_FALSE(first->current_folder().empty()); // the working directory
    EXPECT_EQ(first->get_button(1).caption, "Cancel");
    EXPECT_EQ(first->get_button(2).caption, ""); // only when opening several files
    EXPECT_EQ(first->content(), first->inner_panel());
    EXPECT_TRUE(first->is_closable());
    const point centred = first->get_position();
    EXPECT_EQ(centred, (point{400 - 735 / 2, 300 - 400 / 2}));
    first->set_size(500, 350);
    mouse_event release;
    release.state = 1;
    first->on_mouse_event(release);
    first->set_position(30, 40);
    delete first;
    EXPECT_EQ(file_dialog::remembered_position(), (point{30, 40}));

    auto* second =
        new file_dialog("Save", 2, true, accept, cancel, third, {}, file_dialog::choose_folder, "/tmp");
    EXPECT_EQ(second->get_position(), (point{30, 40}));
    EXPECT_EQ(second->get_size(), (point{500, 350}));
    EXPECT_FALSE(second->has_type_combo());
    EXPECT_EQ(second->current_folder(), "/tmp");
    delete second;
    file_dialog::remembered_position() = {-1, -1};
    file_dialog::remembered_size() = {735, 400};
}

TEST_F(standard_controls_test, scroll_bar_parts_stay_inside_the_bar)
{
    widget* panel = add_panel(5, 0, 0, 100, 100);
    panel->set_size(100, 100);
    for (int i = 0; i < 20; ++i)
        panel->add_item(new button("row", 100 + i));
    ASSERT_TRUE(panel->vertical_bar_shown());
    slider* bar = panel->get_vertical_scroll_bar();
    const point content = panel->get_content_size();
    EXPECT_NEAR(bar->visible_fraction(), 100.0 / content.y, 1e-9);
    for (double v : {0.0, 0.5, 1.0, -3.0, 7.0}) {
        bar->set_value_silent(v);
        const auto parts = bar->scroll_bar_parts();
        const float length = float(bar->get_size().y);
        for (const auto& r : parts) {
            EXPECT_GE(r[0], 0);
            EXPECT_LE(r[2], length);
        }
        EXPECT_GE(parts[3][0], parts[1][2]); // thumb after the back button
        EXPECT_LE(parts[3][2], parts[4][0]); // and before the forward button
    }
    const slider loose("", 1, 0, 0, 1);
    EXPECT_DOUBLE_EQ(loose.visible_fraction(), 0.2);
}

TEST_F(standard_controls_test, colour_picker_bar_texts_have_three_decimals)
{
    color_picker c("c", 1);
    c.set_rgb(0.5, 0, 1);
    const auto texts = c.bar_texts();
    EXPECT_EQ(texts[0], "R : 0.500");
    EXPECT_EQ(texts[2], "B : 1.000");
    EXPECT_EQ(texts[5], "V : 1.000");
    EXPECT_EQ(color_picker::preset_color(6), (kglui::rgba{0, 0, 0, 1}));
    EXPECT_EQ(color_picker::preset_color(12), (kglui::rgba{0, 0, 0, 1}));
    EXPECT_EQ(color_picker::preset_color(1), (kglui::rgba{1, 1, 0, 1}));
}

TEST_F(standard_controls_test, edited_label_selection_covers_each_line_once)
{
    label l("", 1);
    l.set_text_mode(label_text_mode::multi_line);
    l.set_text("abc\ndefgh");
    const auto font = l.get_font();
    const int fh = font_manager::instance().get_line_height(font);
    l.caret_pos_ = l.selection_anchor_ = 2;
    auto rects = l.selection_rects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0][2], 1); // an empty selection is a 1-pixel caret
    EXPECT_EQ(rects[0][3], fh + 2);

    l.selection_anchor_ = 1; // "bc" on line 0, "de" on line 1
    l.caret_pos_ = 6;
    rects = l.selection_rects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0][2], text_width("bc", font));
    EXPECT_EQ(rects[1][2], text_width("de", font));
    EXPECT_EQ(rects[1][1] - rects[0][1], fh);

    l.selection_anchor_ = 100; // outside the text: clamped to its end
    l.caret_pos_ = -4;
    EXPECT_EQ(l.selection_rects().size(), 2u);
}

} // namespace kesa::test
