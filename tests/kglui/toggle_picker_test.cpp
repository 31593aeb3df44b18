// Toggles, check boxes, renaming in place (toggles and container titles),
// the colour picker with its shared pop-up, and the status bar, without a window.
#include <cmath>
#include <limits>
#include <sstream>

#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/toolkit_constants.h"
#include "kesa/log_record.h"
#include "kesa/undo_manager.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

mouse_event at(int state, int x, int y, int button = 0)
{
    mouse_event e;
    e.state = state;
    e.button = button;
    e.local = {x, y};
    e.position = {x, y};
    return e;
}

class controls_ii_test : public kglui_fixture {
protected:
    /// Two passes: events queued by callbacks of the first reach the handler too.
    std::vector<event> run()
    {
        ui().execute_queued_events();
        ui().execute_queued_events();
        return std::exchange(dispatched, {});
    }
    static std::vector<event> of(const std::vector<event>& list, int type, int event_type)
    {
        std::vector<event> out;
        for (const event& e : list)
            if (e.type == type && e.event_type == event_type)
                out.push_back(e);
        return out;
    }
};

} // namespace

TEST_F(controls_ii_test, toggle_gesture_flips_once_on_release_inside)
{
    widget* panel = add_panel(1, 0, 0, 300, 200);
    auto* t = new toggle("t", 5);
    panel->add_item(t);
    t->set_size(100, 20);
    // Press, drag out, release: nothing.
    t->on_mouse_event(at(0, 10, 10));
    t->on_mouse_event(at(3, 150, 10));
    t->on_mouse_event(at(1, 150, 10));
    EXPECT_FALSE(t->get_value());
    EXPECT_TRUE(run().empty());
    // Out and back in (the edge counts as inside): one flip, one event.
    t->on_mouse_event(at(0, 10, 10));
    t->on_mouse_event(at(3, 150, 10));
    t->on_mouse_event(at(3, 100, 20));
    t->on_mouse_event(at(1, 100, 20));
    EXPECT_TRUE(t->get_value());
    auto sent = of(run(), 3, 12);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].b_value);
    EXPECT_EQ(sent[0].id, 5);
    EXPECT_FALSE(sent[0].undo_event);
    // Only the left button.
    EXPECT_FALSE(t->on_mouse_event(at(0, 10, 10, 2)));

    // Acting on the press: the release does nothing more.
    t->set_action_on_mouse_down(true);
    t->on_mouse_event(at(0, 10, 10));
    EXPECT_FALSE(t->get_value());
    t->on_mouse_event(at(1, 10, 10));
    EXPECT_FALSE(t->get_value());
    EXPECT_EQ(of(run(), 3, 12).size(), 1u);

    // Events addressed to it set the state and the text without a new event.
    event e(3, 5, true);
    e.event_type = 12;
    t->apply_event(e);
    EXPECT_TRUE(t->get_value());
    e.event_type = 7;
    e.s_value = "renamed";
    t->apply_event(e);
    EXPECT_EQ(t->get_text(), "renamed");
    EXPECT_TRUE(run().empty());
}

TEST_F(controls_ii_test, side_icon_has_its_own_gesture)
{
    widget* panel = add_panel(1, 0, 0, 300, 200);
    auto* t = new toggle("t", 6);
    panel->add_item(t);
    t->set_size(100, 20);
    t->has_side_icon_ = true;
    t->side_icon_size_ = {12, 12};
    // Zone: 84 < x < 96, 4 < y < 16.
    EXPECT_TRUE(t->in_side_icon({90, 10}));
    EXPECT_FALSE(t->in_side_icon({84, 10}));
    EXPECT_FALSE(t->in_side_icon({90, 4}));
    t->on_mouse_event(at(0, 90, 10));
    t->on_mouse_event(at(1, 90, 10));
    EXPECT_FALSE(t->get_value());
    auto sent = of(run(), 3, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].b_value);
    // Released off the icon: nothing, and never a flip.
    t->on_mouse_event(at(0, 90, 10));
    t->on_mouse_event(at(3, 20, 10));
    t->on_mouse_event(at(1, 20, 10));
    EXPECT_FALSE(t->get_value());
    EXPECT_TRUE(run().empty());
    t->on_mouse_enter({90, 10});
    EXPECT_TRUE(t->side_icon_hovered_);
    t->on_mouse_leave();
    EXPECT_FALSE(t->side_icon_hovered_);
}

TEST_F(controls_ii_test, toggles_rename_in_place)
{
    widget* panel = add_panel(1, 50, 40, 300, 200);
    auto* t = new toggle("old name", 7);
    panel->add_item(t);
    t->set_size(200, 20);
    t->set_position(10, 10);
    // Not editable: nothing opens.
    t->on_mouse_event(at(4, 10, 10));
    EXPECT_EQ(t->rename_editor(), nullptr);
    t->set_editable(true);
    // F2 with a modifier does not rename.
    for (auto mods : {std::array<bool, 3>{true, false, false}, {false, true, false}, {false, false, true}}) {
        system::set_modifier_keys(mods[0], mods[1], mods[2]);
        t->on_key(113, 1);
        EXPECT_EQ(t->rename_editor(), nullptr);
    }
    system::set_modifier_keys(false, false, false);
    EXPECT_FALSE(t->on_key(113, 1));
    ASSERT_NE(t->rename_editor(), nullptr);
    EXPECT_TRUE(t->is_renaming());
    EXPECT_EQ(ui().pop_up(), t->rename_editor());
    auto* field = dynamic_cast<label*>(ui().focused_item());
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->is_editing());
    EXPECT_EQ(field->get_text(), "old name");
    // Over the toggle, centred horizontally.
    const point p = t->rename_editor()->get_position();
    EXPECT_EQ(p.x, t->get_absolute_position().x + std::max(0, 100 - field->get_width() / 2));
    // A second start while renaming changes nothing.
    pop_up_widget* first = t->rename_editor();
    t->start_rename();
    EXPECT_EQ(t->rename_editor(), first);

    // Enter confirms: one text event with the previous text.
    field->on_key('N', 1);
    field->on_char('n');
    field->on_key(13, 1);
    auto sent = run();
    EXPECT_EQ(t->rename_editor(), nullptr);
    EXPECT_FALSE(t->is_renaming());
    EXPECT_EQ(ui().pop_up(), nullptr);
    EXPECT_EQ(t->get_text(), "n");
    auto texts = of(sent, 3, 7);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].s_value, "n");
    EXPECT_EQ(texts[0].s_data, "old name");
    EXPECT_EQ(ui().focused_item(), t);

    // A double click opens it again; closing the pop-up keeps the name and sends nothing.
    t->on_mouse_event(at(4, 10, 10));
    ASSERT_NE(t->rename_editor(), nullptr);
    ui().set_pop_up(nullptr);
    sent = run();
    EXPECT_EQ(t->rename_editor(), nullptr);
    EXPECT_EQ(t->get_text(), "n");
    EXPECT_TRUE(of(sent, 3, 7).empty());
    // A toggle deleted while renaming takes its editor with it.
    t->start_rename();
    panel->remove_child(t, true);
    EXPECT_EQ(ui().pop_up(), nullptr);
    run();
}

TEST_F(controls_ii_test, undo_bits_record_toggle_changes)
{
    auto& undo = undo_manager::instance();
    undo.clear();
    widget* panel = add_panel(1, 0, 0, 300, 200);
    auto* t = new toggle("mute", 8);
    panel->add_item(t);
    t->set_size(100, 20);
    t->undo_flags_ = 1;
    t->on_mouse_event(at(0, 5, 5));
    t->on_mouse_event(at(1, 5, 5));
    auto sent = of(run(), 3, 12);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].undo_event && sent[0].redo_event);
    EXPECT_FALSE(sent[0].undo_event->b_value);
    EXPECT_TRUE(sent[0].redo_event->b_value);
    ASSERT_NE(undo.last_undo_action(), nullptr);
    EXPECT_TRUE(t->get_value());
    undo.undo();
    ui().execute_queued_events();
    EXPECT_FALSE(t->get_value());
    undo.redo();
    ui().execute_queued_events();
    EXPECT_TRUE(t->get_value());

    // Rename events carry their copies with bit 1.
    t->undo_flags_ = 2;
    t->set_text("loud");
    t->raise_text_changed();
    sent = of(run(), 3, 7);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].undo_event && sent[0].redo_event);
    EXPECT_EQ(sent[0].redo_event->s_value, "loud");
    undo.clear();
}

TEST_F(controls_ii_test, toggle_element_round_trips_and_check_boxes_forget_their_state)
{
    toggle a("a", 3, true);
    a.set_action_on_mouse_down(true);
    a.set_editable(true);
    std::ostringstream os;
    a.write_xml(os);
    EXPECT_NE(os.str().find("<value> 1 </value>"), std::string::npos);
    toggle b("", 0);
    std::istringstream is(os.str());
    b.read_xml(is);
    EXPECT_TRUE(b.get_value());
    EXPECT_TRUE(b.action_on_mouse_down_);
    EXPECT_TRUE(b.editable_);
    EXPECT_EQ(b.get_id(), 3);
    std::ostringstream again;
    b.write_xml(again);
    EXPECT_EQ(again.str(), os.str());
    std::istringstream other("<label> x");
    b.read_xml(other);
    EXPECT_EQ(other.tellg(), 0);

    check_box c("c", 4, true);
    std::ostringstream cs;
    c.write_xml(cs);
    check_box d("", 0, false);
    std::istringstream cis(cs.str());
    d.read_xml(cis);
    EXPECT_EQ(d.get_id(), 4);
    EXPECT_FALSE(d.get_value());

    // A check box flips on a release inside; double clicks press; never renames.
    widget* panel = add_panel(1, 0, 0, 300, 200);
    auto* box = new check_box("box", 9);
    panel->add_item(box);
    box->set_size(80, 16);
    box->on_mouse_event(at(4, 5, 5));
    box->on_mouse_event(at(1, 5, 5));
    EXPECT_TRUE(box->get_value());
    box->on_mouse_event(at(0, 5, 5));
    box->on_mouse_event(at(3, 200, 5));
    box->on_mouse_event(at(1, 200, 5));
    EXPECT_TRUE(box->get_value());
    auto sent = of(run(), 40, 12);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].undo_event);
    box->editable_ = true;
    box->on_key(113, 1);
    EXPECT_EQ(ui().pop_up(), nullptr);

    // Texts elide to the room left; too narrow for "..." shows nothing.
    toggle narrow("a rather long caption", 1);
    narrow.set_size(10, 20);
    narrow.fit_text();
    EXPECT_EQ(narrow.get_display_text(), "");
    narrow.set_size(400, 20);
    narrow.fit_text();
    EXPECT_EQ(narrow.get_display_text(), "a rather long caption");
    narrow.set_size(70, 20);
    narrow.fit_text();
    EXPECT_NE(narrow.get_display_text().find("..."), std::string::npos);
    narrow.set_style(7);
    EXPECT_TRUE(narrow.shows_text());
}

TEST_F(controls_ii_test, colour_picker_maps_wheel_bars_and_swatches)
{
    widget* panel = add_panel(1, 0, 0, 300, 400);
    auto* linked = new label("preview", 31);
    linked->set_string_id_direct("preview");
    panel->add_item(linked);
    auto* c = new color_picker("", 30);
    panel->add_item(c);
    c->set_size(140, 320);
    c->target_id = 12;
    c->target_name = "fill";
    c->second_id = 31;
    c->second_name = "preview";
    const int d = 60; // (140 - 20) / 2; centre (70, 100)

    // Straight below the centre is red, to its left a quarter turn on.
    c->on_mouse_event(at(0, 70, 100 + d / 2));
    EXPECT_NEAR(c->hue_, 0.0, 1e-9);
    EXPECT_NEAR(c->saturation_, 0.5, 1e-9);
    EXPECT_NEAR(c->color_[0], 1.0, 1e-9);
    EXPECT_NEAR(c->color_[1], 0.5, 1e-9);
    c->on_mouse_event(at(3, 70 - d, 100));
    EXPECT_NEAR(c->hue_, 90.0, 1e-9);
    EXPECT_NEAR(c->saturation_, 1.0, 1e-9);
    // Far outside the wheel the saturation stays 1 and the angle is followed.
    c->on_mouse_event(at(3, 70, 100 - 5 * d));
    EXPECT_NEAR(c->hue_, 180.0, 1e-9);
    EXPECT_NEAR(c->saturation_, 1.0, 1e-9);
    c->on_mouse_event(at(1, 70, 100 - 5 * d));
    auto sent = of(run(), 18, 12);
    ASSERT_EQ(sent.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(sent[i].b_value);
    EXPECT_TRUE(sent[3].b_value);
    EXPECT_EQ(sent[3].id, 12);
    EXPECT_EQ(sent[3].string_id, "fill");
    EXPECT_NEAR(sent[3].a_data, 0.0, 1e-9);
    EXPECT_NEAR(sent[3].b_data, 1.0, 1e-9);
    EXPECT_NEAR(sent[3].c_data, 1.0, 1e-9);
    // The linked item is painted with the colour.
    EXPECT_FALSE(linked->uses_theme_colors());
    EXPECT_NEAR(linked->get_color()[1], 1.0, 1e-9);
    EXPECT_NEAR(linked->get_pressed_color()[2], 1.0, 1e-9);

    // The R bar clamps; the H bar leaves a grey alone until saturation rises.
    c->on_mouse_event(at(0, 20, 2 * d + 75));
    c->on_mouse_event(at(3, 500, 2 * d + 75));
    EXPECT_EQ(c->color_[0], 1.0);
    c->on_mouse_event(at(1, 500, 2 * d + 75));
    c->set_color({0.5, 0.5, 0.5, 1});
    c->on_mouse_event(at(0, 100, 2 * d + 75));
    c->on_mouse_event(at(1, 100, 2 * d + 75));
    EXPECT_NEAR(c->color_[0], 0.5, 1e-9);
    EXPECT_NEAR(c->color_[2], 0.5, 1e-9);
    c->on_mouse_event(at(0, 130, 2 * d + 105));
    c->on_mouse_event(at(1, 130, 2 * d + 105));
    EXPECT_GT(c->saturation_, 0.001);
    EXPECT_NE(c->color_[0], c->color_[2]);
    run();

    // Swatches: press and release on the same one sets it.
    const int s = (140 - 70) / 6;
    const int row1 = 2 * d + 3 * s + 130;
    c->on_mouse_event(at(0, 10 + 2 * (s + 10) + 2, row1 + 2));
    c->on_mouse_event(at(1, 10 + 3 * (s + 10) + 2, row1 + 2));
    EXPECT_NE(c->color_, (std::array<double, 4>{0, 1, 0, 1}));
    c->on_mouse_event(at(0, 10 + 2 * (s + 10) + 2, row1 + 2));
    c->on_mouse_event(at(1, 10 + 2 * (s + 10) + 2, row1 + 2));
    EXPECT_EQ(c->color_, (std::array<double, 4>{0, 1, 0, 1}));
    EXPECT_EQ(c->active_zone(), 0);
    EXPECT_EQ(color_picker::preset_color(11), (std::array<double, 4>{1, 1, 1, 1}));
    EXPECT_EQ(color_picker::preset_color(12), (std::array<double, 4>{0, 0, 0, 1}));
    run();

    // Outside every zone the unchanged colour is still sent.
    c->on_mouse_event(at(0, 139, 5));
    EXPECT_EQ(of(run(), 18, 12).size(), 1u);
    // The form switch folds and unfolds the picker.
    c->on_mouse_event(at(0, 70, 2 * d + 66));
    c->on_mouse_event(at(1, 70, 2 * d + 66));
    EXPECT_FALSE(c->is_extended_);
    EXPECT_EQ(c->get_size(), (point{140, 200}));
    c->on_mouse_event(at(0, 70, 2 * d + 66));
    c->on_mouse_event(at(1, 70, 2 * d + 66));
    EXPECT_EQ(c->get_size(), (point{140, 360}));
    run();

    // Without a target nothing is sent, the linked item is still painted.
    c->target_id = invalid_id;
    c->on_mouse_event(at(0, 70, 100 + d));
    c->on_mouse_event(at(1, 70, 100 + d));
    EXPECT_TRUE(run().empty());
    EXPECT_NEAR(linked->get_color()[0], c->color_[0], 1e-12);

    // Colours from outside: clamped, non-finite ones refused.
    EXPECT_TRUE(c->set_color({1.5, -0.2, 0.5, 0.7}));
    EXPECT_EQ(c->color_, (std::array<double, 4>{1, 0, 0.5, 0.7}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(c->set_color({nan, 0, 0, 1}));
    EXPECT_FALSE(c->set_color({0, 0, 0, std::numeric_limits<double>::infinity()}));
    EXPECT_EQ(c->color_, (std::array<double, 4>{1, 0, 0.5, 0.7}));
}

TEST_F(controls_ii_test, colour_picker_element_and_hsv)
{
    color_picker a("cp", 3);
    a.target_id = 12;
    a.target_name = "fill";
    a.second_id = 13;
    a.second_name = "two\nlines";
    a.is_extended_ = false;
    std::ostringstream os;
    a.write_xml(os);
    color_picker b("", 0);
    std::istringstream is(os.str());
    b.read_xml(is);
    EXPECT_EQ(b.target_id, 12);
    EXPECT_EQ(b.target_name, "fill");
    EXPECT_EQ(b.second_id, 13);
    EXPECT_EQ(b.second_name, "two\nlines");
    EXPECT_TRUE(b.is_extended_) << "the form is not read back";

    struct row {
        std::array<double, 3> rgb;
        double hue, saturation, value;
    };
    const row rows[] = {
        {{1, 0, 0}, 0, 1, 1},           {{0, 1, 0}, 120, 1, 1}, {{0, 0, 1}, 240, 1, 1},
        {{1, 0, 1}, 300, 1, 1},         {{0.5, 0.5, 0.5}, -1, 0, 0.5}, {{0.0005, 0, 0}, -1, 0, 0.0005},
        {{1, 0.999, 0.5}, 59.88, 0.5, 1},
    };
    for (const row& r : rows) {
        a.rgb_to_hsv(r.rgb[0], r.rgb[1], r.rgb[2]);
        EXPECT_NEAR(a.hue_, r.hue, 0.01);
        EXPECT_NEAR(a.saturation_, r.saturation, 1e-9);
        EXPECT_NEAR(a.value_, r.value, 1e-9);
    }
}

TEST_F(controls_ii_test, the_shared_picker_pop_up_retargets)
{
    ui().pick_color({1, 0, 0, 1});
    EXPECT_EQ(ui().color_picker(), nullptr);
    EXPECT_FALSE(ui().color_picker_in_front());
    ui().show_color_picker("Fill", {1.5, -0.2, 0.5, 1}, 12, "fill", invalid_id, "");
    auto* picker = dynamic_cast<color_picker*>(ui().color_picker());
    ASSERT_NE(picker, nullptr);
    container* holder = picker->get_parent();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->get_text(), "Fill");
    EXPECT_TRUE(holder->is_visible());
    EXPECT_TRUE(ui().color_picker_in_front());
    EXPECT_EQ(picker->color_, (std::array<double, 4>{1, 0, 0.5, 1}));
    EXPECT_TRUE(run().empty());

    ui().show_color_picker("Line", {0, 0, 1, 1}, 14, "line", invalid_id, "");
    EXPECT_EQ(ui().color_picker(), picker);
    EXPECT_EQ(picker->get_parent(), holder);
    EXPECT_EQ(holder->get_text(), "Line");
    ui().pick_color({0, 1, 0, 1});
    auto sent = of(run(), 18, 12);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 14);
    EXPECT_TRUE(sent[0].b_value);
    ui().pick_color({std::numeric_limits<double>::quiet_NaN(), 0, 0, 1});
    EXPECT_TRUE(run().empty());
    ui().set_picker_color({0.25, 0.25, 0.25, 1});
    EXPECT_EQ(picker->color_[0], 0.25);
    EXPECT_TRUE(run().empty());
    ui().hide_color_picker();
    EXPECT_FALSE(holder->is_visible());
    EXPECT_FALSE(ui().color_picker_in_front());
}

TEST_F(controls_ii_test, container_titles_rename_in_place)
{
    widget* panel = add_panel(4, 30, 20, 300, 200, true);
    panel->set_text("Panel");
    // Without the flag the double click does what it did before.
    panel->start_title_edit();
    EXPECT_EQ(panel->title_editor(), nullptr);
    panel->set_title_editable(true);
    mouse_event dbl = at(4, 20, 5);
    EXPECT_TRUE(panel->on_mouse_event(dbl));
    ASSERT_NE(panel->title_editor(), nullptr);
    EXPECT_TRUE(panel->is_title_editing());
    EXPECT_EQ(panel->title_editor()->get_position(), panel->get_absolute_position());
    auto* field = dynamic_cast<label*>(ui().focused_item());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->get_text(), "Panel");
    pop_up_widget* first = panel->title_editor();
    panel->start_title_edit();
    EXPECT_EQ(panel->title_editor(), first);

    field->on_key('M', 1);
    field->on_char('M');
    field->on_char('y');
    field->on_key(13, 1);
    auto sent = run();
    EXPECT_EQ(panel->get_text(), "My");
    EXPECT_EQ(panel->title_editor(), nullptr);
    EXPECT_FALSE(panel->is_title_editing());
    EXPECT_EQ(ui().pop_up(), nullptr);
    int renames = 0;
    for (const event& e : sent)
        renames += e.id == 4 && e.event_type == 7;
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(ui().focused_item(), panel);

    // A click outside closes the editor and keeps the name.
    panel->start_title_edit();
    ASSERT_NE(panel->title_editor(), nullptr);
    ui().on_mouse(700, 500, 0, 0);
    ui().on_mouse(700, 500, 0, 1);
    sent = run();
    EXPECT_EQ(panel->get_text(), "My");
    EXPECT_EQ(panel->title_editor(), nullptr);
    EXPECT_FALSE(panel->is_title_editing());
    for (const event& e : sent)
        EXPECT_FALSE(e.id == 4 && e.event_type == 7);
    panel->start_title_edit();
    EXPECT_NE(panel->title_editor(), nullptr) << "a new edit can start";
    ui().set_pop_up(nullptr);
    run();
}

TEST_F(controls_ii_test, status_bar_sections)
{
    auto* bar = new status_bar("status", 60);
    ui().set_status_bar(bar);
    bar->set_size(220, 16);
    const int widths[] = {40, 120, 40};
    const int xs[] = {0, 45, 170};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(bar->section_label(i), nullptr);
        EXPECT_EQ(bar->section_label(i)->get_width(), widths[i]);
        EXPECT_EQ(bar->section_label(i)->get_position().x, xs[i]);
    }
    EXPECT_EQ(bar->separator(0)->get_position().x, 45);
    EXPECT_EQ(bar->separator(1)->get_position().x, 170);
    EXPECT_EQ(bar->get_height(), 16);
    struct row {
        int x;
        int section;
    };
    for (const row& r : {row{0, 0}, row{40, 0}, row{42, -1}, row{45, 1}, row{165, 1}, row{170, 2}, row{210, 2},
                         row{211, -1}}) {
        bar->on_mouse_event(at(4, r.x, 5));
        const auto sent = of(run(), 31, 0);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].i_value, r.section) << r.x;
        EXPECT_EQ(sent[0].id, 60);
    }
    EXPECT_FALSE(bar->on_mouse_event(at(0, 50, 5)));
    EXPECT_FALSE(bar->on_mouse_event(at(4, 50, 5, 2)));
    EXPECT_FALSE(bar->on_mouse_event(at(5, 50, 5)));
    bar->on_mouse_enter({5, 5});
    EXPECT_EQ(bar->opacity_factor(), 1.0f);
    bar->on_mouse_leave();
    EXPECT_EQ(bar->opacity_factor(), 0.3f);
    bar->set_center_text("ready");
    EXPECT_EQ(bar->section_label(1)->get_text(), "ready");
    log_record record;
    record.message = "disk full";
    record.level = 2;
    ui().status_bar_notify(record);
    EXPECT_EQ(bar->message(), "disk full");
}

TEST_F(controls_ii_test, setters_change_one_member_and_what_follows)
{
    line l("", 1);
    l.set_vertical(true);
    EXPECT_EQ(l.get_cursor(), 32512);
    l.set_manipulable(true);
    l.set_vertical(false);
    EXPECT_EQ(l.get_cursor(), 32645);
    l.set_vertical(true);
    EXPECT_EQ(l.get_cursor(), 32644);
    l.set_line_width(3.0f);
    EXPECT_EQ(l.line_width_, 3.0f);

    widget* w = add_panel(2, 0, 0, 200, 200, true);
    w->minimize();
    ASSERT_TRUE(w->is_minimized());
    w->set_minimizable(false);
    EXPECT_FALSE(w->is_minimized());
    EXPECT_FALSE(w->is_minimizable());

    slider_2d s("", 1);
    s.set_edit_precision(4);
    EXPECT_EQ(s.edit_precision_, 4);
    label t("x", 1);
    t.set_colors({1, 0, 0, 1}, {0, 1, 0, 1});
    EXPECT_FALSE(t.uses_theme_colors());
    EXPECT_EQ(t.get_pressed_color()[1], 1.0);
    t.show_text_flag() = false;
    EXPECT_FALSE(t.shows_text());
}

TEST_F(controls_ii_test, toolkit_constants)
{
    EXPECT_STREQ(shortcut_key_constants[9].first, "F8");
    EXPECT_STREQ(shortcut_key_constants[17].second, "Global");
    EXPECT_STREQ(file_browser_text::local_disk, "Local Disk");
    const rgba accent{0.2313, 0.3686, 0.5372, 1.0};
    EXPECT_EQ(row_color(0, false, accent), ui_grey_dark);
    EXPECT_EQ(row_color(1, false, accent), ui_grey_light);
    EXPECT_EQ(row_color(2, false, accent), ui_grey_dark);
    EXPECT_EQ(row_color(2, true, accent), accent);

}

} // namespace kesa::test
