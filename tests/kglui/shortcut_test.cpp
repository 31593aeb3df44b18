// Shortcut records: registration with replacement, the text form, key
// names, the lookup by event id and the word search.
#include "kglui_test_support.h"

namespace kesa::test {

using shortcuts = kglui_fixture;

TEST_F(shortcuts, registration_replaces_overlapping_phases_only)
{
    ui().add_item_shortcut(5, shortcut("Save", "File", 'S', true, false, false, 1, 2, false));
    ui().add_item_shortcut(5, shortcut("Other", "File", 'O', true, false, false, 2, 2, false));
    ui().add_item_shortcut(5, shortcut("Save again", "File", 'S', true, false, false, 3, 2, false));
    ui().add_item_shortcut(5, shortcut("Save on release", "File", 'S', true, false, false, 4, 8, false));
    const auto found = ui().search_item_shortcuts("");
    ASSERT_EQ(found.at(5).size(), 3u);
    EXPECT_EQ(found.at(5)[0].name, "Other");
    EXPECT_EQ(found.at(5)[1].name, "Save again");
    EXPECT_EQ(found.at(5)[2].name, "Save on release");

    ui().add_global_shortcut(shortcut("G", "Global", 'S', true, false, false, 3, 2, false));
    ui().add_item_shortcut(2, shortcut("I", "Panel", 'X', false, false, false, 3, 2, false));
    const auto for_event = ui().shortcuts_for_event(3);
    ASSERT_EQ(for_event.size(), 3u);
    EXPECT_EQ(for_event[0].name, "G");
    EXPECT_EQ(for_event[1].name, "I");
    EXPECT_EQ(for_event[2].name, "Save again");
}

TEST_F(shortcuts, text_form_and_key_names)
{
    const struct {
        shortcut s;
        const char* text;
    } cases[] = {
        {shortcut("", "", 'Z', true, false, true, 0, 2, false), "Ctrl+Shift+Z"},
        {shortcut("", "", 46, true, true, false, 0, 2, false), "Ctrl+Alt+Del"},
        {shortcut("", "", 112, true, true, true, 0, 2, false), "Ctrl+Shift+Alt+F1 "},
        {shortcut("", "", 123, false, false, false, 0, 2, false), "F12"},
        {shortcut("", "", 250, true, false, false, 0, 2, false), "Ctrl+"},
        {shortcut("", "", 100, false, false, false, 0, 2, false), "NUM 4"},
        {shortcut("", "", 108, false, false, false, 0, 2, false), "\\"},
        {shortcut("", "", 220, false, false, false, 0, 2, false), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.s.to_string(), c.text);
}

TEST_F(shortcuts, word_search)
{
    ui().add_global_shortcut(shortcut("Select Previous UI Container", "Global", 9, true, false, false, 1, 2, false));
    ui().add_global_shortcut(shortcut("Select Next UI Container", "Global", 9, true, false, true, 2, 2, false));
    ui().add_global_shortcut(shortcut("Play/Pause", "Transport", 32, false, false, false, 3, 2, false));
    ui().add_item_shortcut(7, shortcut("Rename", "Media", 113, false, false, false, 4, 2, false));
    EXPECT_EQ(ui().search_global_shortcuts("  ").size(), 3u);
    EXPECT_EQ(ui().search_global_shortcuts("ctrl tab").size(), 2u);
    EXPECT_EQ(ui().search_global_shortcuts("GLOBAL").size(), 2u);
    EXPECT_EQ(ui().search_global_shortcuts("pause space").size(), 1u);
    EXPECT_TRUE(ui().search_item_shortcuts("nothing like it").empty());
    EXPECT_EQ(ui().search_item_shortcuts("f2").at(7).size(), 1u);
}

TEST_F(shortcuts, phase_bits_beyond_the_word_are_reported_and_never_fire)
{
    const shortcut s("x", "", 'X', false, false, false, 1, -1, false);
    EXPECT_TRUE(s.matches('X', false, false, false, 3));
    EXPECT_FALSE(s.matches('X', false, false, false, 40));
    EXPECT_FALSE(s.matches('X', true, false, false, 1));
}

} // namespace kesa::test
