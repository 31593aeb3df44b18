#include "kesa/sg/sg_animation_key_interface.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <utility>

#include "kesa/kesa_utils.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"

namespace kesa::sg {

namespace {

// The whole token as a decimal int; false for anything else.
bool parse_int(const std::string& token, std::int32_t& out)
{
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, out);
    return ec == std::errc{} && ptr == end;
}

} // namespace

const scene_animation_key_data* scene_state_key::find_entry(std::int32_t sg_id) const
{
    for (const auto& entry : entries)
        if (entry.sg_id == sg_id)
            return &entry;
    return nullptr;
}

scene_animation_key_data* scene_state_key::find_entry(std::int32_t sg_id)
{
    return const_cast<scene_animation_key_data*>(std::as_const(*this).find_entry(sg_id));
}

void scene_state_key::add_entry(const scene_animation_key_data& entry)
{
    if (!find_entry(entry.sg_id))
        entries.push_back(entry);
}

void scene_state_key::remove_primitive(std::int32_t sg_id)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->sg_id == sg_id) {
            entries.erase(it);
            return;
        }
}

sg_animation_key_interface::sg_animation_key_interface()
{
    add_scene_preset("");
    blending_interface_.allowed_modes = {7, 8};
    blending_interface_.mode = 7;
}

scene_state_key& sg_animation_key_interface::add_scene_preset(const std::string& name)
{
    std::vector<std::int32_t> ids;
    for (const auto& preset : scene_presets_)
        ids.push_back(preset.id);
    const std::int32_t id = first_free_id(ids, 0);

    scene_state_key preset;
    if (const scene_state_key* current = get_current_preset()) {
        preset.entries = current->entries;
    } else if (sg_) {
        for (primitive* p : sg_->get_all_primitives()) {
            scene_animation_key_data entry;
            entry.sg_id = p->get_id();
            entry.primitive_animation_key_id = p->state_keys_.current_id_;
            preset.entries.push_back(entry);
        }
    }
    preset.name = name.empty() ? "Scene Preset " + std::to_string(id) : name;
    preset.id = id;
    scene_presets_.push_back(std::move(preset));
    cur_ = id;
    return scene_presets_.back();
}

scene_state_key& sg_animation_key_interface::add_scene_preset(const scene_state_key& preset)
{
    scene_state_key& added = add_scene_preset(std::string{});
    added.name = preset.name;
    added.entries = preset.entries;
    return added;
}

void sg_animation_key_interface::delete_scene_preset(std::int32_t id)
{
    const auto it =
        std::find_if(scene_presets_.begin(), scene_presets_.end(), [id](const auto& p) { return p.id == id; });
    if (it != scene_presets_.end()) {
        const bool was_current = it->id == cur_;
        const auto index = static_cast<std::size_t>(it - scene_presets_.begin());
        scene_presets_.erase(it);
        if (was_current) {
            if (scene_presets_.empty())
                cur_ = -1;
            else
                cur_ = scene_presets_[std::min(index, scene_presets_.size() - 1)].id;
        }
    }
    if (scene_presets_.empty())
        add_scene_preset("");
}

bool sg_animation_key_interface::move_scene_preset(int index, bool up)
{
    const int count = static_cast<int>(scene_presets_.size());
    if (index < 0 || index >= count || (up && index == 0) || (!up && index == count - 1))
        return false;
    std::swap(scene_presets_[static_cast<std::size_t>(index)],
              scene_presets_[static_cast<std::size_t>(up ? index - 1 : index + 1)]);
    return true;
}

scene_state_key* sg_animation_key_interface::get_scene_preset(int index)
{
    if (index < 0 || index >= static_cast<int>(scene_presets_.size()))
        return nullptr;
    return &scene_presets_[static_cast<std::size_t>(index)];
}

scene_state_key* sg_animation_key_interface::find_scene_preset(std::int32_t id)
{
    for (auto& preset : scene_presets_)
        if (preset.id == id)
            return &preset;
    return nullptr;
}

void sg_animation_key_interface::save_current_preset()
{
    KESA_ASSERT(sg_ != nullptr, "sg_ != 0");
    if (!sg_ || auto_save_locked_)
        return;
    update_preset_keys(get_current_preset());
}

void sg_animation_key_interface::update_preset_keys(scene_state_key* preset)
{
    if (!sg_ || !preset)
        return;
    std::vector<std::int32_t> gone;
    for (scene_animation_key_data& entry : preset->entries) {
        primitive* p = entry.sg_id >= 0 ? sg_->get_primitive(entry.sg_id) : nullptr;
        if (!p) {
            gone.push_back(entry.sg_id);
            continue;
        }
        entry.primitive_animation_key_id = p->state_keys_.current_id_;
        if (!is_projector_family(*p))
            continue;
        if (projector_animation_key* key = p->get_projector_key(entry.primitive_animation_key_id)) {
            const fix_data* data = key->get_current_fix_data();
            entry.fix_preset_id = data ? data->id : -1;
        }
    }
    for (std::int32_t id : gone)
        preset->remove_primitive(id);
}

void sg_animation_key_interface::sort_current_preset()
{
    scene_state_key* preset = get_current_preset();
    if (!sg_ || !preset)
        return;
    std::vector<scene_animation_key_data> sorted;
    for (primitive* p : sg_->get_all_primitives())
        if (const scene_animation_key_data* entry = preset->find_entry(p->get_id()))
            sorted.push_back(*entry);
    preset->entries = std::move(sorted);
}

void sg_animation_key_interface::remove_primitive(std::int32_t primitive_id)
{
    for (auto& preset : scene_presets_)
        preset.remove_primitive(primitive_id);
}

void sg_animation_key_interface::remove_missing_primitives()
{
    if (!sg_)
        return;
    for (auto& preset : scene_presets_) {
        std::vector<std::int32_t> gone;
        for (const auto& entry : preset.entries)
            if (entry.sg_id < 0 || !sg_->get_primitive(entry.sg_id))
                gone.push_back(entry.sg_id);
        for (std::int32_t id : gone)
            preset.remove_primitive(id);
    }
}

std::vector<primitive*> sg_animation_key_interface::get_preset_primitives(std::int32_t preset_id, int type)
{
    std::vector<primitive*> out;
    const scene_state_key* preset = find_scene_preset(preset_id);
    if (!sg_ || !preset)
        return out;
    for (const auto& entry : preset->entries) {
        primitive* p = entry.sg_id >= 0 ? sg_->get_primitive(entry.sg_id) : nullptr;
        if (p && (type == -1 || p->is_type_of(type)))
            out.push_back(p);
    }
    return out;
}

std::vector<primitive*> sg_animation_key_interface::get_preset_output_primitives(std::int32_t preset_id)
{
    std::vector<primitive*> out = get_preset_primitives(preset_id, -1);
    std::erase_if(out, [](const primitive* p) { return !is_output_primitive(*p); });
    return out;
}

std::vector<primitive*> sg_animation_key_interface::get_current_preset_output_primitives()
{
    return get_preset_output_primitives(cur_);
}

blending_parameters_data* sg_animation_key_interface::get_blending_parameters(std::int32_t primitive_id)
{
    primitive* p = sg_ && primitive_id >= 0 ? sg_->get_primitive(primitive_id) : nullptr;
    if (!p || !p->is_type_of(4))
        return nullptr;
    projector_animation_key* key = get_current_projector_key(*p);
    if (!key)
        return nullptr;
    if (fix_data* data = key->get_current_fix_data())
        return &data->bpd;
    scene_state_key* preset = get_current_preset();
    scene_animation_key_data* entry = preset ? preset->find_entry(primitive_id) : nullptr;
    return entry ? &entry->bpd : nullptr;
}

preset_input_settings* sg_animation_key_interface::get_preset_input_settings(std::int32_t primitive_id,
                                                                            std::int32_t preset_id)
{
    scene_state_key* preset = find_scene_preset(preset_id < 0 ? cur_ : preset_id);
    scene_animation_key_data* entry = preset ? preset->find_entry(primitive_id) : nullptr;
    return entry ? &entry->input_settings : nullptr;
}

primitive* sg_animation_key_interface::get_focus_primitive()
{
    if (!sg_)
        return nullptr;
    if (primitive* display = sg_->editor().get_selected_calibration_display())
        return display;
    return sg_->editor().get_current_primitive();
}

void sg_animation_key_interface::invalidate_projector_masks()
{
    if (!sg_)
        return;
    const std::int32_t mode = blending_interface_.mode;
    if (mode == 7 || mode == 8)
        blending_interface_.prepare_gpu_cache(*sg_, get_current_preset());
    if (mode != 8)
        return;
    for (primitive* p : sg_->get_all_primitives())
        if (p->is_type_of(projector_type) && !p->is_type_of(depth_sensor_type))
            if (auto* proj = dynamic_cast<projector*>(p))
                proj->mask_refresh_ = true;
}

void sg_animation_key_interface::recall_scene_preset(std::int32_t id)
{
    const scene_state_key* preset = find_scene_preset(id);
    if (!sg_ || !preset)
        return;
    // Starting a transition never changes the preset list, so the entries
    // stay where they are while they are walked.
    for (const scene_animation_key_data& entry : preset->entries) {
        primitive* p = entry.sg_id >= 0 ? sg_->get_primitive(entry.sg_id) : nullptr;
        if (!p)
            continue;
        if (p->is_type_of(object_type) || p->is_type_of(null_primitive_type)) {
            p->state_keys_.current_id_ = entry.primitive_animation_key_id;
        } else if (p->is_type_of(projector_type)) {
            projector_animation_key* key = get_current_projector_key(*p);
            const fix_data* data = key ? key->get_current_fix_data() : nullptr;
            if (key && key->id_ == entry.primitive_animation_key_id && (data ? data->id : -1) == entry.fix_preset_id)
                continue;
        }
        start(p, &entry, pfod_, pbd_, pfid_);
    }
    cur_ = id;
}

void sg_animation_key_interface::parse_selection(const std::string& text, std::vector<primitive*>& primitives,
                                                 std::string& user_data)
{
    primitives.clear();
    user_data.clear();
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token == "<selection>") {
            std::string last;
            while (in >> last && last != "</selection>") {
                std::int32_t id = -1;
                // A damaged text may hold words here: they are passed over.
                if (!parse_int(last, id) || id < 0 || !sg_)
                    continue;
                if (primitive* p = sg_->get_primitive(id))
                    primitives.push_back(p);
            }
            KESA_ASSERT(last == "</selection>", "token == \"</selection>\"");
        } else if (token == "<user_data>") {
            // The writer puts the data on lines of its own between the tags.
            std::string rest(std::istreambuf_iterator<char>(in), {});
            const std::size_t close = rest.find("</user_data>");
            std::string data = rest.substr(0, close);
            if (!data.empty() && data.front() == '\n')
                data.erase(0, 1);
            if (!data.empty() && data.back() == '\n')
                data.pop_back();
            user_data = data;
            if (close == std::string::npos)
                return;
            in.clear();
            in.str(rest.substr(close + std::string("</user_data>").size()));
        }
    }
}

void sg_animation_key_interface::link_view_to_primitive(primitive* p, std::int32_t target_id)
{
    if (!sg_ || !p || !is_projector_family(*p) || target_id < 0)
        return;
    primitive_animation_key* current = p->state_keys_.get_current_key();
    if (!current || current->type() != 1)
        return;
    auto& key = static_cast<projector_animation_key&>(*current);
    view_control* view = key.get_current_view_control();
    if (!view || key.view_control_count() > 1 || view->prim_ref_id_ != -1)
        view = &key.add_view_control();
    primitive* target = sg_->get_primitive(target_id);
    if (!target)
        return;
    view->set_calibration_target(target, true);
    const bool depth_sensor = p->is_type_of(13);
    if (!depth_sensor)
        view->add_visible_primitive(target_id);
    calibration_3d_interface& calibration = view->calib_interface_;
    if (p->is_type_of(10)) {
        calibration.calibration_mode_ = 1;
        calibration.fixture_id_ = key.fix_id_;
    } else {
        calibration.calibration_mode_ = depth_sensor ? 2 : 0;
    }
}

} // namespace kesa::sg
