// Input of the value controls, posted through the interface as a window
// would: relative drags with modifiers, the wheel, resets, scroll-bar
// zones, where the pointer is put back, value events with undo copies,
// typed values, XML, and the degenerate ranges that must not divide by zero.
#include <cmath>
#include <limits>
#include <sstream>

#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/pointer_drag.h"
#include "kesa/timing/time.h"
#include "tests/kglui/kglui_test_support.h"

namespace kesa::test {

namespace {

class value_controls : public kglui_fixture {
public:
    widget* panel = nullptr;
    void SetUp() override
    {
        kglui_fixture::SetUp();
        panel = add_panel(1, 0, 0, 500, 400);
    }
    template <class T>
    T* place(T* it, int x, int y)
    {
        panel->add_item(it);
        it->set_placement(0);
        it->set_position(x, y);
        return it;
    }
    /// Press at (x, y), move by (dx, dy), release there; modifiers held all along.
    void drag(int x, int y, int dx, int dy, bool ctrl = false, bool shift = false, bool alt = false)
    {
        system::set_modifier_keys(ctrl, shift, alt);
        ui().on_mouse(x, y, 0, 0);
        if (dx != 0 || dy != 0)
            ui().on_mouse(x + dx, y + dy, 0, 3);
        ui().on_mouse(x + dx, y + dy, 0, 1);
        system::set_modifier_keys(false, false, false);
    }
    std::vector<event> value_events() const
    {
        std::vector<event> out;
        for (const event& e : dispatched)
            if (e.event_type == 12)
                out.push_back(e);
        return out;
    }
    /// Opens the editor by double click, types `text` and presses Enter.
    void type_value(item* it, int x, int y, const std::string& text)
    {
        ui().on_mouse(x, y, 0, 0);
        ui().on_mouse(x, y, 0, 1);
        ui().on_mouse(x, y, 0, 4);
        ui().on_mouse(x, y, 0, 1);
        auto* field = dynamic_cast<label*>(ui().focused_item());
        ASSERT_NE(field, nullptr) << "the editor's field has the focus";
        // End, then Backspace clears the prefill; then the text is typed.
        ui().on_key(35, 1);
        ui().on_key(35, 3);
        for (int i = 0; i < 64; ++i) {
            ui().on_key(8, 1);
            ui().on_key(8, 3);
        }
        for (char c : text)
            ui().on_char(static_cast<unsigned char>(c));
        ui().on_key(13, 1);
        ui().on_key(13, 3);
        (void)it;
    }
};

TEST_F(value_controls, slider_drags_by_modifier_and_places_the_pointer_on_the_value)
{
    struct row {
        const char* name;
        bool ctrl, shift;
        double start, expected;
    };
    const row rows[] = {
        {"plain", false, false, 0.5, 0.6},       {"shift", false, true, 0.5, 0.51},
        {"ctrl+shift", true, true, 0.5, 0.5001}, {"ctrl unclamped", true, false, 0.95, 1.05},
        {"clamped", false, false, 0.95, 1.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dispatched.clear();
        auto* s = place(new slider("", 7, r.start, 0, 1), 10, 10);
        s->set_size(100, 14);
        drag(20, 15, 10, 0, r.ctrl, r.shift);
        EXPECT_NEAR(s->get_value(), r.expected, 1e-12);
        EXPECT_FALSE(pointer_drag::pointer_hidden());
        const auto placed = pointer_drag::last_placement();
        ASSERT_TRUE(placed.has_value());
        const int offset = static_cast<int>(std::clamp(r.expected, 0.0, 1.0) * 100);
        EXPECT_NEAR(placed->x, 10 + offset, 1);
        EXPECT_EQ(placed->y, 15);
        const auto events = value_events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_TRUE(events[0].b_value) << "the first movement";
        EXPECT_FALSE(events[0].need_remote_update);
        EXPECT_FALSE(events[1].b_value) << "release after a drag";
        EXPECT_TRUE(events[1].need_remote_update);
        EXPECT_EQ(events[1].type, 4);
        EXPECT_EQ(events[1].id, 7);
        EXPECT_EQ(events[1].undo_event, nullptr);
        delete s;
    }
}

TEST_F(value_controls, slider_click_reset_wheel_and_undo)
{
    auto* s = place(new slider("", 7, 0.5, 0, 1), 10, 10);
    s->set_size(100, 14);
    drag(20, 15, 0, 0);
    EXPECT_EQ(s->get_value(), 0.5);
    ASSERT_EQ(value_events().size(), 1u);
    EXPECT_TRUE(value_events()[0].b_value) << "a click without movement";
    EXPECT_TRUE(value_events()[0].need_remote_update);

    s->set_value(0.8);
    s->set_default_value(0.25);
    dispatched.clear();
    drag(20, 15, 0, 0, true, false, true);
    EXPECT_EQ(s->get_value(), 0.25) << "Ctrl+Alt resets";
    ASSERT_GE(value_events().size(), 1u);
    EXPECT_FALSE(value_events()[0].need_remote_update) << "the reset is raised on the press";

    dispatched.clear();
    ui().on_mouse(20, 15, -1, 5);
    EXPECT_EQ(s->get_value(), 0.25) << "no wheel without the wheel flag";
    s->set_wheel_enabled(true);
    ui().on_mouse(20, 15, -1, 5);
    EXPECT_NEAR(s->get_value(), 0.30, 1e-12);
    s->vertical_ = true;
    ui().on_mouse(20, 15, -1, 5);
    EXPECT_NEAR(s->get_value(), 0.25, 1e-12) << "wheel up lowers a vertical slider";
    s->vertical_ = false;

    s->undo_enabled_ = true;
    dispatched.clear();
    drag(20, 15, 20, 0);
    const auto events = value_events();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_NE(events[1].undo_event, nullptr);
    ASSERT_NE(events[1].redo_event, nullptr);
    EXPECT_NEAR(events[1].undo_event->d_value, 0.25, 1e-12);
    EXPECT_NEAR(events[1].redo_event->d_value, 0.45, 1e-12);
}

TEST_F(value_controls, scroll_bar_zones_step_the_value)
{
    auto* s = place(new slider("", 7, 0.5, 0, 1), 10, 10);
    s->set_style_id(6);
    s->set_size(200, 10);
    // No parent content to scroll: a fifth of the track is the thumb.
    panel->remove_child(s, false);
    s->set_position(0, 0);
    struct row {
        int x;
        int zone;
        double value;
    };
    // Track 200 - 20 - 10 = 170, thumb at trunc(0.8 * 0.5 * 170) + 15 = 83 .. 117.
    const row rows[] = {{5, 1, 0.45}, {195, 3, 0.55}, {40, 4, 0.4}, {150, 5, 0.6}, {100, 2, 0.5}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.x);
        s->value_ = 0.5;
        EXPECT_EQ(s->hit_zone({r.x, 5}), r.zone);
        mouse_event e;
        e.state = 0;
        e.local = {r.x, 5};
        e.position = e.press_position = {r.x, 5};
        s->on_mouse_event(e);
        EXPECT_NEAR(s->get_value(), r.value, 1e-12);
        e.state = 1;
        s->on_mouse_event(e);
    }
    EXPECT_EQ(s->get_tooltip(), "");
    delete s;
}

TEST_F(value_controls, slider_typed_values)
{
    auto* s = place(new slider("", 7, 0.5, 0, 1), 10, 10);
    s->set_size(100, 14);
    type_value(s, 20, 15, "1/4");
    EXPECT_NEAR(s->get_value(), 0.25, 1e-9);
    EXPECT_FALSE(s->editor_open());
    type_value(s, 20, 15, "4");
    EXPECT_EQ(s->get_value(), 4) << "free editing leaves the range";
    s->free_edit_ = false;
    s->set_value(0.5);
    type_value(s, 20, 15, "4");
    EXPECT_EQ(s->get_value(), 1);
    dispatched.clear();
    type_value(s, 20, 15, "bogus(");
    EXPECT_EQ(s->get_value(), 1) << "a text that does not evaluate leaves the value";
    ASSERT_FALSE(value_events().empty());
    EXPECT_FALSE(value_events().back().b_value);
}

TEST_F(value_controls, slider_xml_round_trip_is_unclamped)
{
    slider s("Gain", 3, 0.5, 0, 1);
    s.value_ = 7.5;
    s.precision_ = 3;
    s.vertical_ = true;
    std::ostringstream os;
    s.write_xml(os);
    EXPECT_NE(os.str().find("<value> 7.5 </value> <min_value> 0 </min_value>"), std::string::npos) << os.str();
    slider back("", 0, 0, 0, 1);
    std::istringstream is(os.str());
    back.read_xml(is);
    EXPECT_EQ(back.value_, 7.5);
    EXPECT_EQ(back.precision_, 3);
    EXPECT_TRUE(back.vertical_);
    std::ostringstream again;
    back.write_xml(again);
    EXPECT_EQ(again.str(), os.str());

    std::istringstream other("<label> x");
    back.read_xml(other);
    EXPECT_EQ(other.tellg(), 0) << "another element is left where it was";
}

TEST_F(value_controls, degenerate_ranges_and_remote_values_stay_finite)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto* flat = place(new slider("", 1, 0.5, 1, 1), 10, 10);
    flat->set_size(100, 14);
    drag(20, 15, 30, 0, true);
    EXPECT_TRUE(std::isfinite(flat->get_value()));
    auto* thin = place(new slider("", 2, 0.5, 0, 1), 10, 40);
    thin->set_size(0, 14);
    drag(10, 45, 30, 0, true);
    EXPECT_EQ(thin->get_value(), 0.5) << "zero width moves nothing";
    auto* wide = place(new slider("", 3, 0, -inf, inf), 10, 70);
    wide->set_size(100, 14);
    drag(20, 75, 5, 0, true);
    EXPECT_TRUE(std::isfinite(wide->get_value()));

    EXPECT_FALSE(flat->set_value(nan));
    event e(4, 1, inf);
    e.event_type = 12;
    flat->apply_event(e);
    EXPECT_TRUE(std::isfinite(flat->get_value()));
    e.d_value = 42;
    flat->apply_event(e);
    EXPECT_EQ(flat->get_value(), 42) << "a remote value is stored unclamped";

    pan_zoom_slider pz(5, 0.2, 0.4, 0, 1);
    event r(7, 5);
    r.event_type = 12;
    r.a_data = 0.7;
    r.b_data = 0.3;
    pz.apply_event(r);
    EXPECT_EQ(pz.low_, 0.2);
    EXPECT_EQ(pz.high_, 0.4) << "a window with low >= high is not stored";
    r.a_data = nan;
    pz.apply_event(r);
    EXPECT_EQ(pz.low_, 0.2);
    EXPECT_FALSE(pz.set_range(0.5, 0.5));

    slider_2d pad("", 6, {0.5, 0.5}, {0, 0}, {0, 0});
    EXPECT_FALSE(pad.set_value({inf, 0}));
    EXPECT_EQ(pad.value_.first, 0.5);
}

TEST_F(value_controls, pointer_is_shown_however_a_drag_ends)
{
    auto* s = place(new slider("", 7, 0.5, 0, 1), 10, 10);
    s->set_size(100, 14);
    system::set_modifier_keys(false, false, false);
    ui().on_mouse(20, 15, 0, 0);
    ui().on_mouse(25, 15, 0, 3);
    EXPECT_TRUE(pointer_drag::pointer_hidden());
    ui().set_focus(nullptr);
    EXPECT_FALSE(pointer_drag::pointer_hidden()) << "focus taken";

    ui().on_mouse(20, 15, 0, 0);
    EXPECT_TRUE(pointer_drag::pointer_hidden());
    s->set_visible(false);
    EXPECT_FALSE(pointer_drag::pointer_hidden()) << "control hidden";
    s->set_visible(true);

    ui().on_mouse(20, 15, 0, 0);
    EXPECT_TRUE(pointer_drag::pointer_hidden());
    delete s;
    EXPECT_FALSE(pointer_drag::pointer_hidden()) << "control destroyed";
    ui().on_mouse(25, 15, 0, 1);

    auto* t = place(new slider("", 8, 0.5, 0, 1), 10, 10);
    t->set_size(100, 14);
    ui().on_mouse(20, 15, 0, 0);
    pointer_drag::end_any();
    EXPECT_FALSE(pointer_drag::pointer_hidden()) << "window focus lost";
    ui().on_mouse(20, 15, 0, 1);
}

TEST_F(value_controls, a_new_gesture_closes_the_one_left_open)
{
    // The first slider's release never arrives (its window lost it); the
    // second slider's press ends that gesture through its own interruption.
    auto* a = place(new slider("", 7, 0.5, 0, 1), 10, 10);
    a->set_size(100, 14);
    auto* b = place(new slider("", 8, 0.5, 0, 1), 10, 40);
    b->set_size(100, 14);
    system::set_modifier_keys(false, false, false);
    ui().on_mouse(20, 15, 0, 0);
    ui().on_mouse(30, 15, 0, 3);
    ASSERT_TRUE(pointer_drag::held_by(*a));
    ui().execute_queued_events();
    dispatched.clear();

    mouse_event press;
    press.state = 0;
    press.button = 0;
    press.position = press.press_position = {20, 45};
    press.local = press.press_local = {10, 5};
    b->on_mouse_event(press);
    EXPECT_TRUE(pointer_drag::held_by(*b));
    EXPECT_TRUE(pointer_drag::pointer_hidden());
    ui().execute_queued_events();
    const std::vector<event> values = value_events();
    ASSERT_EQ(values.size(), 1u) << "the first slider's final event";
    EXPECT_EQ(values[0].id, 7);
    EXPECT_TRUE(values[0].need_remote_update);
    EXPECT_NEAR(values[0].d_value, 0.6, 1e-12);
    // The first slider forgot its gesture: a late move changes nothing.
    mouse_event move = press;
    move.state = 3;
    move.position = {60, 15};
    move.press_position = {20, 15};
    EXPECT_FALSE(a->on_mouse_event(move));
    EXPECT_NEAR(a->get_value(), 0.6, 1e-12);
    pointer_drag::end(*b);
    EXPECT_FALSE(pointer_drag::pointer_hidden());
}

TEST_F(value_controls, slider_2d_drags_typing_and_tooltip)
{
    auto* pad = place(new slider_2d("", 9, {0.5, 0.5}, {0, 0}, {1, 1}), 10, 10);
    pad->set_size(200, 100);
    drag(50, 50, 20, -10);
    EXPECT_NEAR(pad->value_.first, 0.6, 1e-12);
    EXPECT_NEAR(pad->value_.second, 0.6, 1e-12) << "up adds to y";
    auto events = value_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].type, 15);
    EXPECT_NEAR(events[1].a_data, 0.6, 1e-12);
    EXPECT_FALSE(events[1].b_value);

    pad->set_value({0.9, 0.5});
    drag(50, 50, 10, 40, true); // mx = 0.05, my = -0.2: the greater, cut at max x
    EXPECT_NEAR(pad->value_.first, 0.95, 1e-12);
    EXPECT_NEAR(pad->value_.second, 0.55, 1e-12);
    pad->set_value({0.98, 0.5});
    drag(50, 50, 10, 0, true);
    EXPECT_NEAR(pad->value_.first, 1.0, 1e-12) << "stops exactly at its maximum";
    EXPECT_NEAR(pad->value_.second, 0.52, 1e-12);

    pad->set_invert_y(true);
    pad->set_value({0.5, 0.5});
    drag(50, 50, 0, 10);
    EXPECT_NEAR(pad->value_.second, 0.6, 1e-12) << "inverted: down adds";
    pad->set_invert_y(false);

    // The pair field's own keys are the label's; its text event is what the pad reads.
    auto typed = [&](const std::string& text) {
        pad->open_value_editor();
        ASSERT_TRUE(pad->editor_open());
        event e;
        e.event_type = 7;
        e.s_value = text;
        pad->on_value_edited(e);
        EXPECT_FALSE(pad->editor_open());
    };
    typed("0.25 0.75");
    EXPECT_EQ(pad->value_, (std::pair{0.25, 0.75}));
    typed("0.5");
    EXPECT_EQ(pad->value_, (std::pair{0.5, 0.5}));
    typed("x y");
    EXPECT_EQ(pad->value_, (std::pair{0.5, 0.5}));

    slider_2d t("", 1, {0, 0}, {0, -1}, {1, 1});
    EXPECT_EQ(t.get_tooltip(), "\nvalue : 0 0\nmin : 0 -1\nmax : 1 1");

    slider_2d xml("", 2, {0, 0}, {0, 0}, {1, 1});
    std::istringstream is("<slider_2d>\n<value> 0.2 3 </value> </slider_2d>\n");
    xml.read_xml(is);
    EXPECT_EQ(xml.value_, (std::pair{0.2, 3.0}));
    std::ostringstream os;
    xml.write_xml(os);
    slider_2d back("", 3);
    std::istringstream in(os.str());
    back.read_xml(in);
    EXPECT_EQ(back.value_, xml.value_);
}

TEST_F(value_controls, time_code_slider)
{
    timing::set_default_frame_rate(30000);
    auto* s = place(new slider_ltc("", 4, 90, 0, 300), 10, 10);
    EXPECT_EQ(s->value_text(), "00:00:03:00");
    drag(20, 15, 12, 0);
    EXPECT_NEAR(s->get_value(), 120, 1e-9) << "12 px of 120 over [0, 300]";
    drag(20, 15, 12, 0, false, true);
    EXPECT_NEAR(s->get_value(), 123, 1e-9);
    EXPECT_FALSE(value_events().back().b_value);

    s->set_max(100);
    type_value(s, 20, 15, "00:00:10:00");
    EXPECT_EQ(s->get_value(), 300) << "typed values are not clamped by default";
    s->free_edit_ = false;
    type_value(s, 20, 15, "00:00:10:00");
    EXPECT_EQ(s->get_value(), 100);

    slider_ltc odd("", 1, 0, -10, 5);
    EXPECT_EQ(odd.get_min(), 0);
    slider_ltc reversed("", 1, 0, 8, 5);
    EXPECT_EQ(reversed.get_max(), 8);
    std::ostringstream os;
    s->write_xml(os);
    slider_ltc back("", 0, 0, 0, 0);
    std::istringstream is(os.str());
    back.read_xml(is);
    EXPECT_EQ(back.get_value(), 100);
    EXPECT_EQ(back.get_max(), 100);
}

TEST_F(value_controls, pan_zoom_knobs_pan_wheel_and_markers)
{
    // Track of 212 pixels between the knobs.
    auto* pz = place(new pan_zoom_slider(3, 0.2, 0.4, 0, 1), 0, 100);
    pz->set_size(224, 10);
    const int low_x = static_cast<int>(pz->position_of(0.2));
    const int high_x = static_cast<int>(pz->position_of(0.4));
    EXPECT_EQ(pz->part_at(low_x), 2);
    EXPECT_EQ(pz->part_at(high_x), 3);
    EXPECT_EQ(pz->part_at((low_x + high_x) / 2), 1);
    EXPECT_EQ(pz->part_at(200), 0);

    drag((low_x + high_x) / 2, 105, 1000, 0);
    EXPECT_DOUBLE_EQ(pz->high_, 1.0);
    EXPECT_NEAR(pz->low_, 0.8, 1e-12);
    EXPECT_FALSE(pointer_drag::pointer_hidden());
    ASSERT_TRUE(pointer_drag::last_placement().has_value());
    EXPECT_LE(pointer_drag::last_placement()->x, 224);

    pz->set_range(0.2, 0.4);
    drag(static_cast<int>(pz->position_of(0.2)), 105, 1000, 0);
    EXPECT_NEAR(pz->low_, 0.4 - 0.000005, 1e-12) << "the low knob stops below high";
    pz->set_range(0.2, 0.4);
    const double before = pz->low_;
    drag(static_cast<int>(pz->position_of(0.4)), 105, 21, 0, false, true);
    EXPECT_NEAR(pz->high_, 0.4 + 0.01 * 21.0 / 212 * 100 / 100, 1e-9) << "Shift: a hundredth";
    EXPECT_EQ(pz->low_, before);

    pz->pan_only_ = true;
    pz->set_range(0.2, 0.4);
    drag(static_cast<int>(pz->position_of(0.2)), 105, 50, 0);
    EXPECT_EQ(pz->low_, 0.2) << "pan only: a knob drags nothing";
    drag(static_cast<int>(pz->position_of(0.3)), 105, 21, 0);
    EXPECT_NEAR(pz->low_, 0.2 + 21.0 / 212, 1e-9) << "pan only: the window still pans";
    pz->pan_only_ = false;

    pz->set_range(0, 1);
    ui().on_mouse(112, 105, -1, 5);
    EXPECT_NEAR(pz->low_, 0.125, 1e-12);
    EXPECT_NEAR(pz->high_, 0.875, 1e-12);
    pz->set_range(0.4, 0.6);
    ui().on_mouse(6 + 106, 105, -1, 6);
    EXPECT_NEAR(pz->high_ - pz->low_, 0.28, 1e-12) << "[0.36, 0.64] before centring";

    pz->set_range(0.2, 0.4);
    pz->set_mark({0, 0.5, 0.6, {1, 0, 0, 1}, true});
    pz->set_mark({4, 0.9, 0.9, {0, 1, 0, 1}, true});
    pz->set_range(0.0, 0.2);
    dispatched.clear();
    ui().on_mouse(static_cast<int>(pz->position_of(0.52)), 105, 0, 4);
    ui().on_mouse(static_cast<int>(pz->position_of(0.52)), 105, 0, 1);
    EXPECT_NEAR(pz->low_, 0.46, 1e-12);
    EXPECT_NEAR(pz->high_, 0.66, 1e-12);
    bool jumped = false;
    for (const event& e : dispatched)
        jumped = jumped || (e.event_type == 33 && e.need_remote_update);
    EXPECT_TRUE(jumped);
    pz->scroll_to_marker(4, 0.2);
    EXPECT_NEAR(pz->high_, 1.0, 1e-12) << "kept inside the track";
    pz->scroll_to_marker(99, 0.2);
    EXPECT_NEAR(pz->high_, 1.0, 1e-12);

    std::ostringstream os;
    pz->write_xml(os);
    pan_zoom_slider back(0, 0, 1, 0, 1);
    std::istringstream is(os.str());
    back.read_xml(is);
    EXPECT_EQ(back.low_, pz->low_);
    EXPECT_EQ(back.high_, pz->high_);

    pan_zoom_slider narrow(9, 0.2, 0.4, 0, 1);
    narrow.set_size(12, 10); // no track between the knobs
    mouse_event e;
    e.state = 6;
    e.local = {6, 5};
    narrow.on_mouse_event(e);
    EXPECT_TRUE(std::isfinite(narrow.low_) && std::isfinite(narrow.high_) && narrow.low_ < narrow.high_);
}

TEST_F(value_controls, time_bar_scrubs_and_jumps)
{
    auto* bar = place(new time_bar_widget(6), 0, 200);
    bar->set_size(1000, 30);
    bar->max_time_frame_ = 9000;
    bar->current_time_ = 300;
    drag(500, 210, 100, 0);
    EXPECT_EQ(bar->current_time_, 1200);
    EXPECT_EQ(value_events().back().d_value, 1200);
    EXPECT_TRUE(value_events().back().need_remote_update);
    drag(500, 210, -400, 0);
    EXPECT_EQ(bar->current_time_, 0) << "never below frame 0";
    drag(100, 210, 900, 0);
    EXPECT_EQ(bar->current_time_, 8100);
    drag(100, 210, 1200, 0);
    EXPECT_EQ(bar->current_time_, 9000) << "never past the end";
    ui().on_mouse(250, 210, 0, 4);
    ui().on_mouse(250, 210, 0, 1);
    EXPECT_EQ(bar->current_time_, 2250);

    int frames = 0;
    double pixels = 0;
    bar->division(frames, pixels);
    EXPECT_EQ(frames, 1350);
    EXPECT_DOUBLE_EQ(pixels, 150);

    bar->set_size(0, 30);
    drag(0, 210, 50, 0);
    EXPECT_EQ(bar->current_time_, 2250) << "zero width scrubs nothing";
    bar->max_time_frame_ = 0;
    bar->set_size(1000, 30);
    drag(100, 210, 50, 0);
    EXPECT_EQ(bar->current_time_, 0);

    time_bar_widget xml(1);
    xml.max_time_frame_ = 9000;
    xml.current_time_ = 45;
    xml.division_interval_ = 120;
    std::ostringstream os;
    xml.write_xml(os);
    time_bar_widget back(2);
    std::istringstream is(os.str());
    back.read_xml(is);
    EXPECT_EQ(back.current_time_, 45);
    EXPECT_EQ(back.max_time_frame_, 9000);
    EXPECT_EQ(back.division_interval_, 120);
}

} // namespace
} // namespace kesa::test
