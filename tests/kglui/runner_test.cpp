// The queues and their runner, fullscreen deferral, undo of UI actions
// through the real undo manager, and items that die while the interface or
// a queue still knows them (run under ASan: any use after free fails).
#include <sstream>

#include "kesa/undo_manager.h"
#include "kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

using runner = kglui_fixture;

namespace {
event named_event(int id, const std::string& name)
{
    event e;
    e.id = id;
    e.event_type = 12;
    e.event_name = name;
    return e;
}
} // namespace

TEST_F(runner, actions_then_pending_then_deferred_in_order)
{
    std::vector<std::string> order;
    ui().event_handler = [&](const event& e) {
        order.push_back("dispatch " + e.event_name);
        if (e.event_name == "p1")
            ui().queue_event(named_event(1, "p1-child"));
    };
    ui().queue_event(named_event(1, "p1"));
    ui().queue_event(named_event(1, "p2"));
    ui().queue_action(named_event(1, "a1"), [&](event e) {
        order.push_back("action " + e.event_name);
        ui().queue_action(named_event(1, "a1-child"), [&](event c) { order.push_back("action " + c.event_name); });
    });
    ui().queue_action(named_event(1, "a2"), [&](event e) { order.push_back("action " + e.event_name); });
    ui().queue_action(named_event(1, "empty"), nullptr);
    ui().queue_event(named_event(invalid_id, "no id")); // never reaches the handler
    EXPECT_TRUE(ui().execute_queued_events());
    EXPECT_EQ(order, (std::vector<std::string>{"action a1", "action a1-child", "action a2", "dispatch p1",
                                               "dispatch p1-child", "dispatch p2"}));
    EXPECT_EQ(ui().queued_action_count() + ui().pending_event_count(), 0u);
}

TEST_F(runner, re_entered_runner_runs_nothing_twice)
{
    int a = 0;
    int b = 0;
    int dispatched_count = 0;
    ui().event_handler = [&](const event&) {
        ++dispatched_count;
        ui().execute_queued_events(); // a handler that shows a box runs the queues
    };
    ui().queue_action(event(), [&](event) {
        ++a;
        ui().queue_action(event(), [&](event) { ++b; });
        ui().execute_queued_events();
    });
    ui().queue_event(named_event(1, "x"));
    ui().queue_event(named_event(1, "y"));
    ui().execute_queued_events();
    ui().execute_queued_events();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(dispatched_count, 2);
}

TEST_F(runner, self_queueing_action_does_not_hang_a_frame)
{
    log_capture log;
    std::size_t runs = 0;
    std::function<void(event)> again = [&](event) {
        ++runs;
        ui().queue_action(event(), again);
    };
    ui().queue_action(event(), again);
    ui().execute_queued_events();
    const std::size_t first_pass = runs;
    EXPECT_GT(first_pass, 1000u);
    EXPECT_EQ(ui().queued_action_count(), 1u);
    EXPECT_EQ(log.containing("queued actions keep queueing more").size(), 1u);
    ui().execute_queued_events();
    EXPECT_GT(runs, first_pass);
}

TEST_F(runner, deferred_event_runs_one_frame_after_leaving_fullscreen)
{
    EXPECT_TRUE(ui().is_fullscreen());
    EXPECT_FALSE(ui().restore_fullscreen());
    ui().queue_event(named_event(1, "pending"));
    EXPECT_TRUE(ui().push_event(named_event(1, "deferred")));
    EXPECT_FALSE(ui().is_fullscreen());
    EXPECT_FALSE(ui().push_event(named_event(1, "second"))); // not fullscreen: nothing deferred
    EXPECT_EQ(ui().deferred_event_count(), 1u);
    ui().execute_queued_events(); // same frame: the pending flag still holds it back
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].event_name, "pending");
    fullscreen().resize_pending.store(false); // the application, after its view update
    bool fullscreen_during_dispatch = true;
    ui().event_handler = [&](const event& e) {
        dispatched.push_back(e);
        fullscreen_during_dispatch = ui().is_fullscreen();
    };
    ui().queue_event(named_event(1, "already pending"));
    ui().execute_queued_events();
    ASSERT_EQ(dispatched.size(), 3u);
    EXPECT_EQ(dispatched[1].event_name, "already pending");
    EXPECT_EQ(dispatched[2].event_name, "deferred");
    EXPECT_FALSE(fullscreen_during_dispatch);
    EXPECT_TRUE(ui().is_fullscreen());
    EXPECT_TRUE(ui().leave_fullscreen());
    EXPECT_FALSE(ui().leave_fullscreen());
    EXPECT_TRUE(ui().restore_fullscreen());
}

TEST_F(runner, dispatched_event_with_undo_and_redo_is_undone_and_redone)
{
    auto& undo = undo_manager::instance();
    undo.clear();
    widget* w = add_panel(1, 0, 0, 200, 200);
    probe* target = add_probe(w, "target", 42, 0, 0);
    target->set_string_id_direct("gain");

    event e = named_event(42, "Change gain");
    e.string_id = "gain";
    e.undo_event = std::make_unique<event>(named_event(42, "old"));
    e.undo_event->string_id = "gain";
    e.undo_event->d_value = 0.25;
    e.redo_event = std::make_unique<event>(named_event(42, "new"));
    e.redo_event->string_id = "gain";
    e.redo_event->d_value = 0.75;
    ui().queue_event(e);
    ui().execute_queued_events();
    ASSERT_NE(undo.last_undo_action(), nullptr);
    EXPECT_EQ(undo.last_undo_action()->action_type, "kglui_action");
    EXPECT_EQ(undo.last_undo_action()->action_description, "Change gain");
    EXPECT_EQ(undo.last_undo_action()->undo_action_state, e.undo_event->to_xml());

    dispatched.clear();
    undo.undo();
    ASSERT_EQ(target->applied.size(), 1u);
    EXPECT_EQ(target->applied[0].d_value, 0.25);
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].d_value, 0.25);
    EXPECT_EQ(undo.undo_stack().size(), 0u); // the replay recorded nothing
    undo.redo();
    ASSERT_EQ(target->applied.size(), 2u);
    EXPECT_EQ(target->applied[1].d_value, 0.75);

    // A cue trigger records nothing.
    undo.clear();
    e.cue_trigger = true;
    ui().queue_event(e);
    ui().execute_queued_events();
    EXPECT_EQ(undo.last_undo_action(), nullptr);
}

TEST_F(runner, resize_event_refuses_nan_and_saturates_huge_values)
{
    widget* w = add_panel(5, 0, 0, 100, 100);
    w->set_maximized(true);
    const struct {
        double a;
        double b;
        point expected;
    } cases[] = {
        {120.9, 80.2, {120, 80}},
        {std::numeric_limits<double>::quiet_NaN(), 50, {120, 80}},
        {1e300, 40, {2147483647, 40}},
        {-std::numeric_limits<double>::infinity(), 40, {0, 40}},
    };
    for (const auto& c : cases) {
        event e;
        e.id = 5;
        e.event_type = 9;
        e.a_data = c.a;
        e.b_data = c.b;
        w->apply_event(e);
        EXPECT_EQ(w->get_size(), c.expected) << c.a;
    }
    EXPECT_FALSE(w->is_maximized());
}

// ---- items that die ----

TEST_F(runner, dying_items_leave_no_reference_behind)
{
    widget* w = add_panel(1, 0, 0, 200, 200);
    probe* a = add_probe(w, "a", 2, 10, 10);
    auto* lst = new list("list", 3);
    w->add_item(lst);
    lst->set_size(20, 20);
    lst->set_position(150, 150);
    ui().set_focus(a);
    ui().on_mouse_move(15, 15);
    ASSERT_EQ(ui().hovered_item(), a);
    drag_payload drag;
    drag.source_list = lst;
    ui().start_drag(drag);
    a->set_drop_acceptance(true, {drag.source_id}, {});
    ui().on_mouse(15, 15, -1, -1);
    ASSERT_EQ(ui().drop_target(), a);
    ui().set_color_picker(a);

    delete a; // focus goes to the parent
    EXPECT_EQ(ui().focused_item(), w);
    EXPECT_EQ(ui().hovered_item(), nullptr);
    EXPECT_EQ(ui().drop_target(), nullptr);
    EXPECT_EQ(ui().color_picker(), nullptr);
    w->remove_child(lst, true);
    EXPECT_EQ(ui().current_drag().source_list, nullptr);

    auto* bar = new menu("menu", 9);
    ui().set_main_menu(bar);
    ui().set_open_menu(bar);
    ui().set_main_menu(nullptr);
    EXPECT_FALSE(ui().menu_open());
    EXPECT_EQ(ui().open_menu(), nullptr);

    auto* pop = new pop_up_widget("pop", 20);
    probe* opener = add_probe(w, "opener", 21, 50, 50);
    pop->set_owner(opener);
    ui().set_pop_up(pop);
    delete opener;
    EXPECT_EQ(pop->owner(), nullptr);
    delete pop;
    EXPECT_EQ(ui().pop_up(), nullptr);
}

TEST_F(runner, deleting_a_container_with_a_focused_descendant)
{
    const struct {
        const char* name;
        std::function<void(widget*, widget*)> remove;
    } cases[] = {
        {"remove_widget", [](widget* top, widget*) { ui().remove_widget(top, true); }},
        {"clear_children", [](widget* top, widget*) { top->clear_children(true); }},
        {"remove_child", [](widget* top, widget* mid) { top->remove_child(mid, true); }},
        {"plain delete", [](widget* top, widget*) { delete top; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        widget* top = add_panel(1, 0, 0, 300, 300);
        auto* mid = new widget("mid", 2, true, false, false, {0, 0});
        top->add_item(mid);
        mid->set_size(200, 200);
        mid->set_position(0, 0);
        probe* leaf = add_probe(mid, "leaf", 3, 10, 10);
        ui().on_mouse_move(15, 15);
        ASSERT_EQ(ui().hovered_item(), leaf);
        ui().on_mouse(15, 15, 0, 0); // focus and capture
        ASSERT_EQ(ui().focused_item(), leaf);
        c.remove(top, mid);
        item* f = ui().focused_item();
        EXPECT_TRUE(f == nullptr || f == top);
        EXPECT_EQ(ui().hovered_item(), nullptr);
        // The captured drag and the release find nothing freed.
        ui().on_mouse(100, 100, -1, -1);
        ui().on_mouse(100, 100, 0, 1);
        ui().remove_widget(top, true);
    }
}

TEST_F(runner, a_handler_that_destroys_its_own_panel)
{
    widget* panel = add_panel(1, 0, 0, 200, 200);
    auto* inner = new widget("inner", 2, true, false, false, {0, 0});
    panel->add_item(inner);
    inner->set_size(150, 150);
    inner->set_position(0, 0);
    probe* close = add_probe(inner, "close", 3, 10, 10);
    close->set_forward_mouse(true);
    inner->set_forward_mouse(true);
    close->on_mouse = [panel](const mouse_event& e) {
        if (e.state == 1)
            ui().remove_widget(panel, true);
        return true;
    };
    ui().on_mouse(15, 15, 0, 0);
    ui().on_mouse(15, 15, 0, 1); // the walk must not go on to the freed parents
    EXPECT_TRUE(ui().widgets().empty());
    EXPECT_EQ(ui().focused_item(), nullptr);
    EXPECT_EQ(ui().hovered_item(), nullptr);
}

TEST_F(runner, action_of_a_dead_item_does_not_run)
{
    widget* w = add_panel(1, 0, 0, 200, 200);
    int runs = 0;
    auto* p = new probe("p", 4);
    w->add_item(p);
    // The callback refers to the item, as callbacks usually do.
    p->set_callback([p, &runs](event) {
        ++runs;
        p->set_text("clicked");
    });
    p->fill_event(named_event(4, "click"));
    auto* q = new probe("q", 5);
    w->add_item(q);
    q->set_callback([&runs](event) { ++runs; });
    q->fill_event(named_event(5, "click"));
    w->remove_child(p, true);
    ui().execute_queued_events();
    EXPECT_EQ(runs, 1);
}

} // namespace kesa::test
