// Editable labels without a window: edit keys, typed and pasted text per
// text mode, time-code and number-pair fields, pointer selection, the
// conversion of expressions when an edit ends, and the clipboard.
#include <cmath>
#include <limits>
#include <optional>

#include <cstring>
#include <sstream>

#include "kesa/clipboard.h"
#include "kesa/timing/time.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

// The system side of the clipboard, in memory.
class fake_system_clipboard : public system_clipboard {
public:
    explicit fake_system_clipboard(std::optional<std::string>* store) : store_(store) {}
    bool is_available() override { return true; }
    void set_text(const std::string& text) override { *store_ = text; }
    std::optional<std::string> get_text() override { return *store_; }

private:
    std::optional<std::string>* store_;
};

struct key_step {
    int key = 0;
    bool ctrl = false;
    bool shift = false;
    int character = 0; ///< also delivered as a character when not 0
};

key_step k(int key, bool ctrl = false, bool shift = false) { return {key, ctrl, shift, 0}; }
key_step typed(char c) { return {c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c, false, false, c}; }

class label_edit_test : public kglui_fixture {
protected:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        system_text.reset();
        clipboard::instance().set_system_clipboard(std::make_unique<fake_system_clipboard>(&system_text));
        clipboard::instance().set(clipboard_item("none"));
    }
    void TearDown() override
    {
        clipboard::instance().set_system_clipboard(nullptr);
        kglui_fixture::TearDown();
    }

    /// An editable label in a panel, in edit mode with its text selected.
    label* field(const std::string& text, int mode = 0)
    {
        widget* panel = add_panel(1, 0, 0, 400, 300);
        auto* l = new label("", 7);
        panel->add_item(l);
        l->set_text_mode(mode);
        l->set_text(text);
        l->set_editable(true);
        l->set_size(300, 60);
        l->set_editing(true);
        return l;
    }
    static void press(label* l, const key_step& s)
    {
        system::set_modifier_keys(s.ctrl, s.shift, false);
        l->on_key(s.key, 1);
        l->on_key(s.key, 3);
        if (s.character)
            l->on_char(s.character);
        system::set_modifier_keys(false, false, false);
    }
    std::vector<event> run()
    {
        ui().execute_queued_events();
        return std::exchange(dispatched, {});
    }

    std::optional<std::string> system_text;
};

} // namespace

TEST_F(label_edit_test, keys_move_the_caret_and_edit_the_text)
{
    struct row {
        const char* name;
        int mode;
        const char* text;
        int anchor, caret; ///< selection before the keys; -1: as edit mode starts
        std::vector<key_step> keys;
        const char* result;
        int result_anchor, result_caret;
    };
    const row rows[] = {
        {"typing replaces the selection", 0, "hello", -1, -1, {typed('x'), typed('y')}, "xy", 2, 2},
        {"ctrl+a selects everything", 0, "hello", 2, 2, {k('A', true)}, "hello", 0, 5},
        {"delete removes at the caret", 0, "hello", 1, 1, {k(46)}, "hllo", 1, 1},
        {"delete at the end does nothing", 0, "hello", 5, 5, {k(46)}, "hello", 5, 5},
        {"delete removes the selection", 0, "hello", 1, 3, {k(46)}, "hlo", 1, 1},
        {"backspace removes before the caret", 0, "hello", 2, 2, {k(8)}, "hllo", 1, 1},
        {"backspace at the start does nothing", 0, "hello", 0, 0, {k(8)}, "hello", 0, 0},
        {"ctrl+backspace cuts at the last separator", 0, "C:\\a\\b", 6, 6, {k(8, true)}, "C:\\a", 4, 4},
        {"ctrl+backspace without separator empties", 0, "abc", 3, 3, {k(8, true)}, "", 0, 0},
        {"home", 0, "hello", 3, 3, {k(36)}, "hello", 0, 0},
        {"shift+home from a selection", 0, "hello", 2, 4, {k(36, false, true)}, "hello", 0, 4},
        {"end", 0, "hello", 1, 1, {k(35)}, "hello", 5, 5},
        {"shift+end from either direction", 0, "hello", 4, 1, {k(35, false, true)}, "hello", 5, 1},
        {"shift+end forward", 0, "hello", 1, 3, {k(35, false, true)}, "hello", 1, 5},
        {"up without selection goes to the start", 2, "ab\ncd", 4, 4, {k(38)}, "ab\ncd", 0, 0},
        {"down without selection goes to the end", 2, "ab\ncd", 1, 1, {k(40)}, "ab\ncd", 5, 5},
        {"up with a selection collapses onto its start", 0, "hello", 1, 4, {k(38)}, "hello", 1, 1},
        {"down with a selection collapses onto its end", 0, "hello", 1, 4, {k(40)}, "hello", 4, 4},
        {"shift+up keeps the column", 2, "abc\ndef", 6, 7, {k(38, false, true)}, "abc\ndef", 6, 3},
        {"shift+down keeps the column", 2, "abc\ndef", 0, 1, {k(40, false, true)}, "abc\ndef", 0, 5},
        {"left", 0, "hello", 3, 3, {k(37)}, "hello", 2, 2},
        {"left at the start stays", 0, "hello", 0, 0, {k(37)}, "hello", 0, 0},
        {"left at a line start goes up", 2, "ab\ncd", 3, 3, {k(37)}, "ab\ncd", 2, 2},
        {"shift+left extends", 0, "hello", 3, 3, {k(37, false, true)}, "hello", 3, 2},
        {"left collapses a selection onto its start", 0, "hello", 4, 1, {k(37)}, "hello", 1, 1},
        {"ctrl+left to the word start", 0, "one two three", 11, 11, {k(37, true)}, "one two three", 8, 8},
        {"ctrl+left just after a blank", 0, "one two", 4, 4, {k(37, true)}, "one two", 3, 3},
        {"right", 0, "hello", 1, 1, {k(39)}, "hello", 2, 2},
        {"right at a line end goes down", 2, "ab\ncd", 2, 2, {k(39)}, "ab\ncd", 3, 3},
        {"right collapses a selection onto its end", 0, "hello", 1, 4, {k(39)}, "hello", 4, 4},
        {"ctrl+right to the next blank", 0, "one two three", 0, 0, {k(39, true)}, "one two three", 3, 3},
        {"ctrl+right from a blank", 0, "one two three", 3, 3, {k(39, true)}, "one two three", 7, 7},
        {"ctrl+shift+right extends", 0, "one two", 0, 0, {k(39, true, true)}, "one two", 0, 3},
        {"ctrl+enter breaks a multi-line text", 2, "ab", 1, 1, {k(13, true)}, "a\nb", 2, 2},
        {"ctrl+enter in wrapped mode", 8, "ab", 2, 2, {k(13, true)}, "ab\n", 3, 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        label* l = field(r.text, r.mode);
        if (r.anchor >= 0) {
            l->selection_anchor_ = r.anchor;
            l->caret_pos_ = r.caret;
        }
        for (const key_step& s : r.keys)
            press(l, s);
        EXPECT_TRUE(l->is_editing());
        EXPECT_EQ(l->get_text(), r.result);
        EXPECT_EQ(l->selection_anchor_, r.result_anchor);
        EXPECT_EQ(l->caret_pos_, r.result_caret);
        ui().remove_widget(l->get_parent(), true);
        run();
    }
}

TEST_F(label_edit_test, home_and_end_at_the_bounds_are_left_to_the_parents)
{
    label* l = field("abc");
    l->selection_anchor_ = l->caret_pos_ = 0;
    EXPECT_FALSE(l->on_key(36, 1));
    EXPECT_FALSE(l->on_key(38, 1));
    l->selection_anchor_ = l->caret_pos_ = 3;
    EXPECT_FALSE(l->on_key(35, 1));
    EXPECT_TRUE(l->on_key(36, 1));
    // A key without a character is not taken; a letter is.
    EXPECT_FALSE(l->on_key(112, 1));
    EXPECT_TRUE(l->on_key('Q', 1));
}

TEST_F(label_edit_test, enter_and_escape_end_the_edit_with_one_event)
{
    label* l = field("hello");
    // A character before any key record belongs to the key that opened the edit.
    EXPECT_FALSE(l->on_char('5'));
    EXPECT_EQ(l->get_text(), "hello");
    press(l, typed('5'));
    l->on_char('6');
    EXPECT_EQ(l->get_text(), "56");
    press(l, k(13));
    EXPECT_FALSE(l->is_editing());
    auto sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event_type, 7);
    EXPECT_EQ(sent[0].s_value, "56");
    EXPECT_EQ(sent[0].s_data, "hello");

    l->set_editing(true);
    press(l, typed('z'));
    EXPECT_EQ(l->get_text(), "z");
    press(l, k(27));
    EXPECT_EQ(l->get_text(), "56");
    sent = run();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].s_value, "56");
    EXPECT_EQ(sent[0].s_data, "");

    // The character of the key that opened the edit is not taken.
    l->set_editing(true);
    EXPECT_FALSE(l->on_char('q'));
    EXPECT_EQ(l->get_text(), "56");
    // Ctrl or Alt alone swallow characters; both together (AltGr) type.
    l->on_key('Q', 1);
    system::set_modifier_keys(true, false, false);
    EXPECT_TRUE(l->on_char('q'));
    system::set_modifier_keys(true, false, true);
    l->on_char('@');
    system::set_modifier_keys(false, false, false);
    EXPECT_EQ(l->get_text(), "@");
    l->set_editing(false);
    run();
}

TEST_F(label_edit_test, search_fields_report_every_change)
{
    label* l = field("", label_text_mode::search);
    l->on_key('A', 1);
    l->on_char('a');
    l->on_char('b');
    press(l, k(8));
    const auto sent = run();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].s_value, "a");
    EXPECT_EQ(sent[1].s_value, "ab");
    EXPECT_EQ(sent[2].s_value, "a");
}

TEST_F(label_edit_test, insertions_are_checked_by_text_mode)
{
    struct row {
        int mode;
        const char* text;
        int from, to; ///< the selection replaced
        const char* inserted;
        const char* result; ///< the text after; equal to `text` when refused
    };
    const row rows[] = {
        {0, "ab", 2, 2, "c\nd", "abc d"},
        {1, "ab", 0, 2, "x", "x"},
        {2, "ab", 1, 1, "\n", "a\nb"},
        {3, "1", 1, 1, ",5", "1.5"},
        {3, "1.5", 3, 3, ".", "1.5"},
        {3, "1", 1, 1, "-", "1"},
        {3, "", 0, 0, "-", "-"},
        {3, "1", 1, 1, "a", "1"},
        {4, "12 34", 5, 5, " ", "12 34"},
        {4, "12", 2, 2, " 3,5", "12 3.5"},
        {4, "12 34", 1, 1, "x", "12 34"},
        {5, "1", 1, 1, "+2", "1+2"},
        {5, "1", 1, 1, "a", "1"},
        {5, "1", 1, 1, ",", "1."},
        {6, "00:00", 5, 5, ".01", "00:00:01"},
        {6, "00:00:01:00", 11, 11, ":", "00:00:01:00"},
        {6, "", 0, 0, "+1", "+1"},
        {6, "1", 1, 1, "a", "1"},
        {7, "12", 2, 2, "3", "123"},
        {7, "12", 2, 2, "x", "12"},
        {8, "ab", 2, 2, "\r\nc", "ab\nc"},
        {9, "ab", 2, 2, "c", "ab"},
        {0, "ab", 2, 2, "\x01\x7f\tc", "abc"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " '" + r.text + "' + '" + r.inserted + "'");
        label* l = field(r.text, r.mode);
        if (r.mode == 7)
            l->set_input_pattern("-?[0-9]*");
        l->selection_anchor_ = r.from;
        l->caret_pos_ = r.to;
        const bool taken = l->insert_text(r.inserted);
        EXPECT_EQ(l->get_text(), r.result);
        EXPECT_EQ(taken, std::string(r.result) != r.text);
        ui().remove_widget(l->get_parent(), true);
        run();
    }
    EXPECT_TRUE(label::matches_regex("", ""));
    EXPECT_FALSE(label::matches_regex("a", "("));
    // The regex matcher recurses per character: long texts are refused.
    EXPECT_FALSE(label::matches_regex(std::string(200000, '1'), "[0-9]*"));
}

TEST_F(label_edit_test, number_pair_fields_keep_their_blank)
{
    label* l = field("12 34", label_text_mode::number_pair);
    EXPECT_EQ(l->selection_anchor_, 0);
    EXPECT_EQ(l->caret_pos_, 2);
    press(l, k(9));
    EXPECT_EQ(l->selected_text(), "34");
    press(l, k(9));
    EXPECT_EQ(l->selected_text(), "12");
    press(l, k(32));
    EXPECT_EQ(l->selected_text(), "34");
    l->selection_anchor_ = l->caret_pos_ = 2;
    press(l, k(46));
    l->selection_anchor_ = l->caret_pos_ = 3;
    press(l, k(8));
    EXPECT_EQ(l->get_text(), "12 34");
    press(l, k(46));
    EXPECT_EQ(l->get_text(), "12 4");
    l->set_editing(false);
    run();
}

TEST_F(label_edit_test, tab_walks_the_time_code_fields_and_wraps)
{
    label* l = field("00:01:02:03", label_text_mode::time_code);
    const char* forward[] = {"01", "02", "03", "00", "01"};
    for (const char* expected : forward) {
        press(l, k(9));
        EXPECT_EQ(l->selected_text(), expected);
    }
    const char* backward[] = {"00", "03", "02", "01", "00"};
    for (const char* expected : backward) {
        press(l, k(9, false, true));
        EXPECT_EQ(l->selected_text(), expected);
    }
    // A colon-free text is selected whole.
    l->set_editing(false);
    run();
    l->set_text("5");
    l->set_editing(true);
    press(l, k(9));
    EXPECT_EQ(l->selected_text(), "5");
    l->set_editing(false);
    run();
}

TEST_F(label_edit_test, leaving_converts_expressions_and_time_codes)
{
    label* l = field("", label_text_mode::expression);
    l->insert_text("1/3");
    l->set_editing(false);
    EXPECT_EQ(l->get_text(), "0.3333");
    l->set_editing(true);
    l->insert_text("2*(3");
    l->set_editing(false);
    EXPECT_EQ(l->get_text(), "2*(3");
    // Escape brings the old text back and evaluates it again.
    l->set_text("640.0000");
    l->set_editing(true);
    l->insert_text("9");
    press(l, k(27));
    EXPECT_EQ(l->get_text(), "640.0000");

    timing::set_default_frame_rate(25000);
    label* t = field("00:00:01:00", label_text_mode::time_code);
    t->insert_text("10");
    t->set_editing(false);
    EXPECT_EQ(t->get_text(), "00:00:00:10");
    const auto sent = run();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().s_value, "00:00:00:10");
    EXPECT_EQ(sent.back().s_data, "00:00:01:00");

    // Another mode never evaluates.
    label* plain = field("", 0);
    plain->insert_text("1+1");
    plain->set_editing(false);
    EXPECT_EQ(plain->get_text(), "1+1");
    timing::set_default_frame_rate(0);
    run();
}

TEST_F(label_edit_test, expressions_evaluate_numbers_operators_and_functions_only)
{
    struct row {
        const char* text;
        const char* result; ///< null: not evaluated
    };
    const row rows[] = {
        {"2+3*4", "14.0000"}, {"(2+3)*4", "20.0000"}, {"pi*2", nullptr},       {"_pi*2", nullptr},
        {"abs(-3)", "3.0000"}, {"max(1,5)", "5.0000"}, {"1/0", "inf"},         {"-1/0", "-inf"},
        {"12abc", nullptr},    {"", nullptr},          {"2^10", "1024.0000"}, {"-1/8", "-0.1250"},
        {"1920/3", "640.0000"}, {"x", nullptr},        {"((", nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        double v = 0;
        const bool ok = evaluate_expression(r.text, v);
        EXPECT_EQ(ok, r.result != nullptr);
        if (ok && r.result) {
            EXPECT_EQ(format_expression_value(v), r.result);
        }
    }
    double v = 0;
    EXPECT_FALSE(evaluate_expression(std::string(max_checked_text, '1') + "+1", v));
}

TEST_F(label_edit_test, infinities_and_nans_are_printed_by_kind)
{
    auto from_bits = [](std::uint64_t bits) {
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    struct row {
        double value;
        const char* text;
    };
    const row rows[] = {
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {from_bits(0x7FF8000000000000ull), "nan"},
        {from_bits(0xFFF8000000000000ull), "-nan(ind)"},
        {from_bits(0x7FF0000000000001ull), "nan(snan)"},
        {from_bits(0xFFF0000000000001ull), "-nan(snan)"},
        {from_bits(0x7FF8000000000001ull), "nan"},
        {from_bits(0xFFF8000000000001ull), "-nan"},
        {2.0, "2.0000"},
        {-0.0, "-0.0000"},
    };
    for (const row& r : rows)
        EXPECT_EQ(format_expression_value(r.value), r.text);
    EXPECT_GT(format_expression_value(1e308).size(), 300u);
}

TEST_F(label_edit_test, copy_and_paste_go_through_the_clipboard)
{
    label* l = field("hello world");
    l->selection_anchor_ = 6;
    l->caret_pos_ = 11;
    press(l, k('C', true));
    ASSERT_TRUE(system_text.has_value());
    EXPECT_EQ(*system_text, "world");
    EXPECT_EQ(clipboard::instance().get_type(), clipboard_item::text_type);
    // An empty selection copies nothing.
    system_text = "kept";
    l->selection_anchor_ = l->caret_pos_ = 0;
    press(l, k('C', true));
    EXPECT_EQ(*system_text, "kept");
    // Ctrl+Shift+V is no paste.
    press(l, k('V', true, true));
    EXPECT_EQ(l->get_text(), "hello world");
    press(l, k('V', true));
    EXPECT_EQ(l->get_text(), "kepthello world");

    // Text of another program: control characters dropped, line breaks by mode.
    system_text = std::string("a\tb\r\nc\x01");
    l->selection_anchor_ = 0;
    l->caret_pos_ = 15;
    press(l, k('V', true));
    EXPECT_EQ(l->get_text(), "ab c");
    label* multi = field("", label_text_mode::multi_line);
    press(multi, k('V', true));
    EXPECT_EQ(multi->get_text(), "ab\nc");

    // A clipboard of megabytes is cut before it is laid out or checked.
    system_text = std::string(8 << 20, '7');
    label* pattern = field("", label_text_mode::regex);
    pattern->set_input_pattern("[0-9]*");
    press(pattern, k('V', true));
    EXPECT_EQ(pattern->get_text(), "") << "a cut paste longer than a pattern check takes is refused";
    label* big = field("", 0);
    press(big, k('V', true));
    EXPECT_EQ(big->get_text().size(), max_paste_bytes);
    big->set_editing(false);
    run();
}

TEST_F(label_edit_test, positions_outside_the_text_are_clamped)
{
    label* l = field("ab\ncd", label_text_mode::multi_line);
    ASSERT_EQ(l->lines().size(), 2u);
    EXPECT_EQ(l->line_column_of(4), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(l->line_column_of(2), (std::pair<int, int>{0, 2}));
    EXPECT_EQ(l->line_column_of(99), (std::pair<int, int>{1, 2}));
    EXPECT_EQ(l->index_of(7, 9), 5);
    EXPECT_EQ(l->index_of(-3, -3), 0);
    // Keys on a caret far outside the text act on the clamped caret.
    l->selection_anchor_ = l->caret_pos_ = 1000;
    press(l, k(8));
    EXPECT_EQ(l->get_text(), "ab\nc");

    // Display lines read from a file that disagree with the text.
    label other("", 3);
    std::istringstream is("<label>\n<label_item> </label_item> <label_info_item>\n\n<label_name>\nfar too long "
                          "a line\n</label_name>\n\n<label_width>\n10 </label_width> </label_info_item>\n"
                          "<label_info_item>\n\n<label_name>\nx\n</label_name>\n\n<label_width>\n1 </label_width> "
                          "</label_info_item>\n<text_mode> 2 </text_mode> </label>\n");
    other.read_xml(is);
    ASSERT_EQ(other.lines().size(), 2u);
    for (int i = -2; i < 30; ++i) {
        const auto [line, column] = other.line_column_of(i);
        EXPECT_GE(line, 0);
        EXPECT_GE(column, 0);
        EXPECT_LE(other.index_of(line, column), static_cast<int>(other.get_text().size()));
    }
}

TEST_F(label_edit_test, the_pointer_places_the_caret_and_selects_words)
{
    label* l = field("alpha beta gamma");
    l->set_text_alignment(1, 1);
    const auto& font = l->get_font();
    auto& fonts = font_manager::instance();
    ASSERT_NE(fonts.get_font(font), nullptr);
    const int o = l->line_offset_x(l->lines()[0].label_width);
    // The caret walks character advances one by one.
    auto advances = [&](const std::string& s, int column) {
        int x = 0;
        for (int i = 0; i < column; ++i)
            x += fonts.text_width(std::string(1, s[static_cast<std::size_t>(i)]), font);
        return x;
    };
    auto x_of = [&](int column) { return o + advances("alpha beta gamma", column); };
    auto mouse = [](int state, int x) {
        mouse_event e;
        e.state = state;
        e.local = {x, 2};
        return e;
    };
    // Press, drag and release select between the nearest character boundaries.
    EXPECT_TRUE(l->on_mouse_event(mouse(0, x_of(2) + 1)));
    EXPECT_TRUE(l->mouse_selecting_);
    EXPECT_TRUE(l->on_key('X', 1)) << "keys are swallowed while the pointer selects";
    EXPECT_EQ(l->get_text(), "alpha beta gamma");
    EXPECT_TRUE(l->on_mouse_event(mouse(3, x_of(8) - 1)));
    EXPECT_TRUE(l->on_mouse_event(mouse(1, x_of(8) - 1)));
    EXPECT_FALSE(l->mouse_selecting_);
    EXPECT_EQ(l->selected_text(), "pha be");
    EXPECT_FALSE(l->on_mouse_event(mouse(3, x_of(3))));
    // A double click selects the word under the pointer; on a blank the word before it.
    EXPECT_TRUE(l->on_mouse_event(mouse(4, x_of(7) + 1)));
    EXPECT_EQ(l->selected_text(), "beta");
    EXPECT_TRUE(l->on_mouse_event(mouse(4, x_of(10))));
    EXPECT_EQ(l->selected_text(), "beta");
    EXPECT_TRUE(l->on_mouse_event(mouse(4, x_of(15))));
    EXPECT_EQ(l->selected_text(), "gamma");
    l->set_editing(false);
    run();

    // A press on an editable label that is not being edited selects it all.
    EXPECT_TRUE(l->on_mouse_event(mouse(0, 3)));
    EXPECT_TRUE(l->is_editing());
    EXPECT_EQ(l->selected_text(), "alpha beta gamma");
    l->set_editing(false);
    run();

    // Number pairs: a drag stays in the number it started in.
    label* pair = field("12 34", label_text_mode::number_pair);
    pair->set_text_alignment(1, 1);
    const int po = pair->line_offset_x(pair->lines()[0].label_width);
    auto px = [&](int column) { return po + advances("12 34", column); };
    pair->on_mouse_event(mouse(0, px(4)));
    pair->on_mouse_event(mouse(1, px(0)));
    EXPECT_EQ(pair->selected_text(), "3");
    pair->set_editing(false);
    run();
}

TEST_F(label_edit_test, focus_loss_and_the_pattern_setter)
{
    widget* panel = add_panel(2, 0, 0, 200, 100);
    auto* l = new label("abc", 9);
    panel->add_item(l);
    l->set_editable(true);
    EXPECT_EQ(l->get_cursor(), 32513);
    ui().set_focus(l);
    l->set_editing(true);
    ui().set_focus(panel);
    EXPECT_FALSE(l->is_editing());
    int texts = 0;
    for (const event& e : run())
        texts += e.id == 9 && e.event_type == 7;
    EXPECT_EQ(texts, 1);
    l->set_editable(false);
    EXPECT_EQ(l->get_cursor(), 32512);
    l->set_input_pattern("[a-c]*");
    EXPECT_EQ(l->text_mode(), label_text_mode::regex);

    EXPECT_EQ(key_to_text('A', false), "a");
    EXPECT_EQ(key_to_text('A', true), "A");
    EXPECT_EQ(key_to_text('1', true), "!");
    EXPECT_EQ(key_to_text(107, false), "+");
    EXPECT_EQ(key_to_text(107, true), "");
    EXPECT_EQ(key_to_text(108, false), "");
    EXPECT_EQ(key_to_text(186, true), ":");
    EXPECT_EQ(key_to_text(222, false), "'");
    EXPECT_EQ(key_to_text(223, false), "");
    EXPECT_EQ(count_char("a b c", ' '), 2);
}

} // namespace kesa::test
