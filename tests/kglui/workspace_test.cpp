// Workspace layouts, the UI state block, the interface description and
// docking to display areas, all headless.
#include <algorithm>
#include <sstream>

#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/ui_state.h"
#include "kesa/gl/ui/kglui/workspace.h"
#include "kglui_test_support.h"

namespace kesa::test {
namespace {

constexpr int panel_ids[] = {10100221, 10113001, 20000037, 20030121, 20000040, 20001800, 70753101,
                             10147000, 120215500, 10114000, 120210000, 120200000, 10100275, 13,
                             10003078, 15,         10003002, 10141002, 10003400, 120215001, 120237000,
                             70001,    8,          20000050, 20003000};

class workspace : public kglui_fixture {
public:
    void add_app_panels()
    {
        for (int id : panel_ids)
            add_panel(id, 5, 5, 100, 80, true);
    }
    container* panel(int id) { return ui().get_widget(id, 0); }
    // Ids of the shown panels, back to front.
    std::vector<int> shown_order()
    {
        std::vector<int> ids;
        for (container* c : ui().widgets())
            if (c->is_visible())
                ids.push_back(c->get_id());
        return ids;
    }
};

TEST_F(workspace, built_in_slot_one_places_the_application_panels)
{
    add_app_panels();
    ASSERT_TRUE(ui().apply_workspace(1));
    EXPECT_EQ(panel(15)->get_position(), (point{1319, 23}));
    EXPECT_EQ(panel(70753101)->get_position(), (point{0, 50}));
    EXPECT_EQ(panel(10003078)->get_position(), (point{308, 173}));
    EXPECT_EQ(panel(15)->get_placement(), 0);
    EXPECT_EQ(shown_order(), (std::vector<int>{15, 20000050, 20003000}));
    // Slot 3 stacks its shown panels in its own order.
    ASSERT_TRUE(ui().apply_workspace(3));
    EXPECT_EQ(shown_order(), (std::vector<int>{15, 70001, 10003078, 10147000, 8}));
    EXPECT_EQ(panel(10147000)->get_position(), (point{794, 611}));
}

TEST_F(workspace, default_texts_and_reset)
{
    const auto& d = default_workspaces();
    EXPECT_EQ(d[0], "<kglui_workspace> </kglui_workspace>");
    EXPECT_EQ(d[1].rfind("<kglui_workspace> <widget_pos> 10100221 50 50 </widget_pos> <widget_visibility> 10100221 0 "
                         "</widget_visibility>  <widget_mini> 10100221 0  </widget_mini> ",
                         0),
              0u);
    EXPECT_NE(d[4].find("<widget_pos> 70001 1745 409 </widget_pos> <widget_visibility> 70001 1 </widget_visibility>"),
              std::string::npos);
    ui().workspaces()[2] = "something";
    ui().reset_workspaces();
    EXPECT_EQ(ui().workspaces(), d);
    add_app_panels();
    const auto before = ui().widgets();
    EXPECT_TRUE(ui().apply_workspace(0)); // the empty workspace changes nothing
    EXPECT_EQ(ui().widgets(), before);
}

TEST_F(workspace, store_then_apply_leaves_every_panel_where_it_was)
{
    auto* a = add_panel(1, 10, 20, 200, 100, true);
    auto* b = add_panel(2, 300, 40, 150, 90, true);
    auto* hidden = add_panel(3, 7, 8, 100, 100, true);
    add_panel(invalid_id, 1, 1, 50, 50, true);
    hidden->hide();
    b->set_maximized(true);
    ASSERT_TRUE(ui().store_workspace(2));
    const std::string text = ui().workspaces()[2];
    EXPECT_EQ(text.find(std::to_string(invalid_id)), std::string::npos);
    EXPECT_NE(text.find("<widget_pos> 1 10 20 </widget_pos> <widget_size> 1 200 100 </widget_size> "
                        "<widget_visibility> 1 1 </widget_visibility>  <widget_mini> 1 0  </widget_mini>  "
                        "<widget_maxi> 1 0  </widget_maxi> "),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 19), "</kglui_workspace> ");
    const auto order = ui().widgets();
    ASSERT_TRUE(ui().apply_workspace(2));
    EXPECT_EQ(a->get_position(), (point{10, 20}));
    EXPECT_EQ(b->get_position(), (point{300, 40}));
    EXPECT_EQ(a->get_size(), (point{200, 100}));
    EXPECT_FALSE(hidden->is_visible());
    EXPECT_TRUE(b->is_maximized());
    // Showing raises: the stacking settles after one apply, then stays.
    ui().store_workspace(3);
    ui().apply_workspace(3);
    const std::string settled = ui().workspaces()[3];
    ui().store_workspace(3);
    EXPECT_EQ(ui().workspaces()[3], settled);
    EXPECT_FALSE(ui().store_workspace(-1));
    EXPECT_FALSE(ui().store_workspace(5));
    EXPECT_FALSE(ui().apply_workspace(5));
    EXPECT_FALSE(ui().apply_workspace(-1));
    EXPECT_EQ(ui().workspaces()[2], text);
}

TEST_F(workspace, entries_of_each_kind)
{
    auto* fixed = add_panel(1, 0, 0, 100, 100, true);
    auto* auto_sized = new widget("auto", 2, true, true, false, {0, 0});
    ui().add_widget(auto_sized);
    auto* auto_max = new widget("auto max", 3, true, true, false, {0, 0});
    auto_max->set_maximize_button(true);
    ui().add_widget(auto_max);
    auto* foldable = add_panel(4, 0, 0, 100, 100, true);
    foldable->add_item(new label("fold me", 41));
    foldable->set_fold_items(true, foldable->get_children());
    const point auto_size_before = auto_sized->get_size();
    ui().workspaces()[4] = "<kglui_workspace> <widget_size> 1 150 120 </widget_size> "
                           "<widget_size> 2 333 222 </widget_size> <widget_size> 3 333 222 </widget_size> "
                           "<widget_fold> 1 1 </widget_fold> <widget_fold> 4 1 </widget_fold> "
                           "<widget_mini> 1 1 </widget_mini> <widget_maxi> 4 1 </widget_maxi> "
                           "<widget_size> 999 1 1 </widget_size> <widget_pos> 1 nan 5 </widget_pos> "
                           "</kglui_workspace>";
    dispatched.clear();
    ASSERT_TRUE(ui().apply_workspace(4));
    EXPECT_EQ(fixed->get_size().x, 150);
    EXPECT_EQ(auto_sized->get_size(), auto_size_before);
    EXPECT_EQ(auto_max->get_size().x, 333);
    EXPECT_TRUE(auto_max->get_auto_size());
    EXPECT_TRUE(foldable->is_folded());
    EXPECT_FALSE(fixed->is_folded());
    EXPECT_TRUE(fixed->is_minimized());
    EXPECT_TRUE(foldable->is_maximized());
    EXPECT_EQ(fixed->get_position(), (point{0, 0}));
    // One size event per applied size.
    EXPECT_EQ(std::count_if(dispatched.begin(), dispatched.end(), [](const event& e) { return e.event_type == 9; }), 2);
    // A second fold entry with the same state changes nothing.
    ui().workspaces()[4] = "<kglui_workspace> <widget_fold> 4 1 </widget_fold> <widget_mini> 1 0 </widget_mini> "
                           "</kglui_workspace>";
    ASSERT_TRUE(ui().apply_workspace(4));
    EXPECT_TRUE(foldable->is_folded());
    EXPECT_FALSE(fixed->is_minimized());
    // A text cut short applies what it read and gives false.
    ui().workspaces()[4] = "<kglui_workspace> <widget_mini> 1 1 </widget_mini> <widget_pos> 1 x";
    EXPECT_FALSE(ui().apply_workspace(4));
    EXPECT_TRUE(fixed->is_minimized());
}

TEST_F(workspace, a_position_entry_takes_a_page_out_of_its_tab_widget)
{
    auto* host = add_panel(1, 0, 0, 300, 300, true);
    auto* tabs = new tab_widget("tabs", 2);
    host->add_item(tabs);
    auto* page = new widget("page", 500, true, true, false, {0, 0});
    tabs->add_tab(page);
    ui().workspaces()[1] = "<kglui_workspace> <widget_pos> 500 10 20 </widget_pos> </kglui_workspace>";
    ASSERT_TRUE(ui().apply_workspace(1));
    EXPECT_EQ(page->get_parent(), nullptr);
    // A floating page keeps its tab and its holder.
    EXPECT_EQ(page->tab_owner(), tabs);
    EXPECT_TRUE(tabs->is_page_floating(0));
    EXPECT_EQ(ui().last_widget(), page);
    EXPECT_EQ(page->get_position(), (point{10, 20}));
    EXPECT_EQ(page->get_placement(), 0);
    EXPECT_TRUE(page->is_title_bar_visible());
    // Docking it again puts it back.
    EXPECT_TRUE(tabs->toggle_page_docking(500));
    EXPECT_EQ(page->get_parent(), tabs);
}

TEST_F(workspace, two_panels_with_one_id_front_most_wins)
{
    auto* back = add_panel(9, 0, 0, 50, 50);
    auto* front = add_panel(9, 0, 0, 50, 50);
    ui().workspaces()[1] = "<kglui_workspace> <widget_pos> 9 70 80 </widget_pos> </kglui_workspace>";
    ui().apply_workspace(1);
    EXPECT_EQ(front->get_position(), (point{70, 80}));
    EXPECT_EQ(back->get_position(), (point{0, 0}));
}

// ---- the UI state block ----

class ui_state : public workspace {
public:
    void SetUp() override
    {
        workspace::SetUp();
        file_dialog::bookmarks().clear();
    }
    void TearDown() override
    {
        file_dialog::bookmarks().clear();
        workspace::TearDown();
    }
    static std::string written()
    {
        std::ostringstream os;
        write_ui_state(os, ui());
        return os.str();
    }
};

TEST_F(ui_state, block_round_trips_byte_exact)
{
    ui().set_zoom(2.0f);
    ui().set_pan(5, -6);
    ui().set_ui_scale(1.5f);
    ui().set_snap_distance(7);
    ui().set_widget_opacity(0.5);
    ui().set_raw_global_brightness(0.5);
    ui().set_color_brightness(0.8f);
    file_dialog::bookmarks() = {{"Media", "/srv/media", 0}, {"</name>", "a\n\nb & <c>", 0}, {"", "", 0}};
    ui().reset_workspaces();
    ui().workspaces()[0] = "<kglui_workspace> </kglui_workspace> </kglui_wp>\nodd & line";
    const std::string first = written();
    EXPECT_EQ(first.rfind("<kglui_save_v2>\n<zui_zoom> 2 </zui_zoom> <zui_pan> 5 -6 </zui_pan> "
                          "<system_zoom> 1.5 </system_zoom> <snap_dist> 7 </snap_dist> "
                          "<widget_opacity_v2> 0.5 </widget_opacity_v2> <global_brightness_v2> 1 "
                          "</global_brightness_v2> <color_brightness_v2> 0.8 </color_brightness_v2> \n"
                          "<file_dialog_bookmarks>\n<bookmark_item>\n<name>\nMedia\n</name>\n<path>\n/srv/media\n"
                          "</path>\n</bookmark_item>\n",
                          0),
              0u);
    EXPECT_NE(first.find("</file_dialog_bookmarks>\n \n<kglui_wp>\n"), std::string::npos);
    const auto saved_slots = ui().workspaces();
    const auto saved_marks = file_dialog::bookmarks();

    kglui_interface::destroy_instance();
    file_dialog::bookmarks().clear();
    ui().resize(800, 600);
    std::istringstream is(first);
    read_ui_state(is, ui());
    EXPECT_EQ(ui().zoom(), 2.0f);
    EXPECT_EQ(ui().pan(), (point{5, -6}));
    EXPECT_EQ(ui().ui_scale(), 1.5f);
    EXPECT_EQ(ui().snap_distance(), 7);
    EXPECT_EQ(ui().widget_opacity(), 0.5);
    EXPECT_EQ(ui().raw_global_brightness(), 1.0);
    EXPECT_FLOAT_EQ(ui().color_brightness(), 0.8f);
    EXPECT_EQ(ui().workspaces(), saved_slots);
    ASSERT_EQ(file_dialog::bookmarks().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(file_dialog::bookmarks()[i].name, saved_marks[i].name);
        EXPECT_EQ(file_dialog::bookmarks()[i].path, saved_marks[i].path);
    }
    EXPECT_EQ(written(), first);
}

TEST_F(ui_state, odd_and_older_blocks)
{
    auto* shown = add_panel(31, 0, 0, 50, 50);
    auto* gone = add_panel(32, 0, 0, 50, 50);
    auto* child = add_probe(shown, "leaf", 33, 0, 0);
    file_dialog::bookmarks() = {{"x", "/x", 0}};
    std::string text = "<kglui_save_v2>\n<zui_zoom> 5 </zui_zoom> <system_zoom> inf </system_zoom> "
                       "<snap_dist> nan </snap_dist> <widget_opacity_v2> 7 </widget_opacity_v2> "
                       "<color_brightness_v2> nan </color_brightness_v2> \n<file_dialog_bookmarks>\n"
                       "</file_dialog_bookmarks>\n ";
    for (int i = 0; i < 7; ++i)
        text += "\n<kglui_wp>\n<kglui_workspace> <widget_pos> 31 " + std::to_string(i) + " 1 </widget_pos> "
                "</kglui_workspace>\n</kglui_wp>\n";
    text += "\n<kglui_wp>\n\n</kglui_wp>\n</kglui_save_v2>\n";
    std::istringstream is(text);
    read_ui_state(is, ui());
    EXPECT_EQ(ui().zoom(), 1.0f);
    EXPECT_EQ(ui().ui_scale(), 1.0f);
    EXPECT_EQ(ui().snap_distance(), 10);
    EXPECT_EQ(ui().widget_opacity(), 1.0);
    EXPECT_FLOAT_EQ(ui().color_brightness(), 1.0f);
    EXPECT_TRUE(file_dialog::bookmarks().empty());
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(ui().workspaces()[static_cast<std::size_t>(i)].find("31 " + std::to_string(i) + " 1"),
                  std::string::npos);
    EXPECT_EQ(shown->get_position(), (point{0, 1})); // slot 0 applied

    const std::string older = "<kglui> <zui_zoom> 2 </zui_zoom> <zui_pan> 3 4 </zui_pan> "
                              "<text_color> 0.5 0.25 nan </text_color> <widget_opacity> 0.75 </widget_opacity> "
                              "<widget_pos> 33 60 70 </widget_pos> <widget_visibility> 32 0 </widget_visibility> "
                              "<widget_visibility> 33 0 </widget_visibility> <widget_visibility> 404 0 "
                              "</widget_visibility> </kglui> tail";
    std::istringstream os_(older);
    read_ui_state(os_, ui());
    EXPECT_EQ(os_.tellg(), 0);
    EXPECT_EQ(ui().zoom(), 2.0f);
    EXPECT_EQ(ui().pan(), (point{3, 4}));
    EXPECT_EQ(ui().text_color()[1], 0.25);
    EXPECT_EQ(ui().widget_opacity(), 0.75);
    EXPECT_EQ(child->get_position(), (point{60, 70}));
    EXPECT_FALSE(gone->is_visible());
    EXPECT_TRUE(child->is_visible()); // not a container

    std::istringstream other("<something> </something>");
    read_ui_state(other, ui());
    EXPECT_EQ(ui().zoom(), 2.0f);
}

TEST_F(ui_state, interface_description)
{
    std::ostringstream empty;
    ui().write_interface_xml(empty, {});
    EXPECT_EQ(empty.str(), "<kglui_interface>\n<container_ids> </container_ids>\n<global_key>\n</global_key>\n>"
                           "<widget_opacity_v2> 1 </widget_opacity_v2> </kglui_interface>\n");

    auto* a = add_panel(61, 0, 0, 50, 50);
    a->add_item(new label("inside", 62));
    add_panel(63, 0, 0, 50, 50);
    ui().add_global_shortcut(shortcut("Toggle", "Global", 70, true, false, true, 19, 2, false));
    std::ostringstream all;
    ui().write_interface_xml(all, {});
    const std::string text = all.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '<') > 0, true);
    EXPECT_NE(text.find("<global_key>\n<gk_ski> <ski>\n</key> 70</ski_kms> <kms>\n</cd> 1</ad> 0</sd> 1\n</kms>\n"
                        "</ei> 19</aks> 2\n</ski>\n</gk_ski>\n</global_key>\n>"),
              std::string::npos);
    // Each container element reads back into a fresh widget to the same bytes.
    const auto start = text.find("<container_base> ") + 17;
    const auto end = text.find(" </container_base>\n", start);
    const std::string element = text.substr(start, end - start);
    widget fresh("", 0, true, false, false, {0, 0});
    std::istringstream is(element);
    fresh.read_xml(is);
    std::ostringstream again;
    fresh.write_xml(again);
    EXPECT_EQ(again.str(), element);
    EXPECT_EQ(fresh.child_count(), 1u);

    std::ostringstream by_id;
    ui().write_interface_xml(by_id, {62, 404});
    EXPECT_NE(by_id.str().find("<container_ids> <id> 62 </id> <id> 404 </id> </container_ids>\n"
                               "<item_base> 62 <label>\n"),
              std::string::npos);
    EXPECT_EQ(by_id.str().find("<item_base> 404"), std::string::npos);
    EXPECT_EQ(by_id.str().find("<container_base>"), std::string::npos);
}

// ---- docking ----

class docking : public workspace {
public:
    void SetUp() override
    {
        workspace::SetUp();
        ui().add_display_area({0, 0, 400, 600});
        ui().add_display_area({0, 0, 800, 600});
        ui().add_display_area({400, 0, 400, 600});
    }
    void press(int key)
    {
        system::set_modifier_keys(true, true, true);
        ui().on_key(key, 1);
        ui().on_key(key, 3);
        system::set_modifier_keys(false, false, false);
    }
    std::vector<event> size_events()
    {
        std::vector<event> out;
        for (const event& e : dispatched)
            if (e.event_type == 9)
                out.push_back(e);
        return out;
    }
};

TEST_F(docking, keys_dock_and_undock_to_the_display_areas)
{
    auto* w = add_panel(80, 300, 250, 200, 100, true);
    w->set_maximize_button(true);
    press(38); // Up: the largest area
    EXPECT_EQ(w->get_position(), (point{0, 0}));
    EXPECT_EQ(w->get_size(), (point{800, 600}));
    EXPECT_TRUE(w->is_maximized());
    ASSERT_EQ(size_events().size(), 1u);
    EXPECT_EQ(size_events()[0].id, 80);
    EXPECT_EQ(size_events()[0].a_data, 800);
    EXPECT_EQ(size_events()[0].b_data, 600);
    ASSERT_TRUE(ui().undock_widget(w, 0));
    EXPECT_EQ(w->get_position(), (point{300, 250}));
    EXPECT_EQ(w->get_size(), (point{200, 100}));
    EXPECT_FALSE(w->is_maximized());
    EXPECT_EQ(size_events().back().a_data, 200);
    // Undocking again gives the same geometry again.
    ASSERT_TRUE(ui().undock_widget(w, 0));
    EXPECT_EQ(w->get_size(), (point{200, 100}));

    // Centre nearest the whole window: Left docks to the left half, Right to the right.
    press(37);
    EXPECT_EQ(w->get_position(), (point{0, 0}));
    EXPECT_EQ(w->get_size(), (point{400, 600}));
    ui().undock_widget(w, 0);
    press(39);
    EXPECT_EQ(w->get_position(), (point{400, 0}));
    ui().undock_widget(w, 0);

    // Centre nearest the left half: nothing before the first area.
    w->set_position(10, 250);
    dispatched.clear();
    press(37);
    EXPECT_FALSE(w->is_maximized());
    EXPECT_TRUE(size_events().empty());
}

TEST_F(docking, widgets_without_a_maximise_button_stay)
{
    auto* w = add_panel(81, 300, 250, 200, 100, true);
    press(38);
    EXPECT_EQ(w->get_size(), (point{200, 100}));
    EXPECT_FALSE(ui().undock_widget(w, 0));
    EXPECT_TRUE(size_events().empty());
    EXPECT_FALSE(ui().dock_widget(nullptr, 0));

    // Never docked, no saved position: it keeps its place and still reports its size.
    w->set_maximize_button(true);
    ASSERT_TRUE(ui().undock_widget(w, 0));
    EXPECT_EQ(w->get_position(), (point{300, 250}));
    EXPECT_EQ(size_events().size(), 1u);
    ui().clear_display_areas();
    EXPECT_FALSE(ui().dock_widget(w, 0));
}

TEST_F(docking, docking_saves_the_inner_containers)
{
    auto* w = add_panel(82, 300, 250, 200, 100, true);
    w->set_maximize_button(true);
    auto* inner = new widget("inner", 83, true, false, false, {0, 0});
    inner->set_size(60, 40);
    w->add_item(inner);
    ASSERT_TRUE(ui().dock_widget(w, 0));
    inner->set_size(90, 90);
    ASSERT_TRUE(ui().undock_widget(w, 0));
    EXPECT_EQ(inner->get_size(), (point{60, 40}));
}

// ---- shared operations ----

TEST_F(workspace, shared_operations)
{
    auto* w = add_panel(90, 0, 0, 300, 300);
    auto* a = add_probe(w, "a", 91, 0, 0);
    add_probe(w, "b", 92, 0, 0)->set_visible(false);
    add_probe(w, "c", 93, 0, 0);
    EXPECT_EQ(w->count_visible_before(0), 0);
    EXPECT_EQ(w->count_visible_before(-3), 0);
    EXPECT_EQ(w->count_visible_before(2), 1);
    EXPECT_EQ(w->count_visible_before(3), 2);
    EXPECT_EQ(w->count_visible_before(10), 2);

    auto* inner = new widget("inner", 94, true, false, false, {0, 0});
    auto* rows = new list("rows", 95);
    auto* row = new list_item("row", 96);
    container::insert_list_item(rows, row, 0, 0);
    inner->add_item(rows);
    w->add_item(inner);
    row->set_forward_mouse(false); // rows forward from construction
    w->set_children_forward_mouse(true, true);
    EXPECT_TRUE(a->forwards_mouse());
    EXPECT_TRUE(rows->forwards_mouse());
    EXPECT_FALSE(row->forwards_mouse());
    EXPECT_FALSE(w->forwards_mouse());

    ui().set_ui_alpha(1.5f);
    EXPECT_EQ(ui().widget_opacity(), 1.0);
    ui().set_ui_alpha(-0.2f);
    EXPECT_EQ(ui().widget_opacity(), 0.0);

    auto* other = add_panel(97, 0, 0, 50, 50);
    ASSERT_EQ(ui().last_widget(), other);
    set_ui_clock([] { return std::int64_t{1234}; });
    inner->set_visible_in_place(false);
    EXPECT_FALSE(inner->is_visible());
    EXPECT_EQ(inner->get_fade(), 0.0f);
    EXPECT_EQ(inner->get_visibility_time(), 1234);
    set_ui_clock([] { return std::int64_t{5678}; });
    inner->set_fade(0.5f);
    inner->set_visible_in_place(false);
    EXPECT_EQ(inner->get_visibility_time(), 1234);
    EXPECT_EQ(inner->get_fade(), 0.0f);
    w->hide();
    w->minimize();
    w->set_visible_in_place(true);
    EXPECT_TRUE(w->is_visible());
    EXPECT_EQ(ui().last_widget(), other); // not raised
    EXPECT_TRUE(w->is_minimized());       // not restored
    set_ui_clock(nullptr);

    a->set_text_color({1, 0, 0, 1});
    ui().advance_frame();
    EXPECT_FALSE(a->was_drawn_this_frame());
}

} // namespace
} // namespace kesa::test
