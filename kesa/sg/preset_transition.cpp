// The recall transitions of the scene presets, advanced once per frame.
#include <algorithm>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_animation_key_interface.h"
#include "kesa/timing/clock.h"

namespace kesa::sg {

namespace {

dmx_fixture_interface* installed_dmx = nullptr;

preset_transition* find_transition(std::vector<preset_transition>& list, std::int32_t id)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (it->primitive_id == id)
            return &*it;
    return nullptr;
}

// Starts (or restarts) a fade through black on `contrast`.
void start_fade(std::vector<preset_transition>& list, std::int32_t primitive_id, double contrast,
                const primitive_animation_key& current, const scene_animation_key_data* entry, bool with_fixture,
                double fade_out, double black, double fade_in, std::int64_t now_ms)
{
    preset_transition* t = find_transition(list, primitive_id);
    const bool restart = t != nullptr;
    if (!restart) {
        list.emplace_back();
        t = &list.back();
        t->primitive_id = primitive_id;
        // A restarted fade returns to the contrast from before the first.
        t->target_value = contrast;
        t->fix_preset_id = -1;
    }
    t->start_value = contrast;
    t->start_ms = static_cast<double>(now_ms);
    t->fade_out = fade_out;
    t->black = black;
    t->fade_in = fade_in;
    t->key_id = current.id_;
    t->applied = false;
    if (entry) {
        t->key_id = entry->primitive_animation_key_id;
        if (with_fixture)
            t->fix_preset_id = entry->fix_preset_id;
    }
}

// The contrast of a fade at `t` seconds; false once the fade is over.
// `apply` switches the key in.
template <class Apply>
bool advance_fade(preset_transition& tr, double t, double& contrast, Apply apply)
{
    const double total = tr.fade_out + tr.black + tr.fade_in;
    if (t > total) {
        contrast = tr.target_value;
        if (!tr.applied)
            apply();
        return false;
    }
    if (t < tr.fade_out) {
        contrast = (1.0 - t / tr.fade_out) * tr.start_value;
    } else if (t <= tr.fade_out + tr.black) {
        apply();
        contrast = 0.0;
    } else {
        if (!tr.applied)
            apply();
        contrast = (t - tr.fade_out - tr.black) / tr.fade_in * tr.target_value;
    }
    return true;
}

// One glide channel: the eased value, and whether it reached its target.
double glide(double from, double to, double d, double start_ms, double now_ms, bool& done)
{
    done = d <= 0.0 || now_ms >= start_ms + 1000.0 * d;
    if (done)
        return to;
    const double u = (now_ms - start_ms) / (1000.0 * d);
    const double s = std::clamp(3.0 * u * u - 2.0 * u * u * u, 0.0, 1.0);
    return from + (to - from) * s;
}

vec3 glide(const vec3& from, const vec3& to, double d, double start_ms, double now_ms, bool& done)
{
    vec3 out;
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = glide(from[i], to[i], d, start_ms, now_ms, done);
    return out;
}

} // namespace

dmx_fixture_interface* dmx_fixture_interface::get() { return installed_dmx; }
void dmx_fixture_interface::set(dmx_fixture_interface* dmx) { installed_dmx = dmx; }

void sg_animation_key_interface::start_transition(primitive* p, const scene_animation_key_data* entry)
{
    start_transition(p, entry, timing::get_monotonic_ms());
}

void sg_animation_key_interface::start_transition(primitive* p, const scene_animation_key_data* entry,
                                                  std::int64_t now_ms)
{
    if (!p)
        return;
    scene_animation_key_data built;
    primitive_animation_key* current = p->state_keys_.get_current_key();
    if (!entry && current) {
        built.sg_id = p->get_id();
        built.primitive_animation_key_id = current->id_;
        if (current->type() == 1)
            if (const fix_data* data = static_cast<projector_animation_key*>(current)->get_current_fix_data())
                built.fix_preset_id = data->id;
        entry = &built;
    }
    if (entry && p->is_type_of(4) && current && current->id_ == entry->primitive_animation_key_id) {
        std::int32_t shown = -1;
        if (current->type() == 1)
            if (const fix_data* data = static_cast<projector_animation_key*>(current)->get_current_fix_data())
                shown = data->id;
        if (shown == entry->fix_preset_id)
            return;
    }
    start(p, entry, pfod_, pbd_, pfid_, now_ms);
}

void sg_animation_key_interface::start(primitive* p, const scene_animation_key_data* entry, double fade_out,
                                       double black, double fade_in)
{
    start(p, entry, fade_out, black, fade_in, timing::get_monotonic_ms());
}

void sg_animation_key_interface::start(primitive* p, const scene_animation_key_data* entry, double fade_out,
                                       double black, double fade_in, std::int64_t now_ms)
{
    if (!p)
        return;
    const primitive_animation_key* current = p->state_keys_.get_current_key();
    if (!current)
        return;
    if (auto* output = dynamic_cast<projector*>(p); output && is_projector_family(*p)) {
        // A camera has no output to darken: its key switches at once.
        if (p->is_type_of(5))
            fade_out = black = fade_in = 0.0;
        start_fade(transitions_, p->get_id(), output->contrast_, *current, entry, true, fade_out, black, fade_in,
                   now_ms);
        return;
    }
    if (auto* led = dynamic_cast<led_processor*>(p); led && current->type() == 2) {
        start_fade(transitions_, p->get_id(), led->contrast_, *current, entry, false, fade_out, black, fade_in,
                   now_ms);
        return;
    }
    if (current->type() == 1)
        return;
    preset_transition* t = find_transition(transitions_, p->get_id());
    if (!t) {
        transitions_.emplace_back();
        t = &transitions_.back();
        t->primitive_id = p->get_id();
    }
    t->start_ms = static_cast<double>(now_ms);
    t->fade_out = current->opacity_dur_;
    t->start_translate = p->get_translation_abs();
    t->start_rotate = p->get_rotation_abs();
    t->start_axis_angle = p->get_axis_rotation_angle();
    t->start_scale = p->get_scale_abs();
    t->start_value = p->get_opacity();
    t->target_translate = current->translate_;
    t->target_rotate = current->rotate_;
    t->target_axis_angle = current->axis_rotate_angle_;
    t->target_scale = current->scale_;
    t->target_value = current->opacity_;
}

void sg_animation_key_interface::update() { update(timing::get_monotonic_ms()); }

void sg_animation_key_interface::update(std::int64_t now_ms)
{
    if (!sg_)
        return;
    const double now = static_cast<double>(now_ms);
    std::vector<std::int32_t> finished;
    const std::size_t count = transitions_.size();
    for (std::size_t i = 0; i < count; ++i) {
        preset_transition& tr = transitions_[i];
        primitive* p = tr.primitive_id >= 0 ? sg_->get_primitive(tr.primitive_id) : nullptr;
        if (!p) {
            finished.push_back(tr.primitive_id);
            continue;
        }
        const double t = (now - tr.start_ms) / 1000.0;
        if (auto* output = dynamic_cast<projector*>(p); output && is_projector_family(*p)) {
            if (!advance_fade(tr, t, output->contrast_, [&] { apply_key(p, tr); }))
                finished.push_back(tr.primitive_id);
        } else if (auto* led = dynamic_cast<led_processor*>(p); led && p->is_type_of(6)) {
            // LED processors switch the key id directly, at the end.
            if (t > tr.fade_out + tr.black + tr.fade_in) {
                led->contrast_ = tr.target_value;
                p->state_keys_.current_id_ = tr.key_id;
                finished.push_back(tr.primitive_id);
            } else {
                advance_fade(tr, t, led->contrast_, [] {});
            }
        } else {
            bool done_t = false, done_r = false, done_a = false, done_s = false, done_o = false;
            const vec3 translate =
                glide(tr.start_translate, tr.target_translate, p->get_max_speed_t(), tr.start_ms, now, done_t);
            const vec3 rotate = glide(tr.start_rotate, tr.target_rotate, p->get_max_speed_r(), tr.start_ms, now, done_r);
            const double angle =
                glide(tr.start_axis_angle, tr.target_axis_angle, p->get_max_speed_r(), tr.start_ms, now, done_a);
            const vec3 scale = glide(tr.start_scale, tr.target_scale, p->get_max_speed_s(), tr.start_ms, now, done_s);
            const double opacity = glide(tr.start_value, tr.target_value, tr.fade_out, tr.start_ms, now, done_o);
            p->set_translation_abs(translate, false);
            p->set_rotation_abs(rotate, false);
            p->set_axis_rotation_angle(angle, false);
            p->set_scale_abs(scale, false);
            p->set_opacity(opacity, true);
            if (done_t && done_r && done_a && done_s && done_o)
                finished.push_back(tr.primitive_id);
        }
    }
    if (!transitions_.empty())
        sg_->transition_listeners.emit();
    for (std::int32_t id : finished) {
        const auto it = std::find_if(transitions_.begin(), transitions_.end(),
                                     [id](const preset_transition& t) { return t.primitive_id == id; });
        if (it != transitions_.end())
            transitions_.erase(it);
    }
}

void sg_animation_key_interface::apply_key(primitive* p, preset_transition& transition)
{
    if (!p)
        return;
    transition.applied = true;
    p->state_keys_.current_id_ = transition.key_id;
    if (projector_animation_key* key = p->get_projector_key(transition.key_id)) {
        key->cur_fd_ = -1;
        for (std::size_t i = 0; i < key->fix_data_list_.size(); ++i)
            if (key->fix_data_list_[i].id == transition.fix_preset_id) {
                key->cur_fd_ = static_cast<std::int32_t>(i);
                break;
            }
        const fix_data* preset = key->get_fix_data(key->cur_fd_);
        view_control* view = key->get_current_view_control();
        const fix_data* source = preset ? preset : (view ? &view->fix_data_ : nullptr);
        if (source) {
            if (!p->is_type_of(10))
                if (dmx_fixture_interface* dmx = dmx_fixture_interface::get()) {
                    dmx->set_fixture_pan(key->fix_id_, source->pan);
                    dmx->set_fixture_tilt(key->fix_id_, source->tilt_v2);
                }
            if (view) {
                if (preset) {
                    view->calib_interface_.set_pose(preset->pe);
                    view->calib_interface_.error_ = preset->pee;
                }
                if (p->is_type_of(10))
                    view->calib_interface_.compute_calibration();
                view->apply_calibration(p->get_parent_world_matrix(true));
            }
        }
    }
    if (auto* output = dynamic_cast<projector*>(p); output && is_projector_family(*p))
        output->mask_refresh_ = true;
}

} // namespace kesa::sg
