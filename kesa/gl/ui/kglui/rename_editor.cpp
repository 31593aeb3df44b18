// The rename pop-up of toggles and container titles.
#include "kesa/gl/ui/kglui/rename_editor.h"

#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::kglui {

std::unique_ptr<pop_up_widget> open_rename_editor(item& owner, const std::function<point(point)>& place,
                                                  const std::function<void(item&, const event&)>& on_event)
{
    return open_field_editor(owner, owner.get_text(), label_text_mode::plain, place, on_event);
}

std::unique_ptr<pop_up_widget> open_field_editor(item& owner, const std::string& text, int text_mode,
                                                 const std::function<point(point)>& place,
                                                 const std::function<void(item&, const event&)>& on_event)
{
    const item_ref alive = owner.ref();
    const auto callback = [alive, on_event](event e) {
        if (item* it = alive.get())
            on_event(*it, e);
    };
    auto* field = new label(text, invalid_id);
    field->set_text_mode(text_mode);
    field->set_editable(true);
    field->set_editing(true);
    field->set_auto_size(true);
    field->set_auto_size(false);
    field->set_callback(callback);
    auto editor = std::make_unique<pop_up_widget>("", invalid_id);
    editor->set_callback(callback);
    editor->set_edge_offset(0);
    editor->add_item(field);
    const point at = place(field->get_size());
    editor->set_position(at);
    editor->set_placement(0);
    auto& ui = kglui_interface::instance();
    ui.set_pop_up(editor.get());
    if (ui.focused_item() != field)
        ui.set_focus(field);
    return editor;
}

void close_rename_editor(std::unique_ptr<pop_up_widget>& editor, item* owner)
{
    auto& ui = kglui_interface::instance();
    // A pop-up that replaced the editor stays open.
    if (editor && ui.pop_up() == editor.get())
        ui.set_pop_up(nullptr);
    editor.reset();
    if (!ui.focused_item() && owner)
        ui.set_focus(owner);
}

} // namespace kesa::kglui
