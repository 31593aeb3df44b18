// Refusing an id typed into the Cue Editor: the report and the restored field.
#pragma once

#include <cstdint>
#include <string>

namespace kesa {

/// What the refusal needs of the Cue Editor's owner (the cue interface).
class cue_editor_owner {
public:
    /// Offset of the "Cue ID :" field from the editor's first event id.
    static constexpr std::int32_t id_field_offset = 41;

    /// The Cue Editor's first event id.
    virtual std::int32_t get_cue_editor_first_id() const = 0;
    /// The id of the cue being edited.
    virtual std::int32_t get_edited_cue_id() const = 0;
    /// Sets the value of the editor's control `control_id` without raising an event.
    virtual void set_cue_editor_value(std::int32_t control_id, double value) = 0;

protected:
    ~cue_editor_owner() = default;
};

/// Logs `message` as a WARNING without channel and puts the edited cue's id
/// back into the editor's id field.
void cue_editor_reject_id(cue_editor_owner& cues, const std::string& message);

} // namespace kesa
