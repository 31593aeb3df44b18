// A refused cue id puts the edited cue's id back into a real editor's field,
// without an event, and logs the refusal.
#include "kesa/cue_editor_panel.h"
#include "tests/kglui/kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

using cue_editor_panel_test = kglui_fixture;

TEST_F(cue_editor_panel_test, a_refused_id_restores_the_field)
{
    constexpr int first = 70000;
    widget* editor = add_panel(first, 0, 0, 300, 200);
    auto* id_field = new slider("Cue ID :", first + cue_editor_owner::id_field_offset, 12, -100000, 100000);
    editor->add_item(id_field);
    auto* name_field = new label("7", first + 3);
    editor->add_item(name_field);

    cue_editor_panel cues(editor, first);
    cues.set_edited_cue_id(12);
    id_field->set_value_silent(-5); // what the operator typed
    dispatched.clear();
    log_capture logged;
    cue_editor_reject_id(cues, "Cue Editor: cannot assign a negative ID to a cue!");
    ui().execute_queued_events();
    EXPECT_DOUBLE_EQ(id_field->get_value(), 12);
    EXPECT_TRUE(dispatched.empty());
    ASSERT_EQ(logged.containing("Cue Editor: cannot assign a negative ID to a cue!").size(), 1u);
    EXPECT_EQ(logged.records().back().level, log_level_warning);

    // A text field gets the integer text; an unknown control or no editor is ignored.
    cues.set_cue_editor_value(first + 3, 42);
    EXPECT_EQ(name_field->get_text(), "42");
    cues.set_cue_editor_value(first + 99, 1);
    cue_editor_panel none(nullptr, first);
    none.set_cue_editor_value(first + 41, 1);
}

} // namespace kesa::test
