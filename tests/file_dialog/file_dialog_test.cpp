// The toolkit's file browser on a real temporary tree: results of every
// mode, navigation, filters and sorting, type-ahead, places and bookmarks,
// polling, the folder tree, file operations with their questions, and the
// opener and desktop seam.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../kglui/kglui_test_support.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/file_dialog_disk.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/gl/ui/kglui/ui_state.h"
#include "kesa/system/desktop.h"
#include "kesa/system/file_structure.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string contents_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

mouse_event mouse(int state)
{
    mouse_event e;
    e.state = state;
    return e;
}

class file_dialog_test : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        static int count = 0;
        root = make_temp_subdir("fd" + std::to_string(count++));
        ::mkdir((root + "/sub").c_str(), 0777);
        ::mkdir((root + "/sub2").c_str(), 0777);
        write_file(root + "/a.txt", "alpha");
        write_file(root + "/b.zip", "zip!");
        write_file(root + "/sub/c.txt", "gamma");
        saved_drives = file_dialog::drive_source();
        file_dialog::drive_source() = [this] { return drives; };
        file_dialog::sort_order() = 0;
        file_dialog::bookmarks().clear();
    }
    void TearDown() override
    {
        file_dialog::drive_source() = saved_drives;
        file_dialog::sort_order() = 0;
        file_dialog::bookmarks().clear();
        kglui_fixture::TearDown();
    }

    file_dialog* open(int mode, std::vector<file_filter> filters = {}, const std::string& folder = {})
    {
        event a;
        a.event_type = 0;
        a.id = 77;
        a.b_value = true;
        auto* d = new file_dialog("Files", invalid_id, true, {"Open", 1, a, 13}, {"Cancel", 0, event(), 27},
                                  {"Import folders", 1, a, -1}, std::move(filters), mode,
                                  folder.empty() ? root : folder);
        ui().show_message_box(d);
        return d;
    }
    /// Table rows' names in order.
    static std::vector<std::string> names(const file_dialog& d)
    {
        std::vector<std::string> out;
        for (int i = 0; i < d.row_count(); ++i)
            out.push_back(d.row_text(i));
        return out;
    }
    static int row_of(const file_dialog& d, const std::string& name)
    {
        const auto n = names(d);
        for (std::size_t i = 0; i < n.size(); ++i)
            if (n[i] == name)
                return static_cast<int>(i);
        return -1;
    }
    static void select(file_dialog& d, const std::vector<std::string>& wanted)
    {
        std::vector<int> rows;
        for (const auto& w : wanted)
            rows.push_back(row_of(d, w));
        d.select_rows(rows);
    }
    /// The newest open question box other than `d`, or null.
    message_box* question(const file_dialog* d = nullptr)
    {
        const auto& boxes = ui().message_boxes();
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
            if ((*it)->is_open() && *it != d)
                return *it;
        return nullptr;
    }
    /// Answers the newest question with the button at `index`.
    void answer(int index, const file_dialog* d = nullptr)
    {
        message_box* box = question(d);
        ASSERT_NE(box, nullptr);
        switch (index) {
        case 0: box->on_button_0(event()); break;
        case 1: box->on_button_1(event()); break;
        default: box->on_button_2(event()); break;
        }
        ui().execute_queued_events();
    }
    /// The text of the last event the caller received with the template's id.
    std::string received(bool confirm = true)
    {
        ui().execute_queued_events();
        for (auto it = dispatched.rbegin(); it != dispatched.rend(); ++it)
            if (it->id == 77 && it->b_value == confirm)
                return it->s_value;
        return "<none>";
    }

    std::string root;
    std::vector<std::string> drives{"/"};
    std::function<std::vector<std::string>()> saved_drives;
};

} // namespace

TEST(file_dialog_paths, normalising_parents_names_and_patterns)
{
    const std::pair<const char*, const char*> normal[] = {
        {"/", "/"}, {"/home/", "/home"}, {"/a//b///c/", "/a/b/c"}, {"//server/share//x/", "//server/share/x"},
        {"/x/abc:d", "/x/abc:d"}, {"a", "a"}, {"", ""}};
    for (const auto& [in, out] : normal)
        EXPECT_EQ(normalize_dialog_path(in), out) << in;

    std::string parent = "untouched";
    EXPECT_FALSE(get_parent_path("/", parent));
    EXPECT_FALSE(get_parent_path("name", parent));
    EXPECT_FALSE(get_parent_path("\\\\server", parent));
    EXPECT_EQ(parent, "untouched");
    EXPECT_TRUE(get_parent_path("/home", parent));
    EXPECT_EQ(parent, "/");
    EXPECT_TRUE(get_parent_path("/home/user//", parent));
    EXPECT_EQ(parent, "/home");

    std::set<std::string> taken{"New", "New (2)"};
    EXPECT_EQ(make_unique_name("New", [&](const std::string& s) { return taken.count(s) > 0; }), "New (3)");
    EXPECT_EQ(make_unique_name("Free", [&](const std::string& s) { return taken.count(s) > 0; }), "Free");
    EXPECT_EQ(join_strings({"a", "b", "c"}, '|'), "a|b|c");
    EXPECT_EQ(join_strings({}, '|'), "");

    EXPECT_TRUE(file_pattern_matches("*.zip", "A.ZIP"));
    EXPECT_TRUE(file_pattern_matches("*.*", "anything"));
    EXPECT_FALSE(file_pattern_matches("*.zip", "a.zip.txt"));
    EXPECT_EQ(split_name("a.b.txt"), (std::pair<std::string, std::string>{"a.b", ".txt"}));

    for (const char* bad : {"", ".", "..", "a/b", "..\\x", "/"})
        EXPECT_FALSE(is_plain_name(bad)) << bad;
    EXPECT_TRUE(is_plain_name("report 1.txt"));
}

TEST_F(file_dialog_test, every_mode_returns_its_result)
{
    {
        file_dialog* d = open(file_dialog::open_file);
        EXPECT_EQ(names(*d), (std::vector<std::string>{"sub", "sub2", "a.txt", "b.zip"}));
        select(*d, {"a.txt"});
        EXPECT_EQ(d->file_name_box()->get_text(), "a.txt");
        d->on_button_0(event());
        EXPECT_EQ(received(), root + "/a.txt");
        EXPECT_FALSE(d->is_open());
    }
    {
        file_dialog* d = open(file_dialog::open_files);
        select(*d, {"a.txt", "b.zip"});
        EXPECT_EQ(d->file_name_box()->get_text(), "a.txt | b.zip");
        d->on_button_0(event());
        EXPECT_EQ(received(), root + "/a.txt|" + root + "/b.zip");
    }
    {
        file_dialog* d = open(file_dialog::open_files);
        select(*d, {"sub"});
        d->on_button_0(event()); // one folder: it is opened
        EXPECT_TRUE(d->is_open());
        EXPECT_EQ(d->current_folder(), root + "/sub");
        d->go_back();
        select(*d, {"sub", "a.txt"});
        d->on_button_2(event()); // the folders' files too
        EXPECT_EQ(received(), root + "/a.txt|" + root + "/sub/c.txt");
    }
    {
        file_dialog* d = open(file_dialog::choose_folder, {{"Zip", {"*.zip"}}});
        EXPECT_FALSE(d->has_type_combo());
        EXPECT_EQ(names(*d), (std::vector<std::string>{"sub", "sub2"}));
        d->on_button_0(event()); // nothing selected: the current folder
        EXPECT_EQ(received(), root);
    }
    {
        file_dialog* d = open(file_dialog::choose_folder_2);
        select(*d, {"a.txt"});
        d->on_button_0(event());
        EXPECT_EQ(received(), root);
    }
    {
        file_dialog* d = open(file_dialog::save_file, {{"Zip Package (*.zip)", {"*.zip"}}});
        d->validate_file_name("report");
        EXPECT_EQ(received(), root + "/report.zip");
        EXPECT_EQ(d->result(), root + "/report.zip");
    }
}

TEST_F(file_dialog_test, missing_names_and_unsafe_results_are_refused_with_a_message)
{
    file_dialog* d = open(file_dialog::open_file);
    select(*d, {"sub"});
    d->on_button_0(event());
    EXPECT_EQ(question(d), nullptr); // a folder and no typed name: nothing
    d->file_name_box()->set_text("abc");
    d->on_button_0(event());
    ASSERT_NE(question(d), nullptr);
    EXPECT_EQ(question(d)->message(), "The file 'abc' does not exist.");
    EXPECT_TRUE(d->is_open());
    answer(0, d);

    write_file(root + "/x|y.txt", "bar");
    file_dialog* m = open(file_dialog::open_files);
    select(*m, {"a.txt", "x|y.txt"});
    m->on_button_0(event());
    ASSERT_NE(question(m), nullptr);
    EXPECT_NE(question(m)->message().find("contains '|'"), std::string::npos);
    EXPECT_TRUE(m->is_open());
    answer(0, m);

    file_dialog* s = open(file_dialog::save_file);
    for (const char* bad : {"../escape", "sub/inner", ".."}) {
        s->file_name_box()->set_text(bad);
        s->on_button_0(event());
        ASSERT_NE(question(s), nullptr) << bad;
        EXPECT_TRUE(s->is_open());
        answer(0, s);
    }
}

TEST_F(file_dialog_test, save_question_never_removes_the_existing_file)
{
    write_file(root + "/report (2).zip", "two");
    for (int choice : {0, 1, 2}) {
        write_file(root + "/report.zip", "old");
        file_dialog* d = open(file_dialog::save_file, {{"Zip", {"*.zip"}}});
        d->file_name_box()->set_text("report");
        d->on_button_0(event());
        ASSERT_NE(question(d), nullptr);
        EXPECT_EQ(question(d)->message(),
                  "The file 'report.zip' already exists.\n\nWould you like to replace it or create a copy?");
        answer(choice, d);
        EXPECT_EQ(contents_of(root + "/report.zip"), "old") << choice;
        if (choice == 0)
            EXPECT_EQ(d->result(), root + "/report.zip");
        else if (choice == 1)
            EXPECT_EQ(d->result(), root + "/report (3).zip");
        else
            EXPECT_TRUE(d->is_open()); // Cancel: still choosing
        d->close();
    }
}

TEST_F(file_dialog_test, back_forward_up_path_label_and_unchanged_listings)
{
    file_dialog* d = open(file_dialog::open_file);
    EXPECT_FALSE(d->back_button()->is_enabled());
    d->navigate_to(root + "/sub", true);
    d->navigate_to(root + "/sub2", true);
    EXPECT_EQ(d->path_label()->get_text(), root + "/sub2");
    d->go_back();
    EXPECT_EQ(d->current_folder(), root + "/sub");
    d->go_back();
    EXPECT_EQ(d->current_folder(), root);
    ASSERT_EQ(d->selection().size(), 1u); // the folder just left
    EXPECT_EQ(d->selection()[0]->full_path(), root + "/sub");
    EXPECT_TRUE(d->forward_button()->is_enabled());
    d->go_forward();
    EXPECT_EQ(d->current_folder(), root + "/sub");
    d->navigate_to(root + "/sub2", true);
    EXPECT_TRUE(d->forward_history().empty());

    d->go_up();
    EXPECT_EQ(d->current_folder(), root);
    EXPECT_EQ(d->selection()[0]->full_path(), root + "/sub2");
    const int rebuilds = d->table_rebuilds();
    d->navigate_to(root + "//", false); // same folder, same listing
    EXPECT_EQ(d->table_rebuilds(), rebuilds);
    EXPECT_EQ(d->selection().size(), 1u);

    d->navigate_to(root + "/missing", true);
    ASSERT_NE(question(d), nullptr);
    EXPECT_EQ(question(d)->message(), "The folder '" + root + "/missing' does not exist or is inaccessible.");
    EXPECT_EQ(d->current_folder(), root);
    answer(0, d);

    d->navigate_to("/", false);
    d->go_up();
    EXPECT_EQ(d->current_folder(), "Computer");
    ASSERT_EQ(names(*d).size(), 1u);
    EXPECT_NE(names(*d)[0].find(" ( / )"), std::string::npos);
    d->navigate_to("Network", true); // accepted, shows nothing new
    EXPECT_EQ(d->current_folder(), "Computer");
}

TEST_F(file_dialog_test, filters_and_every_sort_order)
{
    write_file(root + "/A.ZIP", "0123456789");
    write_file(root + "/file10.txt", "1");
    write_file(root + "/file9.txt", "12345678901234");
    file_dialog* d = open(file_dialog::open_file, {{"Zip", {"*.zip"}}, {"All", {"*.*"}}});
    EXPECT_EQ(names(*d), (std::vector<std::string>{"sub", "sub2", "A.ZIP", "b.zip"}));
    d->choose_file_type(1);
    EXPECT_EQ(names(*d), (std::vector<std::string>{"sub", "sub2", "a.txt", "A.ZIP", "b.zip", "file9.txt", "file10.txt"}));

    auto sorted_by = [&](int column, bool ascending) {
        event e(41, invalid_id, column);
        e.event_type = 38;
        e.b_value = ascending;
        d->on_table_event(e);
        EXPECT_EQ(file_dialog::sort_order(), column * 2 + (ascending ? 0 : 1));
        return names(*d);
    };
    EXPECT_EQ(sorted_by(0, false),
              (std::vector<std::string>{"file10.txt", "file9.txt", "b.zip", "A.ZIP", "a.txt", "sub2", "sub"}));
    auto files_of = [](std::vector<std::string> n) {
        n.erase(std::remove_if(n.begin(), n.end(), [](const std::string& x) { return x.rfind("sub", 0) == 0; }),
                n.end());
        return n;
    };
    const std::vector<std::string> by_size{"file10.txt", "b.zip", "a.txt", "A.ZIP", "file9.txt"};
    auto ascending_size = sorted_by(3, true);
    EXPECT_EQ(ascending_size[0].rfind("sub", 0), 0u); // folders first, in listing order
    EXPECT_EQ(files_of(ascending_size), by_size);
    auto descending_size = sorted_by(3, false); // files first, then the folders
    EXPECT_EQ(files_of(descending_size), std::vector<std::string>(by_size.rbegin(), by_size.rend()));
    EXPECT_EQ(descending_size[5].rfind("sub", 0), 0u);
    for (bool ascending : {true, false}) {
        const auto by_type = sorted_by(2, ascending); // folders stay first either way
        EXPECT_EQ(by_type[0].rfind("sub", 0), 0u);
        EXPECT_EQ(by_type[1].rfind("sub", 0), 0u);
        std::vector<std::string> types;
        for (int i = 0; i < d->row_count(); ++i)
            if (d->row_text(i).rfind("sub", 0) != 0)
                types.push_back(d->row_text(i, 2));
        EXPECT_TRUE(ascending ? std::is_sorted(types.begin(), types.end())
                              : std::is_sorted(types.rbegin(), types.rend()));
    }
    // Date order: the newest file last when ascending.
    struct timespec old_times[2] = {{1000000, 0}, {1000000, 0}};
    for (const char* n : {"/a.txt", "/A.ZIP", "/b.zip", "/file10.txt"})
        ::utimensat(AT_FDCWD, (root + n).c_str(), old_times, 0);
    d->navigate_to(root + "/sub", false); // listed afresh on the way back
    d->navigate_to(root, false);
    EXPECT_EQ(sorted_by(1, true).back(), "file9.txt");
    EXPECT_EQ(sorted_by(1, false).front(), "file9.txt");

    file_dialog* empty = open(file_dialog::open_file, {{"Zip", {"*.zip"}}}, root + "/sub2");
    EXPECT_TRUE(empty->empty_label()->is_visible());
    EXPECT_EQ(empty->empty_label()->get_text(), "No items match your search.");
}

TEST_F(file_dialog_test, entry_table_headers_sort_clicks_and_cell_clicks)
{
    file_dialog* d = open(file_dialog::open_files);
    table* t = d->entry_table();
    const std::vector<std::pair<std::string, int>> columns{
        {"Name", 160}, {"Date modified", 130}, {"Type", 110}, {"Size", 80}};
    ASSERT_EQ(t->column_count(), 4);
    EXPECT_EQ(t->column_header_height(), 20);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(t->column_header_at(c)->get_label()->get_text(), columns[c].first);
        // A header is never narrower than its caption, its arrow and 8 pixels.
        if (c == 1)
            EXPECT_GE(t->column_header_at(c)->get_width(), columns[c].second);
        else
            EXPECT_EQ(t->column_header_at(c)->get_width(), columns[c].second);
    }
    EXPECT_EQ(d->row_text(row_of(*d, "b.zip"), 3), "0.0 kB");
    EXPECT_EQ(d->row_text(row_of(*d, "sub"), 3), "");
    auto states = [&] {
        std::vector<int> out;
        for (int c = 0; c < 4; ++c)
            out.push_back(t->column_header_at(c)->sort_state_);
        return out;
    };
    EXPECT_EQ(states(), (std::vector<int>{1, 0, 0, 0}));
    t->update_layout();
    EXPECT_TRUE(t->column_header_at(0)->get_sort_button()->is_visible());

    // A press on a sortable header asks the dialog to sort (event 38).
    auto press_header = [&](int column) {
        t->column_header_at(column)->on_mouse_event(mouse(0));
        for (int k = 0; k < 3; ++k)
            ui().execute_queued_events();
    };
    press_header(0); // Name, descending: files before folders
    EXPECT_EQ(file_dialog::sort_order(), 1);
    EXPECT_EQ(states(), (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(names(*d), (std::vector<std::string>{"b.zip", "a.txt", "sub2", "sub"}));
    press_header(3); // Size, ascending
    EXPECT_EQ(file_dialog::sort_order(), 6);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 0, 1}));
    press_header(0);
    EXPECT_EQ(file_dialog::sort_order(), 0);
    EXPECT_EQ(names(*d), (std::vector<std::string>{"sub", "sub2", "a.txt", "b.zip"}));

    // Clicks on cells select rows; Ctrl adds; the selection reaches the dialog and the name box.
    t->update_layout();
    auto click = [&](int row, bool ctrl, int state = 0) {
        system::set_modifier_keys(ctrl, false, false);
        t->cell_at(row, 1)->on_mouse_event(mouse(state));
        if (state == 0)
            t->cell_at(row, 1)->on_mouse_event(mouse(1));
        for (int k = 0; k < 3; ++k)
            ui().execute_queued_events();
        system::set_modifier_keys(false, false, false);
    };
    click(2, false);
    click(3, true);
    EXPECT_EQ(t->get_selection().rows(), (std::vector<int>{2, 3}));
    ASSERT_EQ(d->selection().size(), 2u);
    EXPECT_EQ(d->file_name_box()->get_text(), "a.txt | b.zip");
    // A double click on a folder row opens it.
    click(1, false);
    click(1, false, 4);
    EXPECT_EQ(d->current_folder(), root + "/sub2");

    // A drop lands on the row under the pointer.
    d->navigate_to(root, false);
    t->update_layout();
    const table::table_row* sub_row = t->rows()[static_cast<std::size_t>(row_of(*d, "sub"))];
    select(*d, {"a.txt"});
    event drop(41, invalid_id);
    drop.event_type = 10;
    drop.b_data = t->column_header_height() + sub_row->get_position().y + sub_row->get_offset().y + 2;
    d->on_table_event(drop);
    EXPECT_TRUE(exists(root + "/sub/a.txt"));
    EXPECT_FALSE(exists(root + "/a.txt"));
}

TEST_F(file_dialog_test, name_and_type_boxes_are_combo_boxes)
{
    file_dialog* d = open(file_dialog::open_file, {{"Text", {"*.txt"}}, {"Zip", {"*.zip"}}});
    combo* types = d->file_type_box();
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->count(), 2);
    EXPECT_EQ(types->get_current_text(), "Text");
    types->open_drop_down();
    ASSERT_TRUE(types->is_open());
    event chosen(12, invalid_id);
    chosen.event_type = 13;
    chosen.i_value = 1;
    types->on_drop_down_event(chosen);
    for (int k = 0; k < 3; ++k)
        ui().execute_queued_events();
    EXPECT_EQ(names(*d), (std::vector<std::string>{"sub", "sub2", "b.zip"}));
    EXPECT_EQ(types->get_tooltip(), "Zip");

    // The name box lists the shown names; choosing a folder opens it and lists its names.
    combo* name_box = d->file_name_box();
    EXPECT_EQ(name_box->count(), 3);
    EXPECT_TRUE(name_box->get_text().empty());
    d->open_file_name_list();
    ASSERT_TRUE(d->file_name_list_open());
    chosen.i_value = 0;
    name_box->on_drop_down_event(chosen);
    for (int k = 0; k < 3; ++k)
        ui().execute_queued_events();
    EXPECT_EQ(d->current_folder(), root + "/sub");
    EXPECT_TRUE(d->file_name_list_open());
    EXPECT_EQ(name_box->count(), 0); // c.txt is not a zip
    name_box->close_drop_down();
    EXPECT_FALSE(d->file_name_list_open());

    // A name typed into the box's search field, then Escape: the typed name is saved.
    file_dialog* s = open(file_dialog::save_file, {{"Zip Package (*.zip)", {"*.zip"}}});
    s->open_file_name_list();
    label* field = s->file_name_box()->search_label();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->is_editing());
    event typed(5, invalid_id);
    typed.event_type = 7;
    typed.s_value = "report";
    s->file_name_box()->on_search_event(typed); // still editing: it filters
    EXPECT_TRUE(s->file_name_list_open());
    EXPECT_EQ(s->file_name_box()->search_text_, "report");
    event cancel(12, invalid_id);
    cancel.event_type = 23;
    s->file_name_box()->on_drop_down_event(cancel); // free text survives the cancel
    EXPECT_FALSE(s->file_name_list_open());
    EXPECT_EQ(s->file_name_box()->get_text(), "report");
    s->on_button_0(event());
    EXPECT_EQ(s->result(), root + "/report.zip");
}

TEST_F(file_dialog_test, type_ahead_cycles_and_extends_the_prefix)
{
    ::mkdir((root + "/b1").c_str(), 0777);
    ::mkdir((root + "/b2").c_str(), 0777);
    file_dialog* d = open(file_dialog::choose_folder);
    auto selected = [&] { return d->selection().empty() ? std::string() : d->selection()[0]->name(); };
    d->type_ahead_select('B', 10000);
    EXPECT_EQ(selected(), "b1");
    d->type_ahead_select('B', 10100);
    EXPECT_EQ(selected(), "b2");
    d->type_ahead_select('S', 20000);
    EXPECT_EQ(selected(), "sub");
    d->type_ahead_select('B', 30000);
    d->type_ahead_select('2', 30100);
    EXPECT_EQ(selected(), "b2");
}

TEST_F(file_dialog_test, places_and_bookmarks_persist_with_the_ui_state)
{
    file_dialog* d = open(file_dialog::open_file, {}, root + "/sub");
    ASSERT_EQ(d->places_list()->row_count(), 3);
    EXPECT_EQ(d->places_list()->item_at(0)->get_text(), "Desktop");
    EXPECT_EQ(d->places_list()->item_at(2)->get_text().rfind("Current Project Folder | ", 0), 0u);
    d->add_bookmark();
    d->add_bookmark();
    ASSERT_EQ(file_dialog::bookmarks().size(), 1u);
    EXPECT_EQ(file_dialog::bookmarks()[0].name, "sub");
    EXPECT_EQ(d->bookmarks_list()->row_count(), 1);

    std::ostringstream os;
    write_ui_state(os, ui());
    file_dialog::bookmarks().clear();
    std::istringstream is(os.str());
    read_ui_state(is, ui());
    ASSERT_EQ(file_dialog::bookmarks().size(), 1u);
    EXPECT_EQ(file_dialog::bookmarks()[0].path, root + "/sub");

    d->navigate_to(root, true);
    d->choose_bookmark(0);
    EXPECT_EQ(d->current_folder(), root + "/sub");
    d->choose_place(2); // the working directory, looked up again
    EXPECT_EQ(d->current_folder(), normalize_dialog_path(temp_dir()));
    d->remove_bookmark_row(0);
    EXPECT_TRUE(file_dialog::bookmarks().empty());
    EXPECT_EQ(d->bookmarks_list()->row_count(), 0);

    // The splitter keeps the side pane wider than 100 and the entries wider than 200.
    const int width = file_dialog::side_width();
    d->drag_splitter(100 - width);
    EXPECT_EQ(file_dialog::side_width(), width);
    d->drag_splitter(d->entry_table()->get_size().x - 200);
    EXPECT_EQ(file_dialog::side_width(), width);
    d->drag_splitter(20);
    EXPECT_EQ(file_dialog::side_width(), width + 20);
    EXPECT_EQ(d->side_pane()->get_size().x, width + 20);
    file_dialog::side_width() = width;
}

TEST_F(file_dialog_test, polling_follows_the_disk_and_leaves_a_vanished_folder)
{
    ::mkdir((root + "/deep").c_str(), 0777);
    ::mkdir((root + "/deep/er").c_str(), 0777);
    file_dialog* d = open(file_dialog::open_file, {}, root + "/deep/er");
    std::int64_t clock = 1000000;
    d->poll_disk(clock);
    d->navigate_to(root, false);

    ::mkdir((root + "/fresh").c_str(), 0777);
    d->poll_disk(clock += 500); // not yet a second
    EXPECT_EQ(row_of(*d, "fresh"), -1);
    d->poll_disk(clock += 600);
    EXPECT_GE(row_of(*d, "fresh"), 0);
    ::rmdir((root + "/fresh").c_str());
    d->poll_disk(clock += 1001);
    EXPECT_EQ(row_of(*d, "fresh"), -1);

    d->navigate_to(root + "/deep/er", false);
    ::rmdir((root + "/deep/er").c_str());
    ::rmdir((root + "/deep").c_str());
    d->poll_disk(clock += 1001);
    EXPECT_EQ(d->current_folder(), root);

    // Drives come and go with the mount points.
    const int rows = d->folder_tree()->row_count();
    drives.push_back(root + "/sub/");
    d->poll_disk(clock += 1001);
    ASSERT_EQ(d->folder_tree()->row_count(), rows + 1);
    EXPECT_EQ(d->computer_root()->child_count(), 2u);
    drives.pop_back();
    d->poll_disk(clock += 1001);
    EXPECT_EQ(d->folder_tree()->row_count(), rows);
    EXPECT_EQ(d->computer_root()->child_count(), 1u);

    // A hidden or closed dialog is not drawn, so it does not poll.
    d->close();
    EXPECT_FALSE(d->is_visible());
}

TEST_F(file_dialog_test, tree_rows_expand_collapse_and_follow_operations)
{
    drives = {root + "/"};
    file_dialog* d = open(file_dialog::open_file);
    list* tree = d->folder_tree();
    ASSERT_EQ(tree->row_count(), 2); // Computer, the drive
    const int drive = tree->item_at(1)->custom_id_;
    d->expand_tree_row(drive);
    ASSERT_EQ(tree->row_count(), 4);
    EXPECT_EQ(tree->item_at(2)->get_text(), "sub");
    EXPECT_EQ(tree->item_at(2)->level_, 2);
    d->expand_tree_row(tree->item_at(3)->custom_id_); // sub2 has no sub-folder
    EXPECT_FALSE(tree->item_at(3)->has_children_);

    ::mkdir((root + "/between").c_str(), 0777);
    EXPECT_EQ(tree->row_count(), 4); // no row until the parent is re-listed
    d->update_tree_for(root);
    ASSERT_EQ(tree->row_count(), 5);
    EXPECT_EQ(tree->item_at(2)->get_text(), "between");

    d->expand_tree_row(d->computer_root()->id()); // Computer never changes this way
    d->collapse_tree_row(d->computer_root()->id());
    EXPECT_EQ(tree->row_count(), 5);
    d->collapse_tree_row(drive);
    EXPECT_EQ(tree->row_count(), 2);

    // Choosing a tree row navigates there.
    tree->set_selected_index(1);
    event chosen(13, invalid_id);
    chosen.event_type = 13;
    d->on_tree_event(chosen);
    EXPECT_EQ(d->current_folder(), root);
}

TEST_F(file_dialog_test, copy_paste_questions_and_numbered_copies)
{
    file_dialog* d = open(file_dialog::open_files);
    select(*d, {"a.txt"});
    d->copy_selection(false);
    d->paste_into(root, 0);
    EXPECT_EQ(contents_of(root + "/a - Copy.txt"), "alpha");
    ASSERT_EQ(d->selection().size(), 1u);
    EXPECT_EQ(d->selection()[0]->name(), "a - Copy.txt");

    d->paste_into(root, 0); // again: the question, then a numbered copy
    ASSERT_NE(question(d), nullptr);
    EXPECT_EQ(question(d)->message(),
              "The file 'a.txt' already exists.\n\nWould you like to replace it or copy it to another file?");
    answer(1, d);
    EXPECT_EQ(contents_of(root + "/a - Copy (1).txt"), "alpha");

    write_file(root + "/a - Copy.txt", "changed");
    d->paste_into(root, 0);
    answer(0, d); // Replace
    EXPECT_EQ(contents_of(root + "/a - Copy.txt"), "alpha");
    EXPECT_EQ(d->clipboard().size(), 1u); // a copy can be pasted again

    // Folders: " - Copy", then Copy numbers it, Merge keeps other files.
    select(*d, {"sub"});
    d->copy_selection(false);
    d->paste_into(root, 0);
    EXPECT_EQ(contents_of(root + "/sub - Copy/c.txt"), "gamma");
    d->paste_into(root, 0);
    answer(1, d);
    EXPECT_EQ(contents_of(root + "/sub - Copy (1)/c.txt"), "gamma");
    write_file(root + "/sub - Copy/c.txt", "stale");
    write_file(root + "/sub - Copy/own.txt", "mine");
    d->paste_into(root, 0);
    answer(0, d); // Merge and Replace
    EXPECT_EQ(contents_of(root + "/sub - Copy/c.txt"), "gamma");
    EXPECT_EQ(contents_of(root + "/sub - Copy/own.txt"), "mine");

    // Into itself, also through "..", doubled separators and a link.
    ::symlink((root + "/sub").c_str(), (root + "/link").c_str());
    for (const std::string& inside : {root + "/sub", root + "/sub//x/..", root + "/link"}) {
        d->paste_into(inside, 0);
        ASSERT_NE(question(d), nullptr) << inside;
        EXPECT_EQ(question(d)->message(), "Cannot copy a folder inside itself");
        answer(0, d);
    }
    EXPECT_FALSE(exists(root + "/sub/sub"));

    // Drives are refused and the clipboard keeps what it had.
    d->navigate_to("Computer", false);
    d->select_rows({0});
    d->copy_selection(false);
    ASSERT_NE(question(d), nullptr);
    EXPECT_EQ(question(d)->message(), "Cannot copy drives or network computers");
    answer(0, d);
    ASSERT_EQ(d->clipboard().size(), 1u);
    EXPECT_EQ(d->clipboard()[0]->name(), "sub");
}

TEST_F(file_dialog_test, cut_moves_once_and_cancel_stops_the_rest)
{
    write_file(root + "/sub2/a.txt", "other");
    file_dialog* d = open(file_dialog::open_files);
    select(*d, {"b.zip", "a.txt", "sub"}); // taken in row order: sub, a.txt, b.zip
    d->copy_selection(true);
    d->paste_into(root + "/sub2", 0);
    ASSERT_NE(question(d), nullptr); // a.txt is taken there
    answer(2, d);                    // Cancel
    EXPECT_TRUE(exists(root + "/sub2/sub/c.txt"));
    EXPECT_FALSE(exists(root + "/sub"));
    EXPECT_EQ(contents_of(root + "/a.txt"), "alpha");
    EXPECT_EQ(contents_of(root + "/sub2/a.txt"), "other");
    EXPECT_TRUE(exists(root + "/b.zip"));
    EXPECT_FALSE(exists(root + "/sub2/b.zip"));
    EXPECT_TRUE(d->clipboard().empty());
    d->paste_into(root + "/sub2", 0); // nothing left to paste
    EXPECT_EQ(question(d), nullptr);
}

TEST_F(file_dialog_test, new_folder_and_rename)
{
    file_dialog* d = open(file_dialog::open_file);
    ::mkdir((root + "/New folder").c_str(), 0777);
    ::mkdir((root + "/New folder (1)").c_str(), 0777);
    d->navigate_to(root, false);
    d->new_folder();
    EXPECT_TRUE(exists(root + "/New folder (2)"));
    ASSERT_EQ(d->selection().size(), 1u);
    EXPECT_EQ(d->selection()[0]->name(), "New folder (2)");

    const int row = row_of(*d, "a.txt");
    for (const std::string& bad : {std::string("b.zip"), std::string("../a.txt"), std::string("sub/a.txt"),
                                   std::string(".."), std::string("")}) {
        EXPECT_FALSE(d->rename_row(row, bad, "a.txt")) << bad;
        EXPECT_EQ(d->row_text(row), "a.txt");
    }
    EXPECT_EQ(contents_of(root + "/b.zip"), "zip!");
    EXPECT_FALSE(exists(root + "/sub/a.txt"));
    EXPECT_TRUE(d->rename_row(row, "renamed.txt", "a.txt"));
    EXPECT_EQ(contents_of(root + "/renamed.txt"), "alpha");
    EXPECT_EQ(d->selection()[0]->name(), "renamed.txt");
}

TEST_F(file_dialog_test, drops_onto_table_and_tree_rows_move_the_selection)
{
    drives = {root + "/"};
    file_dialog* d = open(file_dialog::open_files);
    select(*d, {"a.txt"});
    d->drop_on_row(row_of(*d, "sub"), false);
    EXPECT_TRUE(exists(root + "/sub/a.txt"));
    EXPECT_FALSE(exists(root + "/a.txt"));

    d->navigate_to(root + "/sub", false);
    select(*d, {"a.txt"});
    d->drop_on_row(1, true); // the drive row: root
    EXPECT_TRUE(exists(root + "/a.txt"));

    d->navigate_to(root, false);
    select(*d, {"b.zip"});
    d->drop_on_row(row_of(*d, "a.txt"), false); // not a folder: nothing
    EXPECT_TRUE(exists(root + "/b.zip"));
    d->expand_tree_row(d->folder_tree()->item_at(1)->custom_id_);
    select(*d, {"sub"});
    d->drop_on_row(2, true); // onto itself in the tree
    ASSERT_NE(question(d), nullptr);
    EXPECT_EQ(question(d)->message(), "Cannot copy a folder inside itself");
    answer(0, d);
    EXPECT_TRUE(exists(root + "/sub/c.txt"));
}

TEST_F(file_dialog_test, a_question_answered_after_the_dialog_closed_does_nothing)
{
    file_dialog* d = open(file_dialog::open_file);
    select(*d, {"a.txt"});
    d->copy_selection(false);
    d->paste_into(root, 0);
    d->paste_into(root, 0);
    message_box* box = question(d);
    ASSERT_NE(box, nullptr);
    d->close();
    box->on_button_1(event());
    ui().execute_queued_events();
    EXPECT_FALSE(exists(root + "/a - Copy (1).txt"));
}

TEST(file_dialog_disk, a_copy_that_fails_part_way_leaves_the_original_intact)
{
    const std::string root = make_temp_subdir("fd_limit");
    const std::string big(1 << 20, 'n');
    write_file(root + "/new.bin", big);
    write_file(root + "/target.bin", "original content");
    ::mkdir((root + "/from").c_str(), 0777);
    write_file(root + "/from/target.bin", big);
    ::mkdir((root + "/into").c_str(), 0777);
    write_file(root + "/into/target.bin", "merged original");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes past 64 KiB fail with EFBIG instead of ending the process.
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {65536, 65536};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool replaced = copy_file_safely(root + "/new.bin", root + "/target.bin", true);
        const bool merged = merge_folder(root + "/from", root + "/into");
        ::_exit(!replaced && !merged ? 0 : 1);
    }
    int status = -1;
    for (int i = 0; i < 300 && ::waitpid(child, &status, WNOHANG) == 0; ++i)
        ::usleep(100000);
    if (!WIFEXITED(status)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the copying child did not finish";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(contents_of(root + "/target.bin"), "original content");
    EXPECT_EQ(contents_of(root + "/into/target.bin"), "merged original");
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
    // Without the limit the same copy goes through.
    EXPECT_TRUE(copy_file_safely(root + "/new.bin", root + "/target.bin", true));
    EXPECT_EQ(contents_of(root + "/target.bin"), big);
}

TEST_F(file_dialog_test, opener_answers_with_the_callers_template)
{
    event templ;
    templ.id = 77;
    templ.event_type = 12;
    open_folders_dialog(templ, {}, root, file_dialog::choose_folder, "File dialog", "Select folder", false);
    auto* d = dynamic_cast<file_dialog*>(question());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->file_name_list_open());
    EXPECT_TRUE(d->get_button(2).caption.empty());
    EXPECT_EQ(d->get_button(0).e.event_type, 0);
    d->on_button_0(event());
    EXPECT_EQ(received(true), root);

    open_folders_dialog(templ, {}, root, file_dialog::open_files, "Import file(s)", "Open", true);
    d = dynamic_cast<file_dialog*>(question());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->get_button(2).caption, "Import folders");
    d->on_button_1(event());
    EXPECT_EQ(received(false), "");

    open_folders_dialog(templ, {}, root, file_dialog::open_files, "Import file(s)", "Open", true);
    d = dynamic_cast<file_dialog*>(question());
    select(*d, {"sub"});
    d->on_button_2(event());
    EXPECT_EQ(received(true), root + "/sub/c.txt");
}

TEST_F(file_dialog_test, desktop_files_dialog_is_answered_by_this_dialog)
{
    int pumps = 0;
    install_files_dialog_handler([&] {
        ++pumps;
        auto* d = dynamic_cast<file_dialog*>(question());
        if (!d)
            return false;
        select(*d, {"a.txt", "b.zip"});
        d->on_button_0(event());
        ui().execute_queued_events();
        return true;
    });
    const std::string filter = std::string("Everything\0*.*\0\0", 16);
    const auto paths = system::open_files_dialog(filter, root, nullptr, "Open");
    EXPECT_EQ(paths, (std::vector<std::string>{root + "/a.txt", root + "/b.zip"}));
    EXPECT_EQ(pumps, 1);

    install_files_dialog_handler([&] {
        if (auto* d = dynamic_cast<file_dialog*>(question()))
            d->on_button_1(event());
        ui().execute_queued_events();
        return true;
    });
    EXPECT_TRUE(system::open_files_dialog(filter, root, nullptr, "Open").empty());
    system::set_files_dialog_handler(nullptr);
}

} // namespace kesa::test
