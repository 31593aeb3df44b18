// The standard controls without a window: construction defaults, the push
// button's gesture and confirmation, the label's layout and events, the
// splitter line, the icon's fitting, message boxes and widget centring.
#include <sstream>

#include "kesa/gl/ui/kglui/controls.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

class controls_test : public kglui_fixture {
protected:
    /// A left mouse event at a local point.
    static mouse_event at(int state, int x, int y, int button = 0)
    {
        mouse_event e;
        e.state = state;
        e.button = button;
        e.local = {x, y};
        e.position = {x, y};
        return e;
    }
    /// Runs the queues and returns what reached the handler since the last call.
    std::vector<event> run()
    {
        ui().execute_queued_events();
        return std::exchange(dispatched, {});
    }
    static int count_of(const std::vector<event>& list, int type, int id)
    {
        int n = 0;
        for (const event& e : list)
            n += e.type == type && e.id == id;
        return n;
    }
};

} // namespace

TEST_F(controls_test, every_control_starts_from_its_defaults_and_leaves_no_reference)
{
    struct row {
        const char* name;
        std::function<item*()> make;
        int type;
        int style;
        point size; ///< {0, 0}: not checked
        std::function<void(item&)> more;
    };
    const row rows[] = {
        {"button", [] { return new button("b", 1); }, 2, 1, {120, 16}, nullptr},
        {"toggle", [] { return new toggle("t", 1, true); }, 3, 15, {0, 0},
         [](item& it) {
             EXPECT_FALSE(it.get_auto_size());
             EXPECT_TRUE(static_cast<toggle&>(it).state_);
         }},
        {"check box", [] { return new check_box("c", 1, true); }, 40, 113, {0, 0},
         [](item& it) { EXPECT_TRUE(it.get_auto_size()); }},
        {"slider", [] { return new slider("s", 1, 0.5, 0, 1); }, 4, 4, {0, 0},
         [](item& it) {
             EXPECT_EQ(it.get_text_alignment(), (point{1, 0}));
             EXPECT_EQ(static_cast<slider&>(it).precision_, 2);
             EXPECT_EQ(static_cast<slider&>(it).edit_precision_, -1);
         }},
        {"2D slider", [] { return new slider_2d("s", 1, {0, 0}, {0, 0}, {1, 1}); }, 15, 15, {120, 40}, nullptr},
        {"time-code slider, negative range", [] { return new slider_ltc("l", 1, 0, -5, -10); }, 5, 15, {120, 20},
         [](item& it) {
             EXPECT_EQ(static_cast<slider&>(it).minimum_, 0);
             EXPECT_EQ(static_cast<slider&>(it).maximum_, 0);
         }},
        {"pan-zoom slider", [] { return new pan_zoom_slider(1, 2, 8, 0, 10); }, 7, 1, {120, 10},
         [](item& it) {
             EXPECT_EQ(it.get_text(), "");
             EXPECT_EQ(static_cast<pan_zoom_slider&>(it).knob_size_, 6);
         }},
        {"label", [] { return new label("", 1); }, 21, 46, {0, 0},
         [](item& it) {
             auto& l = static_cast<label&>(it);
             EXPECT_EQ(l.get_width(), 8); // the empty text's width + 8
             EXPECT_EQ(l.text_mode(), 0);
             EXPECT_EQ(l.placeholder(), "Search");
             EXPECT_EQ(l.text_margin_x_, 4);
             EXPECT_EQ(l.text_margin_y_, 2);
         }},
        {"line", [] { return new line("l", 1); }, 22, 1, {120, 8},
         [](item& it) {
             auto& l = static_cast<line&>(it);
             EXPECT_FALSE(l.vertical_);
             EXPECT_EQ(l.line_width_, 1.0f);
             EXPECT_FALSE(l.manipulable_);
         }},
        {"sized line", [] { return new line(2, 14, 2.0f, true, 1); }, 22, 1, {2, 14},
         [](item& it) { EXPECT_TRUE(static_cast<line&>(it).vertical_); }},
        {"icon", [] { return new icon("i", 1); }, 29, 1, {120, 16}, nullptr},
        {"combo, its text as tooltip", [] { return new combo("Pick one", 1); }, 12, 3, {0, 0},
         [](item& it) {
             EXPECT_EQ(it.get_text(), "");
             EXPECT_EQ(it.get_tooltip(), "Pick one");
             EXPECT_EQ(it.get_text_alignment(), (point{1, 0}));
         }},
        {"colour picker", [] { return new color_picker("c", 1); }, 18, 1, {140, 320},
         [](item& it) {
             auto& c = static_cast<color_picker&>(it);
             EXPECT_EQ(c.hue_, -1);
             EXPECT_EQ(c.value_, 1);
             EXPECT_EQ(c.target_id, invalid_id);
         }},
        {"time bar", [] { return new time_bar_widget(1); }, 34, 1, {120, 30},
         [](item& it) {
             auto& t = static_cast<time_bar_widget&>(it);
             EXPECT_EQ(t.division_interval_, 160);
             EXPECT_EQ(t.min_division_interval_, 80);
         }},
        {"list row", [] { return new list_item("r", 1); }, 14, 123, {0, 0},
         [](item& it) {
             EXPECT_TRUE(it.forwards_mouse());
             EXPECT_EQ(it.get_text_alignment(), (point{1, 0}));
         }},
        {"menu", [] { return new menu("m", 1); }, 24, 1, {0, 0},
         [](item& it) {
             auto& m = static_cast<menu&>(it);
             EXPECT_EQ(m.get_height(), 14);
             EXPECT_EQ(m.get_layout_mode(), 1);
             EXPECT_EQ(m.get_edge_offset(), 1);
             EXPECT_NE(m.title_label(), nullptr);
         }},
        {"status bar", [] { return new status_bar("s", 1); }, 31, 1, {0, 0},
         [](item& it) {
             auto& s = static_cast<status_bar&>(it);
             ASSERT_EQ(s.child_count(), 5u);
             const int types[] = {21, 22, 21, 22, 21};
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(s.child_at(i)->get_type(), types[i]);
             EXPECT_EQ(s.get_height(), 16);
             EXPECT_EQ(s.get_item_spacing(), 5);
             EXPECT_FLOAT_EQ(s.opacity_factor(), 0.3f);
         }},
        {"tab widget", [] { return new tab_widget("t", 1); }, 10, 1, {0, 0},
         [](item& it) { EXPECT_EQ(static_cast<container&>(it).get_edge_offset(), 0); }},
        {"contextual menu", [] { return new contextual_menu("c", 1); }, 26, 1, {0, 0},
         [](item& it) {
             auto& c = static_cast<contextual_menu&>(it);
             EXPECT_EQ(c.child_count(), 1u);
             EXPECT_EQ(c.get_item_spacing(), 0);
         }},
        {"message box", [] { return new message_box("t", 1, {5, 6}, true); }, 20, 1, {0, 0},
         [](item& it) {
             auto& m = static_cast<message_box&>(it);
             EXPECT_EQ(m.get_edge_offset(), 10);
             EXPECT_FALSE(m.is_minimizable());
             EXPECT_FALSE(m.is_closable());
             EXPECT_EQ(m.child_count(), 0u);
             EXPECT_EQ(m.get_position(), (point{5, 6}));
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        item* it = r.make();
        EXPECT_EQ(it->get_type(), r.type);
        EXPECT_EQ(it->get_style(), r.style);
        if (!(r.size == point{0, 0})) {
            EXPECT_EQ(it->get_size(), r.size);
        }
        if (r.more)
            r.more(*it);
        // In a panel, focused and hovered, then destroyed: nothing points at it.
        expect_clean_destruction(it);
    }
}

TEST_F(controls_test, destroying_an_open_menu_leaves_no_open_menu)
{
    auto* m = new menu("m", 1);
    ui().set_open_menu(m);
    delete m;
    EXPECT_FALSE(ui().menu_open());
    EXPECT_EQ(ui().open_menu(), nullptr);
}

TEST_F(controls_test, button_gesture_activates_on_release_inside_edges_included)
{
    struct step {
        int state;
        int x;
        int y;
        bool pressed_after;
    };
    struct gesture {
        const char* name;
        std::vector<step> steps;
        int events;
    };
    const gesture cases[] = {
        {"click", {{0, 5, 5, true}, {1, 5, 5, false}}, 1},
        {"drag off and release outside", {{0, 5, 5, true}, {3, 150, 5, false}, {1, 150, 5, false}}, 0},
        {"drag off and back", {{0, 5, 5, true}, {3, 150, 5, false}, {3, 120, 16, true}, {1, 120, 16, false}}, 1},
        {"release on the right edge", {{0, 0, 0, true}, {1, 120, 8, false}}, 1},
        {"release one past the bottom", {{0, 0, 0, true}, {1, 60, 17, false}}, 0},
        {"double click activates again", {{0, 5, 5, true}, {1, 5, 5, false}, {4, 5, 5, true}, {1, 5, 5, false}}, 2},
    };
    for (const gesture& g : cases) {
        SCOPED_TRACE(g.name);
        button b("go", 7);
        b.set_size(120, 16);
        for (const step& s : g.steps) {
            EXPECT_TRUE(b.on_mouse_event(at(s.state, s.x, s.y)));
            EXPECT_EQ(b.is_pressed(), s.pressed_after);
        }
        const auto events = run();
        EXPECT_EQ(count_of(events, 2, 7), g.events);
        for (const event& e : events) {
            EXPECT_EQ(e.event_type, 0);
            EXPECT_EQ(e.event_name, "go");
        }
    }
}

TEST_F(controls_test, button_other_buttons_and_action_on_press)
{
    button b("b", 3);
    EXPECT_FALSE(b.on_mouse_event(at(0, 5, 5, 2)));
    EXPECT_FALSE(b.on_mouse_event(at(1, 5, 5, 1)));
    EXPECT_FALSE(b.on_mouse_event(at(5, 5, 5)));
    EXPECT_TRUE(run().empty());
    b.action_on_mouse_down_ = true;
    b.on_mouse_event(at(0, 5, 5));
    EXPECT_EQ(count_of(run(), 2, 3), 1);
    b.on_mouse_event(at(1, 5, 5));
    EXPECT_TRUE(run().empty());
    // A callback takes the event instead of the application.
    int called = 0;
    b.set_callback([&called](event e) { called += e.id == 3; });
    b.on_mouse_event(at(0, 5, 5));
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(called, 1);
}

TEST_F(controls_test, button_confirmation_box_sends_once_on_ok_and_never_on_cancel)
{
    struct answer {
        const char* name;
        std::function<void(message_box&)> choose;
        int events;
    };
    const answer answers[] = {
        {"Enter", [](message_box&) { ui().on_key(13, 1); }, 1},
        {"OK button", [](message_box& box) { box.on_button_0(event()); }, 1},
        {"Escape", [](message_box&) { ui().on_key(27, 1); }, 0},
        {"Cancel button", [](message_box& box) { box.on_button_1(event()); }, 0},
    };
    for (const answer& a : answers) {
        SCOPED_TRACE(a.name);
        auto* b = new button("Delete", 11);
        b->set_string_id_direct("delete");
        b->set_ask_confirmation(true);
        b->set_confirmation_message("Really?");
        widget* panel = add_panel(30, 0, 0, 300, 300);
        panel->add_item(b);
        mouse_event click = at(0, 40, 10);
        click.position = {40, 50};
        b->on_mouse_event(click);
        click.state = 1;
        b->on_mouse_event(click);
        EXPECT_TRUE(run().empty());
        ASSERT_EQ(ui().message_boxes().size(), 1u);
        message_box& box = *ui().message_boxes().back();
        EXPECT_EQ(box.get_text(), "Confirmation Box");
        EXPECT_EQ(box.message(), "Really?");
        EXPECT_TRUE(ui().modal_open());
        EXPECT_EQ(ui().focused_item(), &box);
        EXPECT_EQ(box.get_position(), (point{40, 50}));
        a.choose(box);
        a.choose(box); // a second answer after the box closed does nothing
        const auto events = run();
        EXPECT_EQ(count_of(events, 2, 11), a.events);
        for (const event& e : events)
            if (e.type == 2) {
                EXPECT_EQ(e.string_id, "delete");
            }
        EXPECT_FALSE(box.is_open());
        ui().remove_widget(panel, true);
        kglui_interface::destroy_instance();
        kglui_fixture::SetUp();
    }
}

TEST_F(controls_test, sub_list_button_reports_its_row_and_collapsed_state)
{
    sub_list_button arrow("default button", invalid_id);
    arrow.row_index_ = 4;
    arrow.collapsed_ = true;
    arrow.set_confirmation_message("never asked");
    arrow.on_mouse_event(at(0, 1, 1));
    arrow.on_mouse_event(at(1, 1, 1));
    const auto events = run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 4);
    EXPECT_TRUE(events[0].b_value);
    EXPECT_EQ(events[0].type, 2);
}

TEST_F(controls_test, button_element_round_trips_and_reads_the_older_item_form)
{
    button a("Save", 21);
    a.action_on_mouse_down_ = true;
    a.send_event_on_button_hold_ = true;
    std::ostringstream first;
    a.write_xml(first);
    EXPECT_EQ(first.str().rfind("<button>\n<button_item> <item>", 0), 0u);
    EXPECT_NE(first.str().find(" </button_item> <action_on_mouse_down> 1 </action_on_mouse_down> "
                               "<send_event_on_button_hold> 1 </send_event_on_button_hold> </button>\n"),
              std::string::npos);
    button b("", 0);
    std::istringstream is(first.str());
    b.read_xml(is);
    std::ostringstream second;
    b.write_xml(second);
    EXPECT_EQ(first.str(), second.str());

    button old("", 0);
    std::istringstream older("<item> <id> 9 </id> </item>");
    old.read_xml(older);
    EXPECT_EQ(old.get_id(), 9);
    EXPECT_FALSE(old.action_on_mouse_down_);
    EXPECT_FALSE(old.send_event_on_button_hold_);
    std::istringstream other("<label> x");
    old.read_xml(other);
    EXPECT_EQ(other.tellg(), 0);
}

TEST_F(controls_test, label_text_modes_lay_out_lines)
{
    struct mode_case {
        int mode;
        std::string text;
        std::vector<std::string> lines;
    };
    const mode_case cases[] = {
        {0, "a\nb", {"a b"}},
        {1, "a\nb", {"a b"}},
        {2, "a\nb", {"a", "b"}},
        {2, "a\n", {"a", ""}},
        {8, "a\nb", {"a", "b"}},
        {0, "", {""}},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.text + " in mode " + std::to_string(c.mode));
        label l("", 1);
        l.set_text_mode(c.mode);
        l.set_text(c.text);
        EXPECT_EQ(l.get_text(), c.text);
        ASSERT_EQ(l.lines().size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(l.lines()[i].label_string_, c.lines[i]);
    }
}

TEST_F(controls_test, label_wraps_at_blanks_and_cuts_long_words)
{
    auto& fonts = font_manager::instance();
    const font_description font{"DejaVu Sans", 14, 1.0f, false};
    ASSERT_NE(fonts.get_font(font), nullptr);
    auto width = [&](const std::string& s) { return fonts.text_width(s, font); };
    const int o = 2 * width("O");
    auto wrap = [&](const std::string& text, int available) {
        return label::wrap_lines({label_line{{}, text, width(text)}}, available, font);
    };
    // Fits: unchanged.
    auto fits = wrap("short", width("short") + o + 1);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0].label_string_, "short");
    // Two words, only the first fits: it keeps its blank.
    const int a = std::max(width("first "), width("second")) + o + 1;
    ASSERT_GE(width("first second"), a - o);
    auto two = wrap("first second", a);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].label_string_, "first ");
    EXPECT_EQ(two[1].label_string_, "second");
    // A tab does not separate words: the whole text is one word, cut in pieces.
    const int narrow = width("abcdef") + o;
    auto tabbed = wrap("abcdefgh\tijklmnop", narrow);
    EXPECT_GT(tabbed.size(), 1u);
    // One word wider than the limit: pieces of at least the character limit.
    auto pieces = wrap("abcdefghijklmnopqrstuvwxyz", narrow);
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i + 1 < pieces.size()) {
            EXPECT_GE(pieces[i].label_width, narrow - 2 * o);
        }
        joined += pieces[i].label_string_;
    }
    EXPECT_EQ(joined, "abcdefghijklmnopqrstuvwxyz");
    // Narrower than two "O": every character is cut alone, and it ends.
    auto tiny = wrap("abc de", 1);
    EXPECT_EQ(tiny.size(), 6u);
    // A label of mode 8 wraps to its width less the margin.
    label l("", 1);
    l.set_font(font);
    l.set_auto_size(false);
    l.set_size(a + l.text_margin_x_, 40);
    l.set_text_mode(label_text_mode::wrapped);
    l.set_text("first second");
    ASSERT_EQ(l.lines().size(), 2u);
    EXPECT_EQ(l.lines()[1].label_string_, "second");
}

TEST_F(controls_test, label_size_alignment_and_styles)
{
    const font_description font{"DejaVu Sans", 14, 1.0f, false};
    auto& fonts = font_manager::instance();
    label l("", 1);
    l.set_font(font);
    l.set_text("Hello");
    const int tw = fonts.text_width("Hello", font);
    const int fh = fonts.get_line_height(font);
    EXPECT_EQ(l.get_size(), (point{tw + 8, fh + 4}));
    l.set_min_size(200, 0);
    l.set_text("Hello!");
    EXPECT_EQ(l.get_width(), 200);
    l.set_min_size(0, 0);
    l.set_auto_size(false);
    l.set_size(100, 40);
    struct align_case {
        point alignment;
        int line_width;
        int x;
        int y;
    };
    const align_case cases[] = {
        {{0, 0}, 20, 40, (40 - fh) / 2},      {{1, 1}, 20, 4, 2},           {{2, 2}, 20, 80, 40 - fh - 1},
        {{2, 0}, 99, 4, (40 - fh) / 2},       {{0, 0}, 150, 4, (40 - fh) / 2},
    };
    for (const align_case& c : cases) {
        l.set_text_alignment(c.alignment.x, c.alignment.y);
        EXPECT_EQ(l.line_offset_x(c.line_width), c.x);
        EXPECT_EQ(l.block_offset_y(), c.y);
    }
    for (int style : {15, 16, 18, 46, 95, 185}) {
        l.set_style(style);
        EXPECT_TRUE(l.shows_text()) << style;
    }
    EXPECT_EQ(l.get_text_alignment(), (point{1, 0}));
    for (int style : {1, 3, 100}) {
        l.set_style(style);
        EXPECT_FALSE(l.shows_text()) << style;
    }
    // Without skin pictures every point of the search field is text.
    l.set_style(185);
    EXPECT_EQ(l.search_zone_at({99, 10}), 3);
    l.set_text_with_mode(label_text_mode::search, "Find");
    EXPECT_EQ(l.placeholder(), "Find");
}

TEST_F(controls_test, label_events_editing_and_element)
{
    label l("start", 5);
    event e;
    e.id = 5;
    e.event_type = 7;
    e.s_value = "from event";
    l.apply_event(e);
    EXPECT_EQ(l.get_text(), "from event");
    e.id = 6;
    e.s_value = "other";
    l.apply_event(e);
    EXPECT_EQ(l.get_text(), "from event");
    // While being edited no text is set from outside.
    l.set_editable(true);
    l.set_editing(true);
    l.set_text("ignored");
    EXPECT_EQ(l.get_text(), "from event");
    l.set_editing(false);
    const auto sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event_type, 7);
    EXPECT_EQ(sent[0].s_value, "from event");

    label a("", 3);
    a.set_text_mode(label_text_mode::multi_line);
    a.set_text("one\n</label_name>\n\nx < y & z");
    a.set_editable(true);
    std::ostringstream first;
    a.write_xml(first);
    label b("", 0);
    std::istringstream is(first.str());
    b.read_xml(is);
    std::ostringstream second;
    b.write_xml(second);
    EXPECT_EQ(first.str(), second.str());
    EXPECT_TRUE(b.is_editable());
    EXPECT_EQ(b.text_mode(), 2);
    ASSERT_EQ(b.lines().size(), 4u);
    EXPECT_EQ(b.lines()[1].label_string_, "</label_name>");
    EXPECT_EQ(b.lines()[2].label_string_, "");
    std::istringstream none("<button> x");
    b.read_xml(none);
    EXPECT_EQ(none.tellg(), 0);
}

TEST_F(controls_test, a_label_destroyed_while_edited_never_reaches_a_dying_receiver)
{
    widget* panel = add_panel(40, 0, 0, 200, 200);
    // A label whose callback belongs to an editor dying with it: dropped.
    int reached = 0;
    auto* edited = new label("title", 41);
    edited->set_callback([&reached](event) { ++reached; });
    panel->add_item(edited);
    edited->set_editable(true);
    edited->set_editing(true);
    delete edited;
    // A label without callback: its text goes to the application.
    auto* plain = new label("value", 42);
    panel->add_item(plain);
    plain->set_editable(true);
    plain->set_editing(true);
    delete plain;
    const auto events = run();
    EXPECT_EQ(reached, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 42);
    EXPECT_EQ(events[0].s_value, "value");
}

TEST_F(controls_test, manipulable_line_reports_drags_and_double_clicks)
{
    struct drag_case {
        bool vertical;
        point to;
        double a;
        double b;
    };
    const drag_case cases[] = {{true, {10, 0}, 10, 0}, {false, {0, 10}, 0, 10}, {true, {-3, 7}, -3, 0}};
    for (const drag_case& c : cases) {
        line l(4, 100, 2.0f, c.vertical, 12);
        l.set_manipulable(true);
        EXPECT_EQ(l.get_cursor(), c.vertical ? 32644 : 32645);
        EXPECT_TRUE(l.on_mouse_event(at(0, 0, 0)));
        EXPECT_TRUE(l.on_mouse_event(at(3, c.to.x, c.to.y)));
        EXPECT_TRUE(l.on_mouse_event(at(1, c.to.x, c.to.y)));
        const auto events = run();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].event_type, 8);
        EXPECT_EQ(events[0].type, 22);
        EXPECT_EQ(events[0].a_data, c.a);
        EXPECT_EQ(events[0].b_data, c.b);
        EXPECT_EQ(events[1].a_data, 0); // the release did not move further
        EXPECT_TRUE(l.on_mouse_event(at(4, 0, 0)));
        const auto twice = run();
        ASSERT_EQ(twice.size(), 1u);
        EXPECT_EQ(twice[0].event_type, 5);
    }
    line still("s", 13);
    EXPECT_TRUE(still.on_mouse_event(at(0, 0, 0)));
    EXPECT_TRUE(still.on_mouse_event(at(3, 10, 10)));
    EXPECT_FALSE(still.on_mouse_event(at(0, 0, 0, 2)));
    EXPECT_TRUE(run().empty());
    // The element keeps direction, thickness and the handle flag.
    line a(3, 50, 2.5f, true, 4);
    a.manipulable_ = true;
    std::ostringstream first;
    a.write_xml(first);
    line b("", 0);
    std::istringstream is(first.str());
    b.read_xml(is);
    EXPECT_TRUE(b.vertical_);
    EXPECT_FLOAT_EQ(b.line_width_, 2.5f);
    EXPECT_TRUE(b.manipulable_);
    std::ostringstream second;
    b.write_xml(second);
    EXPECT_EQ(first.str(), second.str());
}

TEST_F(controls_test, icon_keeps_the_picture_aspect_when_asked)
{
    icon i("i", 1);
    i.set_size(100, 100);
    EXPECT_EQ(i.picture_rect({0, 0}, {200, 100}), (std::array<int, 4>{0, 0, 100, 100}));
    i.set_keep_aspect(true);
    EXPECT_EQ(i.picture_rect({0, 0}, {200, 100}), (std::array<int, 4>{0, 25, 100, 50}));
    EXPECT_EQ(i.picture_rect({10, 10}, {100, 400}), (std::array<int, 4>{47, 10, 25, 100}));
    EXPECT_EQ(i.picture_rect({0, 0}, {0, 0}), (std::array<int, 4>{0, 0, 100, 100}));
}

TEST_F(controls_test, message_box_results_per_button_and_key)
{
    event extra;
    extra.type = 2;
    extra.id = 77;
    auto* box = new message_box("Question", "line one\nline two", 50, {0, 0}, true,
                                {{"Yes", 1, extra, 13}, {"No", 0, event(), 27}, {"Also Enter", 2, event(), 13}});
    // The message label has the two lines; the row follows it.
    ASSERT_EQ(box->child_count(), 2u);
    auto* text = static_cast<label*>(box->child_at(0));
    EXPECT_EQ(text->lines().size(), 2u);
    ui().show_message_box(box, false);
    EXPECT_TRUE(ui().modal_open());
    // Repeats and releases press nothing.
    ui().on_key(13, 3);
    EXPECT_TRUE(run().empty());
    ui().on_key(13, 1);
    ui().on_key(13, 1); // a repeat
    const auto events = run();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].id, 77);
    EXPECT_EQ(events[1].type, 20);
    EXPECT_EQ(events[1].id, 50);
    EXPECT_EQ(events[1].i_value, 1);
    EXPECT_FALSE(box->is_open());

    auto* plain = new message_box("Note", "", 51, {0, 0}, false, {});
    EXPECT_EQ(plain->child_count(), 1u); // no message label, the row with "Ok"
    EXPECT_EQ(plain->get_button(0).caption, "Ok");
    delete plain;
}

TEST_F(controls_test, confirmation_and_information_boxes_stack_with_the_modal_state)
{
    ui().show_information_box("Saved", false, false);
    ASSERT_EQ(ui().message_boxes().size(), 1u);
    EXPECT_FALSE(ui().modal_open());
    message_box* info = ui().message_boxes()[0];
    EXPECT_EQ(info->get_text(), "Information Box");
    ui().show_confirmation_box(60, "panel", "Are you sure?", 1, 0, "Yes", "No", true);
    ASSERT_EQ(ui().message_boxes().size(), 2u);
    EXPECT_TRUE(ui().modal_open());
    message_box* question = ui().message_boxes()[1];
    EXPECT_EQ(ui().focused_item(), question);
    EXPECT_EQ(question->get_button(0).caption, "Yes");
    // The box's own result event has no id: the dispatch keeps it from the
    // application, which learns the answer from the button's event.
    ui().on_key(27, 1);
    auto events = run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 60);
    EXPECT_EQ(events[0].string_id, "panel");
    EXPECT_FALSE(events[0].b_value);
    EXPECT_EQ(events[0].i_value, 0);
    ui().show_confirmation_box(61, "panel", "Again?", 5, 6, "Yes", "Cancel", false);
    ui().on_key(13, 1);
    events = run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].b_value);
    EXPECT_EQ(events[0].i_value, 5);
    // Hidden toolkit: a new box starts faded out.
    ui().set_ui_shown(false);
    ui().show_information_box("x", false, false);
    EXPECT_EQ(ui().message_boxes().back()->get_fade(), 0.0f);
}

TEST_F(controls_test, center_widget_cases)
{
    struct centre_case {
        point screen;
        float zoom;
        point expected;
    };
    const centre_case cases[] = {
        {{1920, 1080}, 1.0f, {760, 540 - 50}},
        {{3840, 1080}, 1.0f, {760, 540 - 50}},
        {{3840, 1080}, 2.0f, {1240, 540 - 50}},
        {{3840, 1080}, 0.5f, {-200, 540 - 50}},
        {{800, 0}, 1.0f, {200, -50}},
    };
    for (const centre_case& c : cases) {
        widget w("w", 1, true, false, false, {0, 0});
        w.set_size(400, 100);
        ui().resize(c.screen.x, c.screen.y);
        ui().set_zoom(c.zoom);
        ui().set_pan(0, 0);
        ui().center_widget(&w);
        EXPECT_EQ(w.get_position(), c.expected) << c.screen.x << "x" << c.screen.y << " zoom " << c.zoom;
    }
}

} // namespace kesa::test
