#include "kesa/sg/editor/editor_events.h"

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/primitive_records.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_animation_key_interface.h"
#include "kesa/sg/trd_file_dialogs.h"

namespace kesa::sg {

namespace {

// The toolkit's event kind of an answer raised without its dialog.
constexpr int dialog_answer_kind = 42;

void run_export_command(scene_graph& sg, std::int32_t base_id)
{
    kglui::event answer;
    answer.id = base_id + export_primitives_answer_offset;
    // The toolkit's dialog sends the answer later; the desktop's has it now.
    if (const auto chosen = open_primitive_file_dialog(answer, true))
        handle_export_event(sg, *chosen);
}

void run_import_command(scene_graph& sg, std::int32_t base_id, undoable_object* undo_owner)
{
    kglui::event answer;
    answer.id = base_id + import_primitives_answer_offset;
    answer.event_type = dialog_answer_kind;
    const auto chosen = open_primitive_file_dialog(answer, false);
    if (!chosen || !chosen->b_value)
        return;
    // Through the toolkit, so that the import reaches the other servers and
    // the undo history as any answer does.
    if (kglui::kglui_interface::has_instance())
        kglui::kglui_interface::instance().dispatch_event(*chosen);
    else
        handle_import_event(sg, undo_owner, *chosen);
}

} // namespace

bool handle_editor_event(scene_graph& sg, std::int32_t base_id, undoable_object* undo_owner, const kglui::event& e)
{
    if (sg.animation_keys().handle_event(e))
        return true;
    const std::int64_t offset = static_cast<std::int64_t>(e.id) - base_id;
    switch (offset) {
    case export_primitives_command_offset:
        if (!e.network_event)
            run_export_command(sg, base_id);
        return true;
    case import_primitives_command_offset:
        if (!e.network_event)
            run_import_command(sg, base_id, undo_owner);
        return true;
    case export_primitives_answer_offset: handle_export_event(sg, e); return true;
    case import_primitives_answer_offset: handle_import_event(sg, undo_owner, e); return true;
    case primitive_record_event_offset: handle_primitive_record_event(sg, base_id, e); return true;
    default: return false;
    }
}

} // namespace kesa::sg
