// The scene editor's panels of scene presets, primitive presets, projector
// blending and depth sensors, refreshed from the presets and keys. Controls
// are found by id in the toolkit; a control that is not there is skipped.
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_animation_key_interface.h"

namespace kesa::sg {

namespace {

constexpr int container_kind = 9;
constexpr int slider_kind = 4;
constexpr int list_kind = 13;

kglui::container* find_container(kglui::container& in, int id)
{
    return dynamic_cast<kglui::container*>(in.find_by_id(id, container_kind));
}

void set_visible(kglui::container& in, int id, int kind, bool on)
{
    if (kglui::item* it = in.find_by_id(id, kind))
        it->set_visible(on);
}

// Selects the first row with that id (none when no row has it).
void select_row_by_id(kglui::list& rows, int id)
{
    rows.clear_selection();
    rows.set_selected_index(rows.index_of_row_id(id));
}

// The editor's selection as selection text, without user data: the
// animation selection in calibration-display mode, else the selection.
std::string selection_text(scene_graph& sg)
{
    std::vector<std::int32_t> ids;
    if (sg.editor().mode_ == 1)
        for (const primitive* p : sg.get_sel_anim_primitives())
            ids.push_back(p->get_id());
    else
        ids = sg.get_selected_ids();
    std::string text = "<selection> ";
    for (std::int32_t id : ids)
        text += std::to_string(id) + " ";
    return text + "</selection>\n";
}

} // namespace

void sg_animation_key_interface::update_preset_panel()
{
    auto& ui = kglui::kglui_interface::instance();
    auto* panel = dynamic_cast<kglui::container*>(ui.get_item(base_id_, container_kind));
    if (!panel)
        return;
    panel->set_toggle_state(base_id_ + 7, auto_save_locked_, false);

    if (auto* rows = dynamic_cast<kglui::list*>(panel->find_by_id(base_id_ + 6, list_kind))) {
        if (rows->rows().size() == scene_presets_.size()) {
            for (std::size_t i = 0; i < scene_presets_.size(); ++i) {
                rows->rows()[i]->set_text(scene_presets_[i].name);
                rows->rows()[i]->custom_id_ = scene_presets_[i].id;
            }
        } else {
            rows->clear();
            for (const scene_state_key& preset : scene_presets_)
                rows->append_list_item(new kglui::list_item(preset.name, preset.id));
            if (sg_)
                sg_->editor().reapply_panel_sizes();
        }
        select_row_by_id(*rows, cur_);
    }
    if (!sg_)
        return;
    sg_ui& editor = sg_->editor();

    if (editor.mode_ == 1) {
        auto* selection = dynamic_cast<kglui::container*>(ui.get_item(editor_base_id_ + 9005, container_kind));
        if (!selection)
            return;
        std::vector<kglui::container*> parts;
        for (int offset : {96, 19, 67, 72, 58, 138})
            if (kglui::container* part = find_container(*selection, base_id_ + offset))
                parts.push_back(part);
        for (kglui::container* part : parts)
            part->set_string_id("", true, true);
        editor.refresh_scene_tree_panel(*selection);
        update_projector_blending_display(selection);
        update_depth_sensor_panel(selection);
        const std::string text = selection_text(*sg_);
        for (kglui::container* part : parts)
            part->set_string_id(text, true, false);
        return;
    }

    kglui::container* header = find_container(*panel, base_id_ + 42);
    if (!header)
        return;
    std::string title = "Primitive Preset";
    if (const primitive* focus = get_focus_primitive())
        title += " - " + focus->get_label();
    header->set_text(title);
    header->set_string_id("", true, true);
    editor.refresh_scene_tree_panel(*header);
    update_projector_blending_display(header);
    update_depth_sensor_panel(header);
    header->set_string_id(selection_text(*sg_), true, false);
}

void sg_animation_key_interface::update_projector_blending_display(kglui::container* panel)
{
    kglui::container* display = panel ? find_container(*panel, base_id_ + 58) : nullptr;
    if (!display || !sg_)
        return;
    bool found = false;
    primitive* focus = get_focus_primitive();
    if (focus && focus->is_type_of(projector_type)) {
        sg_ui& editor = sg_->editor();
        primitive* target = editor.get_selected_calibration_display();
        if (!target)
            target = editor.get_current_primitive();
        if (target && target->is_type_of(projector_type) && get_current_projector_key(*target))
            if (const blending_parameters_data* bpd = get_blending_parameters(target->get_id())) {
                display->set_slider_value(base_id_ + 59, bpd->alpha_contrast * 100.0, false);
                display->set_slider_value(base_id_ + 60, bpd->alpha_gamma_new, false);
                display->set_slider_value(base_id_ + 61, bpd->alpha_blend_1, false);
                display->set_slider_value(base_id_ + 64, bpd->black_level * 1000.0, false);
                display->set_slider_value(base_id_ + 65, bpd->black_level_gamma, false);
                found = true;
            }
    }
    display->set_visible(!focus || (focus->is_type_of(projector_type) && !focus->is_type_of(depth_sensor_type)));
    display->set_enabled(found);
    display->set_children_enabled(found);
}

void sg_animation_key_interface::update_depth_sensor_panel(kglui::container* panel)
{
    kglui::container* settings = panel ? find_container(*panel, base_id_ + 138) : nullptr;
    if (!settings)
        return;
    auto* sensor = dynamic_cast<depth_sensor_primitive*>(get_focus_primitive());
    if (!sensor || !sensor->is_type_of(depth_sensor_type)) {
        settings->set_visible(false);
        return;
    }
    settings->set_visible(true);
    settings->set_combo_index(base_id_ + 139, sensor->at_, false);
    settings->set_slider_value(base_id_ + 140, sensor->tmi_, false);
    settings->set_combo_index(base_id_ + 146, sensor->second_mode_, false);
    settings->set_slider_value(base_id_ + 141, sensor->tldt_, false);
    settings->set_slider_value(base_id_ + 142, sensor->tid_, false);
    settings->set_slider_value(base_id_ + 143, sensor->ir_, false);
    settings->set_slider_value(base_id_ + 144, sensor->ia_, false);
    const bool thresholds = sensor->at_ == 0 || sensor->at_ == 2;
    const bool infrared = sensor->at_ == 1 || sensor->at_ == 2;
    for (int offset : {140, 141, 142})
        set_visible(*settings, base_id_ + offset, slider_kind, thresholds);
    for (int offset : {143, 144})
        set_visible(*settings, base_id_ + offset, slider_kind, infrared);
}

void sg_animation_key_interface::update_blending_panel(kglui::container* widget)
{
    if (!widget)
        return;
    const mask_blending& blending = blending_interface_;
    set_visible(*widget, base_id_ + 94, container_kind, blending.mode < 7);
    set_visible(*widget, base_id_ + 47, 2, blending.mode != 7);
    widget->set_toggle_state(base_id_ + 44, blending.enable_blending, false);
    widget->set_combo_index(base_id_ + 46, blending.mode, false);
    widget->set_slider_value(base_id_ + 48, blending.mask_width, false);
    widget->set_slider_value(base_id_ + 49, blending.mask_height, false);
    widget->set_slider_value(base_id_ + 50, blending.blending_blur, false);
    widget->set_slider_value(base_id_ + 53, blending.blending_zone_size, false);
    widget->set_toggle_state(base_id_ + 56, blending.show_blending_debug, false);
}

} // namespace kesa::sg
