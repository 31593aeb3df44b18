// The "Add Preset..." dialog of the scene presets: a name field and the
// "Apply" and "Cancel" buttons, with Return and Escape bound to them.
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_animation_key_interface.h"

namespace kesa::sg {

namespace {

constexpr std::int32_t dialog_offset = 133;
constexpr std::int32_t name_offset = 134;
constexpr std::int32_t apply_offset = 135;
constexpr std::int32_t cancel_offset = 136;
constexpr int return_key = 13;
constexpr int escape_key = 27;

kglui::container* build_dialog(std::int32_t b, const std::string& preset_name)
{
    auto& ui = kglui::kglui_interface::instance();
    auto* dialog = new kglui::widget("Add Preset...", b + dialog_offset, true, true, false, {0, 0});
    dialog->set_edge_offset(10);
    dialog->set_item_spacing(10);
    ui.add_widget(dialog);
    dialog->set_shortcuts({
        kglui::shortcut("Apply", "Add Preset...", return_key, false, false, false, b + apply_offset, 2, false),
        kglui::shortcut("Cancel", "Add Preset...", escape_key, false, false, false, b + cancel_offset, 2, false),
    });
    auto* caption = new kglui::label("Preset Name : ", kglui::invalid_id);
    caption->set_size(kglui::default_item_width, kglui::default_item_height);
    dialog->add_item(caption);
    auto* field = new kglui::label(preset_name, b + name_offset);
    field->set_min_width(kglui::default_item_width);
    field->set_max_width(kglui::default_item_width);
    field->set_style(15);
    field->set_editable(true);
    dialog->add_item(field);
    auto* buttons = new kglui::widget("", kglui::invalid_id, true, false, true, {0, 0});
    buttons->set_layout_direction(1);
    buttons->add_item(new kglui::button("Apply", b + apply_offset));
    buttons->add_item(new kglui::button("Cancel", b + cancel_offset));
    dialog->add_item(buttons);
    return dialog;
}

} // namespace

void sg_animation_key_interface::show_add_preset_dialog(bool show, const std::string& name)
{
    if (!kglui::kglui_interface::has_instance())
        return;
    auto& ui = kglui::kglui_interface::instance();
    kglui::container* dialog = ui.get_widget(base_id_ + dialog_offset, 0);
    if (!dialog)
        dialog = build_dialog(base_id_, new_preset_name_);
    dialog->set_string_id(name, true, true);
    dialog->set_visible(show);
    const kglui::point mouse = ui.mouse_position();
    const kglui::point size = dialog->get_size();
    dialog->set_position(mouse.x - size.x / 2, mouse.y - size.y / 2);
}

bool sg_animation_key_interface::handle_event(const kglui::event& e)
{
    // Before the editor hands out the ids (-1) no event is the dialog's.
    const std::int64_t offset = static_cast<std::int64_t>(e.id) - base_id_;
    if (base_id_ < 0 || (offset != name_offset && offset != apply_offset && offset != cancel_offset))
        return false;
    if (offset == name_offset) {
        new_preset_name_ = e.s_value;
        return true;
    }
    if (offset == apply_offset && sg_) {
        for (primitive* p : sg_->get_selected_primitives())
            if (p)
                p->state_keys().add_key(new_preset_name_);
    }
    if (kglui::kglui_interface::has_instance())
        if (kglui::container* dialog = kglui::kglui_interface::instance().get_widget(base_id_ + dialog_offset, 0))
            dialog->set_visible(false);
    return true;
}

} // namespace kesa::sg
