// Renaming a container in place: a double click on an editable title opens
// the rename pop-up over the container; Enter gives the container the new
// name and tells its listeners, a click elsewhere keeps the old one.
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/rename_editor.h"
#include "kesa/kesa_utils.h"

namespace kesa::kglui {

void container::start_title_edit()
{
    if (title_editing_ || !title_editable_)
        return;
    // A second editor would leave the first open and unowned: refuse it.
    if (!report_assertion(label_editor_w_ == nullptr, "label_editor_w_ == 0", "kesa/gl/ui/kglui/container_impl", 3200))
        return;
    title_editing_ = true;
    text_before_edit_ = text_;
    const point at = get_absolute_position();
    label_editor_w_ = open_rename_editor(
        *this, [at](point) { return at; },
        [](item& self, const event& e) { static_cast<container&>(self).on_title_edit_event(e); });
}

void container::on_title_edit_event(const event& e)
{
    if (e.event_type != 7 && e.event_type != event_types::hidden)
        return;
    close_rename_editor(label_editor_w_, this);
    title_editing_ = false;
    if (e.event_type == 7) {
        set_text(e.s_value);
        emit_event(7);
    }
}

} // namespace kesa::kglui
