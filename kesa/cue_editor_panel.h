// The Cue Editor's owner over a toolkit container: what the id refusal needs
// of the editor, kept apart from the cue interface's other work.
#pragma once

#include <cstdint>

#include "kesa/cue_editor_id.h"

namespace kesa {

namespace kglui {
class container;
} // namespace kglui

class cue_editor_panel : public cue_editor_owner {
public:
    /// `editor` holds the Cue Editor's controls (not owned; may be null).
    cue_editor_panel(kglui::container* editor, std::int32_t first_id) : editor_(editor), first_id_(first_id) {}

    void set_edited_cue_id(std::int32_t id) { edited_cue_id_ = id; }

    std::int32_t get_cue_editor_first_id() const override { return first_id_; }
    std::int32_t get_edited_cue_id() const override { return edited_cue_id_; }
    /// A value field (slider) takes the number, a text field its integer
    /// text; neither raises an event. Nothing without an editor.
    void set_cue_editor_value(std::int32_t control_id, double value) override;

private:
    kglui::container* editor_;
    std::int32_t first_id_;
    std::int32_t edited_cue_id_ = -1;
};

} // namespace kesa
