// The Markdown document viewer, headless: contents lists, heading paths,
// label styles and indents, lists, bold runs, links and images.
#include <fstream>

#include "kesa/gl/ui/kglui/document_widget.h"
#include "kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

using document = kglui_fixture;

const char* const guide = "# Guide\n\n"
                          "Intro with **bold** text.\n\n"
                          "### Detail\n\n"
                          "Under detail.\n\n"
                          "## Setup\n\n"
                          "1. first\n"
                          "2. second\n\n"
                          "- apple\n"
                          "- pear\n\n"
                          "A [site](http://example.com/x) and `code` and [file](file:///etc/passwd).\n\n"
                          "![missing](missing.png) ![outside](../outside.png)\n";

std::vector<item*> items(const container* c)
{
    std::vector<item*> out;
    for (std::size_t i = 0; i < c->child_count(); ++i)
        out.push_back(c->child_at(static_cast<int>(i)));
    return out;
}

} // namespace

TEST_F(document, a_markdown_file_becomes_contents_and_styled_runs)
{
    const std::string dir = make_temp_subdir("markdown") + "/";
    {
        std::ofstream(dir + "guide.md") << guide;
    }
    auto* d = new document_widget("docs", 56, true, true, false, {0, 0});
    add_panel(1, 0, 0, 900, 700)->add_item(d);
    d->set_size(900, 700);
    std::vector<std::string> opened;
    d->link_opener_ = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    log_capture log;
    EXPECT_FALSE(d->load_markdown(dir + "guide.txt", dir));
    ASSERT_TRUE(d->load_markdown(dir + "guide.md", dir));

    // One section list for the level-1 heading, rows for the others.
    const auto sections = items(d->toc_pane());
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0]->get_type(), 13);
    auto* toc = static_cast<list*>(sections[0]);
    EXPECT_EQ(toc->get_string_id(), "Guide");
    ASSERT_EQ(toc->row_count(), 2);
    EXPECT_EQ(toc->item_at(0)->get_text(), "Detail");
    EXPECT_EQ(toc->item_at(0)->get_string_id(), "Guide|-|Detail");
    EXPECT_EQ(toc->item_at(1)->get_string_id(), "Guide|Setup");
    // Rows span the pane less the room for arrows and indents.
    const int row_height = toc->get_items_size().y;
    EXPECT_EQ(toc->get_items_size().x, 250 - 30 - row_height);
    EXPECT_EQ(toc->item_at(1)->get_size(), (point{250 - 30 - row_height, row_height}));
    EXPECT_TRUE(toc->is_minimizable()) << "a section list can be minimised";

    struct run {
        std::string text;
        int margin;
        std::string font;
        std::string name;
    };
    std::vector<run> labels;
    std::vector<item*> buttons;
    for (item* it : items(d->content_pane())) {
        if (it->get_type() == 21) {
            auto* l = static_cast<label*>(it);
            labels.push_back({l->get_text(), l->text_margin_x_, l->get_font().name, l->get_string_id()});
        } else if (it->get_type() == 2) {
            buttons.push_back(it);
        }
    }
    const std::string bold = "Tahomabd.ttf";
    const std::string body = d->style_table().at(0).font_name;
    const std::vector<run> want = {
        {"Guide", 0, bold, "Guide"},
        {"Intro with", 0, body, ""},
        {"bold", 0, bold, ""},
        {" text.", 0, body, ""},
        {"\x95 Detail", 10, bold, "Guide|-|Detail"},
        {"Under detail.", 10, body, ""},
        {"Setup", 0, bold, "Guide|Setup"},
        {"1 . first", 10, body, ""},
        {"2 . second", 10, body, ""},
        {"\x95 apple", 10, body, ""},
        {"\x95 pear", 10, body, ""},
        {"A", 0, body, ""},
        {" and", 0, body, ""},
        {" and", 0, body, ""},
        {".", 0, body, ""},
        // The images' alternative texts.
        {"missing", 0, body, ""},
        {"outside", 0, body, ""},
    };
    ASSERT_EQ(labels.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(labels[i].text, want[i].text);
        EXPECT_EQ(labels[i].margin, want[i].margin);
        EXPECT_EQ(labels[i].font, want[i].font);
        EXPECT_EQ(labels[i].name, want[i].name);
    }

    // Links are buttons carrying their destination; only http and https open.
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->get_text(), "site");
    EXPECT_EQ(buttons[0]->get_string_id(), "http://example.com/x");
    EXPECT_EQ(buttons[1]->get_string_id(), "file:///etc/passwd");
    d->open_link(buttons[0]->get_string_id());
    d->open_link(buttons[1]->get_string_id());
    d->open_link("HTTPS://example.com/");
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/x", "HTTPS://example.com/"}));
    EXPECT_EQ(log.containing("file:///etc/passwd is not an http or https address").size(), 1u);
    // An image outside the document's folder is refused; a missing one skipped.
    EXPECT_EQ(log.containing("../outside.png lies outside").size(), 1u);

    // Choosing a contents row selects its heading.
    d->select_toc_entry("Setup");
    EXPECT_EQ(d->selected_path(), "Guide|Setup");
    EXPECT_EQ(toc->get_selected_index(), 1);
    event chosen(13, invalid_id);
    chosen.event_type = 13;
    chosen.caller_string_id = "Guide|-|Detail";
    d->on_toc_event(chosen);
    EXPECT_EQ(d->selected_path(), "Guide|-|Detail");
    chosen.caller_string_id = "Nowhere";
    d->on_toc_event(chosen);
    EXPECT_EQ(d->selected_path(), "Guide|-|Detail");
    // A wheel step selects the first heading in view; other mouse events pass.
    d->select_toc_entry("Setup");
    mouse_event wheel;
    wheel.state = 6;
    EXPECT_TRUE(d->on_mouse_event(wheel));
    EXPECT_EQ(d->selected_path(), "Guide|-|Detail");
    EXPECT_EQ(toc->get_selected_index(), 0);
    wheel.state = 1;
    wheel.local = {300, 300};
    EXPECT_FALSE(d->on_mouse_event(wheel));

    // A second document follows after a gap and a line.
    const std::size_t before = d->content_pane()->child_count();
    ASSERT_TRUE(d->load_markdown(dir + "guide.md", dir));
    EXPECT_EQ(d->content_pane()->child_at(static_cast<int>(before))->get_type(), 9);
    EXPECT_EQ(d->content_pane()->child_at(static_cast<int>(before) + 1)->get_type(), 22);
}

TEST_F(document, contents_rows_indent_five_pixels_a_level)
{
    const std::string dir = make_temp_subdir("markdown_tree") + "/";
    {
        std::ofstream(dir + "tree.md") << "# A\n\n## B\n\n### C\n\n#### D\n\n## E\n";
    }
    auto* d = new document_widget("docs", 56, true, true, false, {0, 0});
    add_panel(1, 0, 0, 900, 700)->add_item(d);
    d->set_size(900, 700);
    ASSERT_TRUE(d->load_markdown(dir + "tree.md", dir));
    auto* toc = static_cast<list*>(d->toc_pane()->child_at(0));
    ASSERT_EQ(toc->row_count(), 4);
    toc->compute_layout();
    const int b = toc->item_at(0)->get_position().x;
    EXPECT_EQ(toc->item_at(0)->get_string_id(), "A|B");
    EXPECT_EQ(toc->item_at(1)->get_string_id(), "A|B|C");
    EXPECT_EQ(toc->item_at(1)->get_position().x - b, 5);
    EXPECT_EQ(toc->item_at(2)->get_position().x - b, 10);
    EXPECT_EQ(toc->item_at(3)->get_position().x, b) << "E is back at the first level";
}

TEST_F(document, heading_paths_fill_missing_levels)
{
    document_widget d("docs", 56, true, true, false, {0, 0});
    EXPECT_EQ(d.heading_path("A", 1), "A");
    EXPECT_EQ(d.heading_path("C", 3), "A|-|C");
    EXPECT_EQ(d.heading_path("B", 2), "A|B");
    EXPECT_EQ(d.heading_path("x", 7), "");
    EXPECT_EQ(document_widget::path_root("A|-|C"), "A");
    EXPECT_EQ(document_widget::path_parent("A|-|C"), "A");
    EXPECT_EQ(document_widget::path_parent("A|B|C"), "A|B");
    EXPECT_EQ(document_widget::path_parent("A"), "");
}

} // namespace kesa::test
