// Menus posted through the interface as a window would: the bar's titles
// opening and switching drop-downs, entries choosing, check entries,
// nested menus opening on hover (to the left near the right edge), the
// right-click menu kept on screen above the status bar, and closing by
// Escape, by a press outside and by a choice.
#include "kesa/gl/ui/kglui/menu_entries.h"
#include "tests/kglui/kglui_test_support.h"

namespace kesa::test {

namespace {

class menus : public kglui_fixture {
public:
    menu* bar = nullptr;
    contextual_menu* file = nullptr;
    contextual_menu* edit = nullptr;

    void SetUp() override
    {
        kglui_fixture::SetUp();
        bar = new menu("bar", 500);
        ui().set_main_menu(bar);
        file = new contextual_menu("File", 501);
        file->add_button(menu_button("Open", 11));
        file->add_toggle(menu_toggle("Autosave", 12, false));
        file->add_separator();
        file->add_button(menu_button("Quit", 13));
        edit = new contextual_menu("Edit", 502);
        edit->add_button(menu_button("Undo", 21));
        bar->add_menu(file);
        bar->add_menu(edit);
    }
    void click(int x, int y)
    {
        ui().on_mouse(x, y, 0, 0);
        ui().on_mouse(x, y, 0, 1);
    }
    static point centre_of(const item* it)
    {
        const point a = it->get_absolute_position();
        const point s = it->get_size();
        return {a.x + s.x / 2, a.y + s.y / 2};
    }
    item* entry(contextual_menu* m, int index) const
    {
        return m->inner_panel()->get_children().at(static_cast<std::size_t>(index));
    }
    int count(int event_type, int id) const
    {
        int n = 0;
        for (const event& e : dispatched)
            n += e.event_type == event_type && e.id == id;
        return n;
    }
};

TEST_F(menus, titles_open_switch_and_close_their_drop_downs)
{
    ASSERT_EQ(bar->menu_count(), 2u);
    EXPECT_EQ(bar->title(0)->get_text(), "File");
    const point t0 = centre_of(bar->title(0));
    const point t1 = centre_of(bar->title(1));
    click(t0.x, t0.y);
    EXPECT_TRUE(file->is_visible());
    EXPECT_TRUE(bar->title(0)->checked_);
    EXPECT_EQ(ui().pop_up(), file);
    EXPECT_TRUE(ui().menu_open());
    EXPECT_EQ(ui().open_menu(), bar);
    EXPECT_EQ(count(24, 501), 1) << "the opening event";
    EXPECT_EQ(file->get_position().y, bar->title(0)->get_position().y + 1 + bar->title(0)->get_height());

    ui().on_mouse_move(t1.x, t1.y);
    EXPECT_FALSE(file->is_visible());
    EXPECT_TRUE(edit->is_visible());
    EXPECT_EQ(ui().pop_up(), edit);
    EXPECT_FALSE(bar->title(0)->checked_);
    EXPECT_TRUE(bar->title(1)->checked_);

    click(t1.x, t1.y);
    EXPECT_FALSE(edit->is_visible()) << "a press on the active bar closes it";
    EXPECT_FALSE(ui().menu_open());

    bar->title(1)->set_enabled(false);
    click(t1.x, t1.y);
    EXPECT_FALSE(edit->is_visible()) << "a disabled title does not open";
    EXPECT_FALSE(ui().menu_open());
}

TEST_F(menus, entries_choose_on_release_and_toggles_flip)
{
    const point t0 = centre_of(bar->title(0));
    click(t0.x, t0.y);
    const point open = centre_of(entry(file, 0));
    ui().on_mouse(open.x, open.y, 0, 0);
    EXPECT_EQ(count(0, 11), 0) << "pressing chooses nothing";
    ui().on_mouse(open.x, open.y, 0, 1);
    ASSERT_EQ(count(0, 11), 1);
    for (const event& e : dispatched) {
        if (e.id == 11) {
            EXPECT_EQ(e.type, 28);
            EXPECT_EQ(e.caller_id, invalid_id) << "no caller for a menu-bar drop-down";
        }
    }
    EXPECT_FALSE(file->is_visible()) << "a choice closes the menu";
    EXPECT_FALSE(ui().menu_open());

    click(t0.x, t0.y);
    const point line = centre_of(entry(file, 2));
    click(line.x, line.y);
    EXPECT_TRUE(file->is_visible()) << "a separator leaves the menu open";
    auto* autosave = static_cast<menu_toggle*>(entry(file, 1));
    const point toggle = centre_of(autosave);
    click(toggle.x, toggle.y);
    EXPECT_TRUE(autosave->checked_);
    ASSERT_EQ(count(12, 12), 1);
    for (const event& e : dispatched) {
        if (e.id == 12 && e.event_type == 12) {
            EXPECT_TRUE(e.b_value);
        }
    }

    click(t0.x, t0.y);
    entry(file, 3)->set_enabled(false);
    const point quit = centre_of(entry(file, 3));
    click(quit.x, quit.y);
    EXPECT_EQ(count(0, 13), 0) << "a disabled entry raises nothing";
    EXPECT_TRUE(file->is_visible());

    click(700, 400);
    EXPECT_FALSE(file->is_visible()) << "a press outside closes";
    click(t0.x, t0.y);
    ui().on_key(27, 1);
    EXPECT_FALSE(file->is_visible()) << "Escape closes";
    EXPECT_EQ(ui().pop_up(), nullptr);
}

TEST_F(menus, entries_share_the_widest_width)
{
    contextual_menu m("m", 1);
    menu_button narrow("a", 1);
    narrow.set_size(50, 16);
    menu_button wide("b", 2);
    wide.set_size(200, 20);
    m.add_button(narrow);
    m.add_button(wide);
    m.add_button(narrow);
    for (item* c : m.inner_panel()->get_children())
        EXPECT_EQ(c->get_width(), 200);
    EXPECT_EQ(m.inner_panel()->get_children().at(0)->get_height(), 16) << "heights stay";
    EXPECT_EQ(m.entry_width(), 200);
}

TEST_F(menus, nested_menus_open_on_hover_and_flip_left_at_the_edge)
{
    auto* root = new contextual_menu("root", 600);
    auto* host = add_panel(2, 100, 100, 100, 40);
    host->set_contextual_menu(std::shared_ptr<contextual_menu>(root));
    root->add_button(menu_button("First", 31));
    auto* sub = new contextual_menu("More", 601);
    sub->add_button(menu_button("Deep", 32));
    auto* deeper = new contextual_menu("Deeper", 602);
    deeper->add_button(menu_button("Deepest", 33));
    sub->insert_item(deeper);
    root->insert_item(sub);
    ASSERT_EQ(root->sub_menu_count(), 1u);

    // Right click on the panel opens the menu at the pointer.
    ui().on_mouse(150, 120, 2, 0);
    ui().on_mouse(150, 120, 2, 1);
    ASSERT_EQ(ui().pop_up(), root);
    EXPECT_EQ(root->get_position(), (point{150, 120}));
    EXPECT_EQ(root->caller_id(), 2);

    const point more = centre_of(entry(root, 1));
    ui().on_mouse_move(more.x, more.y);
    EXPECT_TRUE(sub->is_visible());
    EXPECT_FALSE(root->opened_left());
    EXPECT_EQ(count(24, 601), 1);
    const point first = centre_of(entry(root, 0));
    ui().on_mouse_move(first.x, first.y);
    EXPECT_FALSE(sub->is_visible()) << "a sibling entry closes it";

    ui().on_mouse_move(more.x, more.y);
    const point deep = centre_of(entry(sub, 0));
    ui().on_mouse(deep.x, deep.y, 0, 0);
    ui().on_mouse(deep.x, deep.y, 0, 1);
    ASSERT_EQ(count(0, 32), 1);
    for (const event& e : dispatched) {
        if (e.id == 32) {
            EXPECT_EQ(e.caller_id, 2) << "nested entries report the same caller";
        }
    }
    EXPECT_FALSE(root->is_visible());

    // Near the right edge: shifted left onto the screen, nested menus open left all along the chain.
    host->set_position(800 - 100, 100);
    ui().on_mouse(790, 120, 2, 0);
    ui().on_mouse(790, 120, 2, 1);
    ASSERT_EQ(ui().pop_up(), root);
    EXPECT_EQ(root->get_position().x + root->get_width(), 800);
    const point more2 = centre_of(entry(root, 1));
    ui().on_mouse_move(more2.x, more2.y);
    ASSERT_TRUE(sub->is_visible());
    EXPECT_TRUE(root->opened_left());
    EXPECT_LT(sub->get_absolute_position().x, root->get_absolute_position().x);
    const point deeper_entry = centre_of(entry(sub, 1));
    ui().on_mouse_move(deeper_entry.x, deeper_entry.y);
    ASSERT_TRUE(deeper->is_visible());
    EXPECT_TRUE(sub->opened_left());
    EXPECT_LT(deeper->get_absolute_position().x, sub->get_absolute_position().x);
    ui().set_pop_up(nullptr);
}

TEST_F(menus, right_click_menu_stays_above_the_status_bar)
{
    auto* status = new status_bar("status", 700);
    status->set_height(20);
    ui().set_status_bar(status);
    auto* root = new contextual_menu("root", 600);
    root->add_button(menu_button("One", 41));
    root->add_button(menu_button("Two", 42));
    auto* host = add_panel(2, 0, 400, 300, 200);
    host->set_contextual_menu(std::shared_ptr<contextual_menu>(root));
    ui().on_mouse(100, 575, 2, 0);
    ui().on_mouse(100, 575, 2, 1);
    ASSERT_EQ(ui().pop_up(), root);
    EXPECT_EQ(root->get_position().y + root->get_height(), 600 - status->get_height());
    ui().set_pop_up(nullptr);
}

TEST_F(menus, shortcut_texts_order_ctrl_shift_alt)
{
    ui().add_global_shortcut(shortcut("all", "x", 'K', true, true, true, 88, 2, false));
    EXPECT_EQ(menu_button("All", 88).shortcut_text(), "Ctrl+Shift+Alt+K");
    EXPECT_EQ(menu_toggle("All", 88, false).shortcut_text(), "Ctrl+Shift+Alt+K");
}

} // namespace
TEST_F(menus, the_bar_reaches_its_drop_downs_in_searches_names_and_zoom)
{
    item* quit = entry(file, 3);
    item* undo = entry(edit, 0);
    // The children: the two titles, then the drop-downs (which are not laid out in the bar).
    const std::vector<item*> children = bar->get_children();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0], bar->title(0));
    EXPECT_EQ(children[1], bar->title(1));
    EXPECT_EQ(children[2], file);
    EXPECT_EQ(children[3], edit);
    EXPECT_EQ(bar->child_count(), 2u);
    // Searches: the bar, its children, then the drop-downs and what they hold.
    EXPECT_EQ(bar->find_by_id(500, 0), bar);
    EXPECT_EQ(bar->find_by_id(502, 0), edit);
    EXPECT_EQ(bar->find_by_id(13, 28), quit);
    EXPECT_EQ(bar->find_by_id(21, 0), undo);
    EXPECT_EQ(bar->find_by_id(99, 0), nullptr);
    const std::vector<item*> both = bar->find_all_by_id(13, 0);
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0], quit);

    // String ids: the bar, its titles, every drop-down and its entries, overwritten.
    quit->set_string_id_direct("old");
    bar->set_string_id("main", true, false);
    EXPECT_EQ(bar->get_string_id(), "main");
    EXPECT_EQ(bar->title(1)->get_string_id(), "main");
    EXPECT_EQ(edit->get_string_id(), "main");
    EXPECT_EQ(quit->get_string_id(), "main");
    EXPECT_EQ(bar->find_by_id_and_name(21, "main", 0), undo);
    EXPECT_EQ(bar->find_by_id_and_name(21, "other", 0), nullptr);

    // The zoomable flag follows the bar into titles, drop-downs and entries.
    bar->set_zoomable(true, true);
    EXPECT_TRUE(bar->title(0)->is_zoomable());
    EXPECT_TRUE(file->is_zoomable());
    EXPECT_TRUE(quit->is_zoomable());
    bar->set_zoomable(false, true);
    EXPECT_FALSE(bar->title(0)->is_zoomable());
    EXPECT_FALSE(edit->is_zoomable());
    EXPECT_FALSE(undo->is_zoomable());
}

} // namespace kesa::test
