#include "kesa/sg/scene_graph.h"

#include <limits>

#include "kesa/log_stream.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/object.h"
#include "kesa/sg/virtual_camera.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/string_utils.h"

namespace kesa::sg {

scene_graph::scene_graph() : root_(std::string()), led_processor_ui_(sg_ui_)
{
    root_.lt_id_ = -1;
    root_.set_id(0);
    root_.invalidate_caches();
    sg_ui_.set_scene_graph(this);
    // The editor hands the scene it gets to the calibration engine.
    structured_light_auto_calibration::instance().set_scene_graph(this);
    led_processor_ui_.set_scene_graph(this);
    sg_animation_key_interface_.sg_ = this;
    sg_animation_key_interface_.key_updater_.sg_ = this;
    for (auto& manipulator : manipulators_)
        manipulator.set_scene_graph(this);
}

scene_graph::~scene_graph()
{
    // Members go in reverse order of declaration, which is the order the
    // services must stop in: the LED mapper's worker is joined before the
    // editor it may reach goes away. The calibration engine lets go first.
    try {
        structured_light_auto_calibration::instance().release_scene_graph(this);
    } catch (...) {
        log_error() << "scene_graph : exception while detaching the calibration engine";
    }
    try {
        clear();
    } catch (...) {
        log_error() << "scene_graph : exception while clearing the scene";
    }
}

void scene_graph::clear()
{
    const std::vector<primitive*> all = get_all_primitives();
    for (primitive* p : all)
        sg_animation_key_interface_.remove_primitive(p->get_id());
    root_.clear_children();
    sg_renderer_.depth_maps_.clear();
    sg_renderer_.depth_maps_dirty_ = true;
}

bool scene_graph::assign_primitive_id(primitive& p)
{
    if (next_primitive_id < 0 || next_primitive_id == std::numeric_limits<std::int32_t>::max()) {
        log_error() << "scene_graph : no primitive id left (next id " << next_primitive_id
                    << "); the primitive is not added";
        return false;
    }
    p.set_id(next_primitive_id++);
    return true;
}

template <class Pred>
std::vector<primitive*> scene_graph::collect(Pred pred)
{
    std::vector<primitive*> out;
    for (primitive* p : get_all_primitives())
        if (pred(*p))
            out.push_back(p);
    return out;
}

primitive* scene_graph::get_primitive(std::int32_t id)
{
    if (id < 0)
        return nullptr;
    return root_.find_descendant(id);
}

std::vector<primitive*> scene_graph::get_primitives_by_ids(const std::vector<std::int32_t>& ids)
{
    std::vector<primitive*> out;
    for (std::int32_t id : ids)
        if (primitive* p = get_primitive(id))
            out.push_back(p);
    return out;
}

primitive* scene_graph::get_object(std::int32_t id)
{
    primitive* p = get_primitive(id);
    return p && p->is_type_of(object_type) ? p : nullptr;
}

quad2d scene_graph::get_object_quad(std::int32_t id)
{
    if (const auto* o = dynamic_cast<const object*>(get_object(id)))
        return o->coverage_box_;
    return quad2d{};
}

std::shared_ptr<model_3d> scene_graph::get_primitive_model(std::int32_t id)
{
    primitive* p = get_primitive(id);
    return p ? p->get_model() : nullptr;
}

vec3 scene_graph::get_primitive_translation(std::int32_t id)
{
    primitive* p = get_primitive(id);
    return p ? p->translation_abs_ : vec3{0.0, 0.0, 0.0};
}

vec3 scene_graph::get_primitive_scale(std::int32_t id)
{
    primitive* p = get_primitive(id);
    return p ? p->scale_abs_ : vec3{0.0, 0.0, 0.0};
}

int scene_graph::primitive_count() const { return root_.count_descendants(); }

primitive* scene_graph::get_primitive_at(int index)
{
    const auto& all = get_all_primitives();
    if (index < 0 || index >= static_cast<int>(all.size()))
        return nullptr;
    return all[static_cast<std::size_t>(index)];
}

const std::vector<primitive*>& scene_graph::get_all_primitives() { return root_.get_descendants(); }

std::vector<primitive*> scene_graph::get_objects()
{
    return collect([](const primitive& p) { return p.is_type_of(object_type); });
}

std::vector<primitive*> scene_graph::get_cameras()
{
    return collect([](const primitive& p) { return p.is_type_of(camera_type); });
}

std::vector<primitive*> scene_graph::get_led_processors()
{
    return collect([](const primitive& p) { return p.is_type_of(led_processor_type); });
}

std::vector<primitive*> scene_graph::get_primitives_of_type(int type)
{
    return collect([type](const primitive& p) { return p.is_type_of(type); });
}

std::vector<primitive*> scene_graph::get_top_level_of_type(int type)
{
    std::vector<primitive*> out;
    for (primitive* p : root_.get_children())
        if (p->is_type_of(type))
            out.push_back(p);
    return out;
}

std::vector<primitive*> scene_graph::get_projector_list(bool exclude_cameras, bool exclude_moving_lights,
                                                        bool exclude_depth_sensors)
{
    return collect([=](const primitive& p) {
        if (p.is_type_of(projector_type) && (!exclude_depth_sensors || !p.is_type_of(depth_sensor_type)))
            return true;
        if (!exclude_cameras && p.is_type_of(camera_type))
            return true;
        return !exclude_moving_lights && p.is_type_of(moving_light_type);
    });
}

std::vector<primitive*> scene_graph::get_primitives_by_model_name(const std::string& name)
{
    return collect([&name](const primitive& p) {
        const std::string& model = p.model_name_;
        return model.substr(0, model.find('|')) == name;
    });
}

bool scene_graph::has_model_name(const std::string& name) { return !get_primitives_by_model_name(name).empty(); }

std::vector<primitive*> scene_graph::get_selected_primitives()
{
    return collect([](const primitive& p) { return p.sel_; });
}

primitive* scene_graph::get_single_selected_primitive()
{
    const auto selected = get_selected_primitives();
    return selected.size() == 1 ? selected.front() : nullptr;
}

std::vector<std::int32_t> scene_graph::get_selected_ids()
{
    std::vector<std::int32_t> out;
    for (primitive* p : get_selected_primitives())
        out.push_back(p->get_id());
    return out;
}

std::vector<primitive*> scene_graph::get_sel_anim_primitives()
{
    return collect([](const primitive& p) { return p.sel_anim_; });
}

void scene_graph::clear_selection()
{
    for (primitive* p : get_all_primitives())
        p->sel_ = false;
}

void scene_graph::clear_sel_anim()
{
    for (primitive* p : get_all_primitives())
        p->sel_anim_ = false;
}

namespace {
bool is_plain_primitive(const primitive& p)
{
    return !p.is_type_of(virtual_camera_type) && !p.is_type_of(led_processor_type);
}
} // namespace

std::vector<std::int32_t> scene_graph::primitive_ids()
{
    std::vector<std::int32_t> out;
    for (primitive* p : collect(is_plain_primitive))
        out.push_back(p->get_id());
    return out;
}

std::vector<std::string> scene_graph::primitive_names()
{
    std::vector<std::string> out;
    for (primitive* p : collect(is_plain_primitive))
        out.push_back(p->label_);
    return out;
}

std::vector<std::int32_t> scene_graph::get_splitting_object_ids()
{
    std::vector<std::int32_t> out;
    for (primitive* p : get_objects())
        if (const auto* o = dynamic_cast<const object*>(p); o && o->splitting_)
            out.push_back(p->get_id());
    return out;
}

std::vector<std::string> scene_graph::get_splitting_object_names()
{
    std::vector<std::string> out;
    for (primitive* p : get_objects())
        if (const auto* o = dynamic_cast<const object*>(p); o && o->splitting_)
            out.push_back(p->label_);
    return out;
}

std::vector<std::int32_t> scene_graph::get_virtual_camera_ids()
{
    std::vector<std::int32_t> out;
    fill_virtual_camera_ids(out);
    return out;
}

void scene_graph::fill_virtual_camera_ids(std::vector<std::int32_t>& ids)
{
    std::size_t count = 0;
    for (primitive* p : get_all_primitives()) {
        if (!p->is_type_of(virtual_camera_type))
            continue;
        if (count < ids.size())
            ids[count] = p->get_id();
        else
            ids.push_back(p->get_id());
        ++count;
    }
    ids.resize(count);
}

std::vector<std::string> scene_graph::get_virtual_camera_names()
{
    std::vector<std::string> out;
    for (primitive* p : get_primitives_of_type(virtual_camera_type))
        out.push_back(p->label_);
    return out;
}

std::vector<std::int32_t> scene_graph::find_virtual_camera_ids(const std::string& filter)
{
    std::vector<std::int32_t> out;
    for (primitive* p : get_primitives_of_type(virtual_camera_type))
        if (string_utils::contains_all_words(p->label_, filter, true, ' '))
            out.push_back(p->get_id());
    return out;
}

primitive_animation_key* scene_graph::get_preset_projector_key(std::int32_t primitive_id, std::int32_t preset_id)
{
    if (primitive_id < 0)
        return nullptr;
    const scene_state_key* preset = sg_animation_key_interface_.find_scene_preset(preset_id);
    primitive* p = get_primitive(primitive_id);
    if (!preset || !p || !(p->is_type_of(projector_type) || p->is_type_of(camera_type)))
        return nullptr;
    const scene_animation_key_data* entry = preset->find_entry(primitive_id);
    if (!entry)
        return nullptr;
    return p->state_keys_.find_key(entry->primitive_animation_key_id);
}

view_control* scene_graph::get_preset_view_control(std::int32_t primitive_id, std::int32_t preset_id)
{
    primitive_animation_key* key = get_preset_projector_key(primitive_id, preset_id);
    auto* projector_key = key && key->type() == 1 ? dynamic_cast<projector_animation_key*>(key) : nullptr;
    return projector_key ? projector_key->get_current_view_control() : nullptr;
}

std::vector<primitive*> scene_graph::get_primitives_targeting(const primitive* target)
{
    std::vector<primitive*> out;
    if (!target)
        return out;
    // A copy: the kinds' operations run during the walk.
    const std::vector<primitive*> all = get_all_primitives();
    for (primitive* p : all) {
        if (p->is_type_of(projector_type)) {
            auto* camera = dynamic_cast<virtual_camera*>(p);
            if (camera && camera->shows_primitive(target, true))
                out.push_back(p);
            continue;
        }
        if (!p->is_type_of(led_processor_type))
            continue;
        primitive_animation_key* key = p->state_keys_.get_current_key();
        auto* led_key = key && key->type() == 2 ? dynamic_cast<led_processor_animation_key*>(key) : nullptr;
        if (!led_key)
            continue;
        for (const led_screen& screen : led_key->screens_)
            if (screen.prim == target->get_id())
                out.push_back(p);
    }
    return out;
}

void scene_graph::post_update()
{
    for (primitive* p : get_objects()) {
        auto* o = dynamic_cast<object*>(p);
        if (!o)
            continue;
        o->callback_ = nullptr;
        if (o->display_mode_ == 4)
            changed_objects[o->get_id()] = true;
    }
}

void scene_graph::set_primitive_smd(std::int32_t id, const std::string& text)
{
    primitive* p = get_primitive(id);
    if (!p)
        return;
    p->smd_ = text;
    primitive_text_listeners.emit(id);
}

} // namespace kesa::sg
