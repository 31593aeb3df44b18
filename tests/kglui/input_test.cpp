// Window input through the interface, without a window: table-driven
// sequences of pointer, key and character calls checked against what the
// items heard and what was dispatched, and the view, menu, pop-up and drag
// rules that need a look at the interface's state.
#include <sstream>

#include "kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

// Two panels: P1 (id 100) at (0, 0) holds A (1) at (10, 10) and B (2) at
// (100, 10); P2 (id 200) at (300, 0) holds C (3) at (10, 10). Items are 40 x 20.
class input : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        probe::log.clear();
        ui().event_handler = [](const event& e) {
            probe::log.push_back("event " + std::to_string(e.event_type) + " id " + std::to_string(e.id) +
                                 (e.string_id.empty() ? "" : " " + e.string_id));
        };
        p1 = add_panel(100, 0, 0, 200, 200);
        p2 = add_panel(200, 300, 0, 200, 200);
        a = add_probe(p1, "A", 1, 10, 10);
        b = add_probe(p1, "B", 2, 100, 10);
        c = add_probe(p2, "C", 3, 10, 10);
    }

    // Runs a script of one command a line.
    void run(const std::string& script)
    {
        std::istringstream lines(script);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            std::string cmd;
            in >> cmd;
            int x = 0;
            int y = 0;
            int v = 0;
            if (cmd == "move") {
                in >> x >> y;
                ui().on_mouse_move(x, y);
            } else if (cmd == "press" || cmd == "release") {
                in >> x >> y >> v;
                ui().on_mouse(x, y, v, cmd == "press" ? 0 : 1);
            } else if (cmd == "drag") {
                in >> x >> y;
                ui().on_mouse(x, y, -1, -1);
            } else if (cmd == "dbl") {
                in >> x >> y;
                ui().on_mouse(x, y, 0, 4);
            } else if (cmd == "wheel") {
                in >> x >> y >> v;
                ui().on_mouse(x, y, 1, v > 0 ? 5 : 6);
            } else if (cmd == "mods") {
                bool ctrl = false;
                bool alt = false;
                bool shift = false;
                in >> ctrl >> alt >> shift;
                system::set_modifier_keys(ctrl, shift, alt);
            } else if (cmd == "keydown" || cmd == "keyup") {
                in >> v;
                ui().on_key(v, cmd == "keydown" ? 1 : 3);
            } else if (cmd == "char") {
                in >> v;
                ui().on_char(v);
            } else if (!cmd.empty()) {
                ADD_FAILURE() << "unknown command " << cmd;
            }
        }
    }

    widget* p1 = nullptr;
    widget* p2 = nullptr;
    probe* a = nullptr;
    probe* b = nullptr;
    probe* c = nullptr;
};

} // namespace

TEST_F(input, scripted_sequences)
{
    const struct {
        const char* name;
        std::function<void(input&)> prepare;
        const char* script;
        std::vector<std::string> expected;
    } cases[] = {
        {"a move never calls a mouse handler, only the hover", nullptr, "move 15 15\nmove 105 15\nmove 250 250\n",
         {"enter A", "leave A", "enter B", "leave B"}},
        {"a press captures: the drag off the item still goes to it", nullptr,
         "press 15 15 0\ndrag 150 150\ndrag 400 20\nrelease 400 20 0\n",
         {"A m0 5,5", "A m3 140,140", "A m3 390,10", "A m1 390,10"}},
        {"a second button while one is held is ignored", nullptr, "press 15 15 0\npress 15 15 2\nrelease 15 15 0\n",
         {"A m0 5,5", "enter A", "A m1 5,5"}},
        {"a key-down held gives press, then repeats; release after",
         [](input& t) { t.ui().set_focus(t.a); }, "keydown 65\nkeydown 65\nkeydown 65\nkeyup 65\nkeydown 65\n",
         {"A key 65/1", "A key 65/2", "A key 65/2", "A key 65/3", "A key 65/1"}},
        {"a press-only item shortcut fires once while the key repeats",
         [](input& t) {
             t.ui().set_focus(t.a);
             t.ui().add_item_shortcut(1, shortcut("S", "Global", 83, false, false, false, 900, 2, false));
         },
         "keydown 83\nkeydown 83\nkeyup 83\n", {"A key 83/1", "event 6 id 900", "A key 83/2", "A key 83/3"}},
        {"the focus chain reaches the parent's shortcuts, then the global ones",
         [](input& t) {
             t.ui().set_focus(t.a);
             t.ui().add_item_shortcut(100, shortcut("P", "Global", 80, false, false, false, 901, 2, false));
             t.ui().add_global_shortcut(shortcut("G", "Global", 71, false, false, false, 902, 2, false));
         },
         "keydown 80\nkeydown 71\n", {"A key 80/1", "event 6 id 901", "A key 71/1", "event 6 id 902"}},
        {"Ctrl+key does not fire a shortcut bound without modifiers",
         [](input& t) { t.ui().add_global_shortcut(shortcut("G", "Global", 71, false, false, false, 902, 2, false)); },
         "mods 1 0 0\nkeydown 71\nmods 0 0 0\n", {}},
        {"characters go up the focus chain until one takes them",
         [](input& t) {
             t.ui().set_focus(t.a);
             t.b->take_chars = true;
         },
         "char 97\nchar 353\n", {"A char 97", "A char 97"}},
        {"an item with copy and paste keys sends copy and paste events",
         [](input& t) {
             t.a->set_copy_paste_keys(true);
             t.a->set_string_id_direct("a-name");
             t.ui().set_focus(t.a);
         },
         "mods 1 0 0\nkeydown 67\nkeydown 86\nmods 1 0 1\nkeydown 67\nmods 0 0 0\n",
         {"A key 67/1", "event 28 id 1 a-name", "A key 86/1", "event 29 id 1 a-name", "A key 67/1"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SetUp();
        if (tc.prepare)
            tc.prepare(*this);
        probe::log.clear();
        run(tc.script);
        EXPECT_EQ(probe::log, tc.expected);
        TearDown();
    }
}

TEST_F(input, pressing_moves_focus_and_raises_the_panel)
{
    run("press 315 15 0\nrelease 315 15 0\n");
    EXPECT_EQ(ui().focused_item(), c);
    EXPECT_EQ(ui().last_widget(), p2);
    run("press 15 15 0\n");
    EXPECT_EQ(ui().focused_item(), a);
    EXPECT_EQ(ui().last_widget(), p1);
    EXPECT_TRUE(a->is_focused());
    EXPECT_FALSE(c->is_focused());
}

TEST_F(input, pop_ups_close_on_a_press_outside_and_on_escape)
{
    auto* pop = new pop_up_widget("pop", 50);
    pop->set_size(100, 100);
    pop->set_position(500, 300);
    probe* inner = add_probe(pop, "inner", 51, 5, 5);
    ui().set_pop_up(pop);
    EXPECT_TRUE(pop->is_visible());
    run("press 510 310 0\nrelease 510 310 0\n");
    EXPECT_EQ(ui().pop_up(), pop);
    EXPECT_EQ(ui().focused_item(), inner);
    probe::log.clear();
    run("press 15 15 0\n");
    EXPECT_EQ(ui().pop_up(), nullptr);
    EXPECT_FALSE(pop->is_visible());
    EXPECT_EQ(ui().focused_item(), a);
    EXPECT_EQ(probe::log, (std::vector<std::string>{"event 23 id 50", "A m0 5,5"}));

    ui().set_pop_up(pop);
    run("keydown 27\n");
    EXPECT_EQ(ui().pop_up(), nullptr);
    delete pop;
}

TEST_F(input, right_click_opens_menus_within_three_pixels)
{
    auto item_menu = std::make_shared<contextual_menu>("item menu", 60);
    item_menu->set_size(50, 50);
    a->set_contextual_menu(item_menu);
    auto* background = new contextual_menu("background", 61);
    background->set_size(50, 50);
    ui().set_background_menu(background);

    const struct {
        int press_x;
        int release_x;
        const item* expected;
    } cases[] = {
        {15, 18, item_menu.get()}, // moved 3: opens
        {15, 19, nullptr},         // moved 4: nothing
        {250, 253, background},    // nothing under the pointer: the background menu
        {250, 254, nullptr},
    };
    for (const auto& tc : cases) {
        ui().set_pop_up(nullptr);
        ui().close_menu();
        std::ostringstream script;
        script << "press " << tc.press_x << " 15 2\nrelease " << tc.release_x << " 15 2\n";
        run(script.str());
        EXPECT_EQ(ui().pop_up(), tc.expected) << tc.press_x << " -> " << tc.release_x;
        if (tc.expected) {
            EXPECT_TRUE(ui().menu_open());
            EXPECT_EQ(tc.expected->get_position().x, tc.release_x);
        }
    }
    // The opening event names the item the menu was opened for.
    ui().set_pop_up(nullptr);
    probe::log.clear();
    run("press 15 15 2\nrelease 15 15 2\n");
    EXPECT_EQ(item_menu->caller_id(), 1);
    EXPECT_NE(std::find(probe::log.begin(), probe::log.end(), "event 24 id 60"), probe::log.end());
    ui().set_pop_up(nullptr);
}

TEST_F(input, alt_wheel_zooms_within_limits_and_snaps_to_one)
{
    run("mods 0 1 0\n");
    ui().set_zoom(3.95f);
    run("wheel 400 300 -1\n");
    EXPECT_FLOAT_EQ(ui().zoom(), 3.95f);
    ui().set_zoom(0.95f);
    run("wheel 400 300 -1\n");
    EXPECT_EQ(ui().zoom(), 1.0f);
    EXPECT_FALSE(ui().zooming());
    ui().set_zoom(2.0f);
    run("wheel 400 300 1\n");
    EXPECT_FLOAT_EQ(ui().zoom(), 1.9f);
    EXPECT_TRUE(ui().zooming());
    run("mods 0 0 0\n");

    // The UI point under the pointer stays under it.
    ui().set_zoom(1.0f);
    ui().set_pan(0, 0);
    run("mods 0 1 0\nwheel 100 100 -1\nmods 0 0 0\n");
    EXPECT_FLOAT_EQ(ui().zoom(), 1.1f);
    const point under = ui().to_ui_point({100, 100});
    EXPECT_NEAR(under.x, 100, 1);
    EXPECT_NEAR(under.y, 100, 1);
}

TEST_F(input, alt_view_gesture_zooms_and_pans)
{
    run("mods 0 1 0\npress 400 300 1\ndrag 400 400\n");
    EXPECT_FLOAT_EQ(ui().zoom(), 1.5f);
    run("release 400 400 1\n");
    EXPECT_FALSE(ui().zooming());
    ui().set_zoom(1.0f);
    run("press 400 300 2\ndrag 450 320\nrelease 450 320 2\nmods 0 0 0\n");
    EXPECT_EQ(ui().pan(), (point{50, 20}));
    EXPECT_TRUE(probe::log.empty()); // the gesture reaches no item
}

TEST_F(input, drop_target_follows_an_internal_drag)
{
    a->set_drop_acceptance(true, {77}, {});
    c->set_drop_acceptance(true, {}, {"clip"});
    drag_payload drag;
    drag.source_id = 77;
    drag.source_name = "clip";
    ASSERT_TRUE(ui().start_drag(drag));
    EXPECT_FALSE(ui().start_drag(drag));
    run("drag 15 15\n");
    EXPECT_EQ(ui().drop_target(), a);
    EXPECT_TRUE(a->is_drop_hover());
    run("drag 315 15\n");
    EXPECT_EQ(ui().drop_target(), c);
    EXPECT_FALSE(a->is_drop_hover());
    run("drag 250 250\n");
    EXPECT_EQ(ui().drop_target(), nullptr);
    EXPECT_FALSE(ui().drop_accepted());
    probe::log.clear();
    run("drag 320 20\nrelease 320 20 0\n");
    EXPECT_FALSE(ui().drag_active());
    // Matched by name: the event carries the item's type.
    EXPECT_EQ(probe::log, (std::vector<std::string>{"enter C", "event 10 id 3"}));
}

TEST_F(input, modal_rule_for_global_and_widget_shortcuts)
{
    ui().add_global_shortcut(shortcut("Play", "Global", 32, false, false, false, 10, 2, false));
    ui().add_global_shortcut(shortcut("Play2", "Global", 32, false, false, false, 11, 8, false));
    ui().add_global_shortcut(shortcut("Show/Hide UI", "Global", 9, false, false, false, 16, 2, true));
    ui().add_item_shortcut(200, shortcut("W", "Panel", 87, false, false, false, 12, 2, false));
    ui().set_focus(nullptr);
    ui().set_modal_open(true);
    run("keydown 32\nkeydown 9\nkeydown 87\n");
    EXPECT_EQ(probe::log, (std::vector<std::string>{"event 6 id 16"}));
    ui().set_modal_open(false);
    probe::log.clear();
    run("keydown 32\nkeyup 32\nkeydown 87\n");
    // P2 is the front-most panel: its own shortcut fires.
    EXPECT_EQ(probe::log, (std::vector<std::string>{"event 6 id 10", "event 6 id 11", "event 6 id 12"}));
}

TEST_F(input, key_chain_continues_with_pop_up_owner_and_tab_owner)
{
    auto* pop = new pop_up_widget("pop", 50);
    probe* inner = add_probe(pop, "inner", 51, 0, 0);
    pop->set_owner(b);
    ui().set_pop_up(pop);
    ui().set_focus(inner);
    b->take_keys = true;
    run("keydown 70\n");
    EXPECT_EQ(probe::log, (std::vector<std::string>{"inner key 70/1", "B key 70/1"}));

    auto* tabs = new tab_widget("tabs", 70);
    p1->add_item(tabs);
    auto* page = new widget("page", 71, true, true, false, {0, 0});
    tabs->add_tab(page);
    EXPECT_EQ(page->tab_owner(), tabs);
    ui().set_pop_up(nullptr);
    delete pop;
    EXPECT_EQ(ui().pop_up(), nullptr);
    // A page taken out of its tab widget still reaches the tab widget through tab_owner.
    tabs->remove_child(page, false);
    ui().add_item_shortcut(70, shortcut("T", "Global", 84, false, false, false, 903, 2, false));
    probe* on_page = add_probe(page, "on page", 72, 0, 0);
    ui().set_focus(on_page);
    ui().execute_queued_events();
    probe::log.clear();
    run("keydown 84\n");
    EXPECT_EQ(probe::log, (std::vector<std::string>{"on page key 84/1", "event 6 id 903"}));
    // The page must not keep pointing at a dead tab widget.
    p1->remove_child(tabs, true);
    EXPECT_EQ(page->tab_owner(), nullptr);
    run("keyup 84\n");
    probe::log.clear();
    run("keydown 84\n");
    EXPECT_EQ(probe::log, (std::vector<std::string>{"on page key 84/1"}));
    delete page;
}

TEST_F(input, menu_drop_down_closes_on_a_release_outside_and_keeps_sliders_captured)
{
    auto* bar = new menu("menu", 500);
    bar->set_size(800, 16);
    ui().set_main_menu(bar);
    bar->set_position(0, 0);
    ui().set_open_menu(bar);
    EXPECT_TRUE(ui().menu_open());
    run("press 15 25 0\n"); // focus moves to A, outside the menu: closed
    EXPECT_EQ(ui().focused_item(), a);
    EXPECT_FALSE(ui().menu_open());

    auto* s = new slider("slider", 8, 0.5, 0, 1);
    p1->add_item(s);
    s->set_position(10, 100);
    ui().set_open_menu(bar);
    ui().set_focus(s);
    ui().on_mouse(15, 105, 0, 3); // a drag on a focused slider does not close the menu
    EXPECT_EQ(ui().focused_item(), s);
    EXPECT_TRUE(ui().menu_open());
    ui().set_open_menu(nullptr);
}

} // namespace kesa::test
