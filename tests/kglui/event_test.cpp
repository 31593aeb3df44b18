// The event record: defaults, deep copies, its text form written and read
// back byte for byte, the older form, and texts from outside that must not
// nest without bound.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kesa/gl/ui/kglui/event.h"
#include "tests/support/test_support.h"

using namespace kesa::kglui;

namespace {

event full_event()
{
    event e(12, 4501, 2.5);
    e.event_type = 12;
    e.event_name = "Opacity & <fade>\nsecond line";
    e.string_id = "layer 1";
    e.caller_id = 77;
    e.caller_string_id = "caller";
    e.i_value = -3;
    e.b_value = true;
    e.s_value = "a<b&c";
    e.l_value = {1, 2, 3};
    e.l_value_ids = {10, 20};
    e.external_trigger = true;
    e.remote_event = true;
    e.need_remote_update = true;
    e.a_data = 0.1;
    e.b_data = 1e300;
    e.c_data = -0.0;
    e.d_data = 123456789.123;
    e.s_data = "extra";
    e.mouse_state = 3;
    e.key_modifiers_state = {true, false, true};
    e.network_event = true;
    return e;
}

std::string written(const event& e)
{
    std::ostringstream os;
    event::write_xml(os, e);
    return os.str();
}

} // namespace

TEST(kglui_event, defaults_and_constructors)
{
    const event d;
    EXPECT_EQ(d.id, -1);
    EXPECT_EQ(d.event_type, -1);
    EXPECT_EQ(d.mouse_state, -1);
    EXPECT_EQ(d.a_data, -1.0);
    EXPECT_EQ(d.d_data, -1.0);
    const event b(3, 5, true);
    EXPECT_EQ(b.value_type, 3);
    EXPECT_EQ(b.d_value, 1.0);
    EXPECT_EQ(b.i_value, 1);
    EXPECT_TRUE(b.b_value);
    const event i(3, 5, 7);
    EXPECT_EQ(i.value_type, 2);
    EXPECT_EQ(i.d_value, 7.0);
    EXPECT_EQ(event(3, 5).value_type, 1);
    EXPECT_STREQ(event_type_name(42), "Fold Event");
    EXPECT_STREQ(event_type_name(15), "Invalid Event Type");
    EXPECT_STREQ(event_type_name(-1), "Invalid Event Type");
    EXPECT_STREQ(event_type_name(33), "Auto Value Event");
}

TEST(kglui_event, copies_are_deep_and_assignment_replaces_nested_events)
{
    auto source = std::make_unique<event>(full_event());
    source->undo_event = std::make_unique<event>(1, 2, 0.5);
    event copy(*source);
    ASSERT_NE(copy.undo_event, nullptr);
    EXPECT_NE(copy.undo_event.get(), source->undo_event.get());
    EXPECT_EQ(copy.redo_event, nullptr);
    source.reset();
    EXPECT_EQ(copy.undo_event->d_value, 0.5);

    event target;
    target.undo_event = std::make_unique<event>(9, 9);
    target.redo_event = std::make_unique<event>(9, 9);
    target = copy;
    EXPECT_EQ(target.redo_event, nullptr);
    EXPECT_EQ(target.undo_event->id, 2);
    const event* nested = target.undo_event.get();
    target = target; // self-assignment keeps everything
    EXPECT_EQ(target.undo_event.get(), nested);
}

TEST(kglui_event, text_form_round_trips_byte_for_byte)
{
    event e = full_event();
    e.undo_event = std::make_unique<event>(full_event());
    e.redo_event = std::make_unique<event>(4, 5, 6);
    e.redo_event->remote_event = true;
    const std::string text = written(e);
    EXPECT_NE(text.find("<s>\na&lt;b&amp;c\n</s>\n"), std::string::npos);
    EXPECT_NE(text.find("<kms>\n<kms>\n</cd> 1</ad> 0</sd> 1\n</kms>\n\n</kms>\n"), std::string::npos);
    EXPECT_EQ(text.rfind("</kglui_event_v2>\n"), text.size() - 18);

    std::istringstream is(text + "<next>");
    event back;
    ASSERT_TRUE(event::read_xml(is, back));
    EXPECT_EQ(written(back), text);
    EXPECT_EQ(back.event_name, e.event_name);
    EXPECT_TRUE(back.remote_event);
    ASSERT_NE(back.redo_event, nullptr);
    EXPECT_TRUE(back.redo_event->remote_event);
    EXPECT_EQ(back.redo_event->id, 5);
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "<next>");
}

TEST(kglui_event, reading_edge_cases)
{
    // Undo without redo writes neither; an empty list writes no element.
    event half;
    half.undo_event = std::make_unique<event>();
    const std::string text = written(half);
    EXPECT_EQ(text.find("<ue>"), std::string::npos);
    EXPECT_EQ(text.find("<lv>"), std::string::npos);

    // Fields missing from the text come back at their defaults.
    std::istringstream sparse("<kglui_event_v2>\n<id>\n5\n</id>\n</kglui_event_v2>\n");
    event e = full_event();
    ASSERT_TRUE(event::read_xml(sparse, e));
    EXPECT_EQ(e.id, 5);
    EXPECT_EQ(e.mouse_state, -1);
    EXPECT_TRUE(e.l_value.empty());

    // Another element: stream and event untouched.
    std::istringstream other("<something>\n1\n</something>\n");
    event untouched = full_event();
    EXPECT_FALSE(event::read_xml(other, untouched));
    EXPECT_EQ(untouched.id, 4501);
    std::string token;
    other >> token;
    EXPECT_EQ(token, "<something>");
}

TEST(kglui_event, key_modifier_records_in_any_order)
{
    const struct {
        const char* text;
        key_modifiers expected;
    } cases[] = {
        {"<kms>\n</cd> 1</ad> 0</sd> 0\n</kms>\n", {true, false, false}},
        {"<kms>\n</sd> 1</cd> 1\n</kms>\n", {true, false, true}},
        {"<kms>\n</ad> 1 junk </sd> 0\n</kms>\n", {false, true, false}},
    };
    for (const auto& c : cases) {
        std::istringstream is(c.text);
        key_modifiers k;
        key_modifiers::read_xml(is, k);
        EXPECT_EQ(k, c.expected) << c.text;
    }
}

TEST(kglui_event, older_form_table)
{
    const struct {
        const char* text;
        std::function<void(const event&)> check;
    } cases[] = {
        {"<kglui_event>\n<kglui_id>\n12\n</kglui_id>\n<kglui_type>\n4\n</kglui_type>\n</kglui_event>\n",
         [](const event& e) {
             EXPECT_EQ(e.id, 12);
             EXPECT_EQ(e.type, 4);
         }},
        {"<kglui_event>\n<kglui_s_value>\nline one\nline two\n</kglui_s_value>\n</kglui_event>\n",
         [](const event& e) { EXPECT_EQ(e.s_value, "line one\nline two"); }},
        {"<kglui_event>\n<kglui_l_value>\n1\n2\n3\n</kglui_l_value>\n<kglui_d_value>\n0.25\n</kglui_d_value>\n"
         "</kglui_event>\n",
         [](const event& e) {
             EXPECT_EQ(e.l_value, (std::vector<int>{1, 2, 3}));
             EXPECT_EQ(e.d_value, 0.25);
         }},
        {"<kglui_event>\n<key_modifiers_state>\n<kms>\n</sd> 1</cd> 0</ad> 1\n</kms>\n</key_modifiers_state>\n"
         "<kglui_undo_event>\n<kglui_event_v2>\n<id>\n3\n</id>\n</kglui_event_v2>\n</kglui_undo_event>\n"
         "</kglui_event>\n",
         [](const event& e) {
             EXPECT_EQ(e.key_modifiers_state, (key_modifiers{false, true, true}));
             ASSERT_NE(e.undo_event, nullptr);
             EXPECT_EQ(e.undo_event->id, 3);
         }},
        // A misspelt end tag is reported and reading goes on.
        {"<kglui_event>\n<kglui_id>\n8\n</kglui_ix>\n<kglui_event_type>\n5\n</kglui_event_type>\n</kglui_event>\n",
         [](const event& e) {
             EXPECT_EQ(e.id, 8);
             EXPECT_EQ(e.event_type, 5);
         }},
    };
    for (const auto& c : cases) {
        std::istringstream is(c.text);
        event e;
        ASSERT_TRUE(event::read_xml(is, e)) << c.text;
        c.check(e);
    }
}

TEST(kglui_event, nesting_beyond_the_cap_is_refused)
{
    auto nested_text = [](int levels, const char* tag) {
        std::string open;
        std::string close;
        for (int i = 0; i < levels; ++i) {
            open += "<kglui_event_v2>\n<" + std::string(tag) + ">\n";
            close += "</" + std::string(tag) + ">\n</kglui_event_v2>\n"; // all levels close alike
        }
        return open + "<kglui_event_v2>\n<id>\n1\n</id>\n</kglui_event_v2>\n" + close;
    };
    {
        std::istringstream is(nested_text(max_event_nesting, "ue"));
        event e;
        EXPECT_TRUE(event::read_xml(is, e));
    }
    for (const char* tag : {"ue", "re"}) {
        kesa::test::log_capture log;
        std::istringstream is(nested_text(20000, tag));
        event e;
        EXPECT_FALSE(event::read_xml(is, e));
        EXPECT_FALSE(log.containing("nested deeper than").empty());
    }
    kesa::test::log_capture log;
    std::string old;
    for (int i = 0; i < 1000; ++i)
        old += "<kglui_event>\n<kglui_undo_event>\n";
    std::istringstream is(old);
    event e;
    EXPECT_FALSE(event::read_xml(is, e));
    EXPECT_FALSE(log.containing("nested deeper than").empty());
}
