// Item, control, container and panel elements: exact layout, byte-exact
// round trips, older and odd inputs, texts that the plain layout could not
// carry, numbers from files and deep nesting.
#include <sstream>

#include "kesa/gl/ui/kglui/controls.h"
#include "kglui_test_support.h"

namespace kesa::test {
namespace {

class item_xml : public kglui_fixture {};

std::string item_text(const item& it)
{
    std::ostringstream os;
    it.item::write_xml(os);
    return os.str();
}

template <class T>
std::string text_of(const T& it)
{
    std::ostringstream os;
    it.write_xml(os);
    return os.str();
}

TEST_F(item_xml, item_layout_is_the_tag_per_line_form)
{
    button b("Name", 5);
    const std::string text = item_text(b);
    std::istringstream is(text);
    std::vector<std::string> lines;
    for (std::string l; std::getline(is, l);)
        lines.push_back(l);
    ASSERT_GE(lines.size(), 18u);
    EXPECT_EQ(lines[0], "<item>");
    EXPECT_EQ(lines[1], "<id> 5 </id> <st> 1 </st> <str_id>");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "</str_id>");
    EXPECT_EQ(lines[4], "<la>");
    EXPECT_EQ(lines[5], "Name");
    EXPECT_EQ(lines[6], "</la>");
    EXPECT_EQ(lines[7], "<dl>");
    EXPECT_EQ(lines[9], "</dl>");
    EXPECT_EQ(lines[10].rfind("<sl> 1 </sl> <en> 1 </en> <vis> 1 </vis> <po> 0 0 </po> <do> 0 0 </do> <pp> 1 </pp> <si> ", 0), 0u);
    EXPECT_NE(lines[10].find("<ad> 0 </ad> <acb> 0 </acb> "), std::string::npos);
    EXPECT_EQ(lines[10].back(), ' ');
    EXPECT_EQ(lines[11], "<acm>");
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13], "</acm>");
    EXPECT_EQ(lines[14], "<tm>");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines[16], "</tm>");
    EXPECT_EQ(lines[17].rfind("<ase> 0 </ase> <fmep> 0 </fmep> <aco> 1 </aco> <fc> 1 1 1 1 </fc> ", 0), 0u);
    EXPECT_NE(lines[17].find("<ulat> 0 </ulat> </item>"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(item_xml, item_round_trip_is_byte_exact_and_restores_fields)
{
    label a("A label", 77);
    a.set_string_id_direct("sid");
    a.set_tooltip("tip");
    a.set_ask_confirmation(true);
    a.set_confirmation_message("Sure?");
    a.set_position(12, -4);
    a.set_placement(0);
    a.set_size(90, 30);
    a.set_color({0.25, 0.5, 0.75, 1});
    a.set_forward_mouse(true);
    a.set_font({"DejaVuSans", 14, 1.0f, false});
    const std::string first = item_text(a);
    label b("", invalid_id);
    std::istringstream is(first);
    b.item::read_xml(is);
    EXPECT_EQ(item_text(b), first);
    EXPECT_EQ(b.get_id(), 77);
    EXPECT_EQ(b.get_string_id(), "sid");
    EXPECT_EQ(b.get_tooltip(), "tip");
    EXPECT_EQ(b.get_position(), (point{12, -4}));
    EXPECT_EQ(b.get_placement(), 0);
    EXPECT_EQ(b.get_size(), (point{90, 30}));
    EXPECT_EQ(b.get_font().size, 14);
    EXPECT_TRUE(b.forwards_mouse());
}

TEST_F(item_xml, texts_that_broke_the_plain_layout_round_trip)
{
    const std::vector<std::string> texts = {"</la>", "a\n\nb", "line\r\nbreak", "<b> & </b>", "", "  blank  ",
                                            "&amp; literal", "</acm>"};
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        button a(t, 3);
        a.set_tooltip(t);
        a.set_string_id_direct(t);
        a.set_confirmation_message(t);
        a.set_font({"DejaVu Sans Mono", 12, 1.0f, false});
        const std::string first = item_text(a);
        button b("", 0);
        std::istringstream is(first);
        b.item::read_xml(is);
        EXPECT_EQ(b.get_text(), t);
        EXPECT_EQ(b.get_tooltip(), t);
        EXPECT_EQ(b.get_string_id(), t);
        EXPECT_EQ(b.get_font().name, "DejaVu Sans Mono");
        EXPECT_EQ(item_text(b), first);
        EXPECT_FALSE(is.fail());
    }
}

TEST_F(item_xml, older_and_odd_item_inputs)
{
    struct row {
        const char* text;
        std::function<void(const button&)> check;
    };
    const std::vector<row> rows = {
        {"<item> <ap> 0 </ap> </item>", [](const button& b) { EXPECT_EQ(b.get_placement(), 0); }},
        {"<item> <ap> 1 </ap> </item>", [](const button& b) { EXPECT_EQ(b.get_placement(), 1); }},
        {"<item> <ap> 1 </ap> <pp> 0 </pp> </item>", [](const button& b) { EXPECT_EQ(b.get_placement(), 0); }},
        {"<item>\n<la>\na\nb\n</la>\n</item>", [](const button& b) { EXPECT_EQ(b.get_text(), "a\nb"); }},
        {"<item>\n<la>\na\n\nb\n</la>\n</item>", [](const button& b) { EXPECT_EQ(b.get_text(), "ab"); }},
        {"<item>\n<acm>\none line\n</acm>\n</item>",
         [](const button& b) { EXPECT_NE(item_text(b).find("\n<acm>\none line\n</acm>\n"), std::string::npos); }},
        {"<item> <xx> 4 5 </xx> <id> 9 </id> </item>", [](const button& b) { EXPECT_EQ(b.get_id(), 9); }},
        {"<item> <si> 10 10 </si> </item>", [](const button& b) { EXPECT_EQ(b.get_size(), (point{10, 10})); }},
        {"<item> <fn> Tahoma </fn> </item>", [](const button& b) { EXPECT_EQ(b.get_font().name, "Tahoma"); }},
        // Numbers from files: saturated or refused before they reach a member.
        {"<item> <si> -5 1e12 </si> </item>",
         [](const button& b) { EXPECT_EQ(b.get_size(), (point{0, 1000000})); }},
        {"<item> <si> nan 20 </si> </item>", [](const button& b) { EXPECT_EQ(b.get_size().y, 20); }},
        {"<item> <po> inf -inf </po> </item>",
         [](const button& b) { EXPECT_EQ(b.get_position(), (point{1000000, -1000000})); }},
        {"<item> <fs> 100000 </fs> </item>", [](const button& b) { EXPECT_EQ(b.get_font().size, 256); }},
        {"<item> <fs> 0 </fs> </item>", [](const button& b) { EXPECT_EQ(b.get_font().size, 1); }},
        {"<item> <fs> nan </fs> </item>", [](const button& b) { EXPECT_GT(b.get_font().size, 0); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        button b("x", 1);
        b.set_size(50, 50);
        std::istringstream is(r.text);
        b.item::read_xml(is);
        r.check(b);
    }
}

TEST_F(item_xml, other_root_tags_leave_the_stream_untouched)
{
    button b("keep", 4);
    std::istringstream is("<label> <item> <id> 9 </id> </item>");
    b.item::read_xml(is);
    EXPECT_EQ(b.get_id(), 4);
    EXPECT_EQ(is.tellg(), 0);
    widget w("w", 1, true, false, false, {0, 0});
    std::istringstream gl("<widget_gl> x");
    w.read_xml(gl);
    EXPECT_EQ(gl.tellg(), 0);
    widget_gl g("g", 2, true, false, false, {0, 0});
    std::istringstream bare("<container> x");
    g.read_xml(bare);
    EXPECT_EQ(bare.tellg(), 0);
}

TEST_F(item_xml, one_line_confirmation_message)
{
    button b("x", 1);
    std::istringstream is("<item>\n<acm>\nAre you sure ?\n</acm>\n</item>");
    b.item::read_xml(is);
    b.set_ask_confirmation(true);
    std::istringstream again(item_text(b));
    button c("y", 2);
    c.item::read_xml(again);
    EXPECT_NE(item_text(c).find("\n<acm>\nAre you sure ?\n</acm>\n"), std::string::npos);
}

// ---- containers and panels ----

widget* sample_panel()
{
    auto* w = new widget("Panel", 40, true, true, false, {30, 40});
    w->add_item(new label("first", 41));
    w->add_item(new button("press", 42));
    auto* inner = new widget("Inner", 43, true, false, false, {0, 0});
    inner->add_item(new toggle("t", 44, true));
    inner->add_item(new slider("s", 45, 5, 0, 10));
    w->add_item(inner);
    w->add_item(new icon("i", 46));
    w->add_item(new combo("c", 47));
    w->add_item(new line("l", 48));
    w->add_item(new slider_2d("p", 49, {1, 2}, {0, 0}, {5, 5}));
    w->add_item(new slider_ltc("ltc", 50, 0, 0, 100));
    w->add_item(new pan_zoom_slider(51, 0, 1, 0, 1));
    w->add_item(new color_picker("cp", 52));
    w->add_item(new time_bar_widget(53));
    auto* rows = new list("rows", 54);
    container::insert_list_item(rows, new list_item("row", 55), 0, 0);
    w->add_item(rows);
    auto* tabs = new tab_widget("tabs", 56);
    tabs->add_tab(new widget("page", 57, true, true, false, {0, 0}));
    w->add_item(tabs);
    w->add_item(new widget_gl("gl", 58, true, false, false, {0, 0}));
    w->set_size(300, 200);
    return w;
}

TEST_F(item_xml, panels_round_trip_byte_exact)
{
    std::unique_ptr<widget> w(sample_panel());
    w->set_scroll_modes(1, 1);
    w->ensure_scroll_bar(false);
    w->ensure_scroll_bar(true);
    w->set_maximized(true);
    w->save_geometry();
    w->update_size();
    const std::string first = text_of(*w);
    EXPECT_NE(first.find("<hsb> <slider>\n<slider_item> <item>"), std::string::npos);
    EXPECT_NE(first.find("<is_mx> 1 </is_mx> <old_size> 300 200 </old_size>"), std::string::npos);
    EXPECT_EQ(first.find("<old_pos>"), std::string::npos);
    EXPECT_EQ(first.rfind("<widget>\n<container_widget> <container>\n<ci> <item>\n", 0), 0u);

    widget fresh("", invalid_id, true, false, false, {0, 0});
    std::istringstream is(first);
    fresh.read_xml(is);
    EXPECT_EQ(text_of(fresh), first);
    EXPECT_TRUE(fresh.is_maximized());
    ASSERT_EQ(fresh.child_count(), 14u);
    const int types[] = {21, 2, 9, 29, 12, 22, 15, 5, 7, 18, 34, 13, 10, 17};
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(fresh.child_at(i)->get_type(), types[i]) << i;
    EXPECT_EQ(static_cast<list*>(fresh.child_at(11))->rows().size(), 1u);
    EXPECT_EQ(static_cast<tab_widget*>(fresh.child_at(12))->pages().size(), 1u);

    widget_gl g("G", 60, true, true, false, {1, 2});
    const std::string gl_text = text_of(g);
    EXPECT_EQ(gl_text.rfind("<widget_gl>\n<container_widget> <container>\n", 0), 0u);
    widget_gl g2("", 0, true, false, false, {0, 0});
    std::istringstream gs(gl_text);
    g2.read_xml(gs);
    EXPECT_EQ(text_of(g2), gl_text);

    // A container that is not maximised writes no saved geometry, and reading
    // a text without it keeps what the container had.
    widget plain("", 1, true, false, false, {0, 0});
    EXPECT_EQ(text_of(plain).find("<is_mx>"), std::string::npos);
}

TEST_F(item_xml, odd_container_inputs)
{
    // A bare container given to the widget reader reads as the wrapped one.
    std::unique_ptr<widget> w(sample_panel());
    std::ostringstream bare;
    w->container::write_xml(bare);
    widget a("", 0, true, false, false, {0, 0});
    std::istringstream as(bare.str());
    a.read_xml(as);
    widget b("", 0, true, false, false, {0, 0});
    std::istringstream bs(text_of(*w));
    b.read_xml(bs);
    EXPECT_EQ(text_of(a), text_of(b));

    // Unknown child (nesting its own tag) skipped whole; the next read;
    // a row outside a list dropped; a plain item back as a button; a
    // container child back as a widget.
    const std::string text = "<container>\n<ci> <item> <id> 7 </id> </item> </ci> "
                             "<ii> <mystery> <mystery> 1 </mystery> <ii> </mystery> </ii>\n"
                             "<ii> <label>\n<label_item> <item> <id> 8 </id> </item> </label_item> </label>\n </ii>\n"
                             "<ii> <list_item>\n<list_item_toggle>\n<toggle>\n</toggle>\n</list_item_toggle>\n</list_item>\n </ii>\n"
                             "<ii> <item> <id> 9 </id> <la>\nmenu entry\n</la>\n</item> </ii>\n"
                             "<ii> <container>\n<ci> <item> <id> 10 </id> </item> </ci> </container>\n </ii>\n"
                             "</container>\n";
    widget c("", 0, true, false, false, {0, 0});
    c.add_item(new button("old", 99));
    std::istringstream is(text);
    c.read_xml(is);
    EXPECT_EQ(c.get_id(), 7);
    ASSERT_EQ(c.child_count(), 3u);
    EXPECT_EQ(c.child_at(0)->get_type(), 21);
    EXPECT_EQ(c.child_at(0)->get_id(), 8);
    EXPECT_EQ(c.child_at(1)->get_type(), 2);
    EXPECT_EQ(c.child_at(1)->get_text(), "menu entry");
    EXPECT_EQ(c.child_at(2)->get_type(), 9);
    EXPECT_EQ(c.child_at(2)->get_id(), 10);
    EXPECT_EQ(c.find_by_id(99, 0), nullptr);

    // A list row inside a list is appended as the last row.
    list rows("rows", 1);
    std::istringstream ls("<list>\n<list_container> <container>\n"
                          "<ii> <list_item>\n<list_item_toggle>\n<toggle>\n</toggle>\n</list_item_toggle>\n</list_item>\n </ii>\n"
                          "</container>\n </list_container> </list>\n");
    rows.read_xml(ls);
    EXPECT_EQ(rows.rows().size(), 1u);
}

class loader_of_custom : public kglui_loader {
public:
    item* create_item(const std::string& tag) override
    {
        return tag == "<custom_thing>" ? new label("custom", 5) : nullptr;
    }
};

TEST_F(item_xml, loader_answers_unknown_root_tags)
{
    ui().set_loader(std::make_unique<loader_of_custom>());
    // The label the loader gives reads its own element; a tag it does not
    // know is skipped.
    std::istringstream is("<container>\n<ii> <custom_thing> <x> </custom_thing> </ii>\n"
                          "<ii> <label>\n</label>\n </ii>\n</container>\n");
    widget c("", 0, true, false, false, {0, 0});
    c.read_xml(is);
    ASSERT_EQ(c.child_count(), 2u);
    EXPECT_EQ(c.child_at(0)->get_text(), "custom");
    ui().set_loader(nullptr);
}

TEST_F(item_xml, reload_while_a_child_holds_focus_and_hover)
{
    auto* w = add_panel(70, 0, 0, 300, 300);
    auto* child = add_probe(w, "child", 71, 10, 10);
    ui().set_focus(child);
    ASSERT_EQ(ui().focused_item(), child);
    ui().on_mouse_move(20, 30);
    std::istringstream is("<widget>\n<container_widget> <container>\n<ii> <label>\n</label>\n </ii>\n"
                          "</container>\n </container_widget> </widget>\n");
    w->read_xml(is);
    EXPECT_NE(ui().focused_item(), child);
    EXPECT_NE(ui().hovered_item(), child);
    EXPECT_EQ(w->child_count(), 1u);
    ui().on_mouse_move(25, 35);
    ui().on_mouse(25, 35, 0, 0);
    ui().on_mouse(25, 35, 0, 1);
}

TEST_F(item_xml, deep_nesting_is_refused)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "<container>\n<ii> ";
    widget c("", 0, true, false, false, {0, 0});
    std::istringstream is(text);
    c.read_xml(is);
    EXPECT_TRUE(is.fail());
    // The widget form nests through the panel reader the same way.
    std::string panels;
    for (int i = 0; i < 2000; ++i)
        panels += "<widget>\n<container_widget> <container>\n<ii> ";
    std::istringstream ps(panels);
    widget d("", 0, true, false, false, {0, 0});
    d.read_xml(ps);
    EXPECT_TRUE(ps.fail());
}

} // namespace
} // namespace kesa::test
