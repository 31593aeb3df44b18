// The Cue Editor's id refusal.
#include "kesa/cue_editor_id.h"

#include "kesa/log_stream.h"

namespace kesa {

void cue_editor_reject_id(cue_editor_owner& cues, const std::string& message)
{
    log_warning() << message;
    cues.set_cue_editor_value(cues.get_cue_editor_first_id() + cue_editor_owner::id_field_offset,
                              static_cast<double>(cues.get_edited_cue_id()));
}

} // namespace kesa
