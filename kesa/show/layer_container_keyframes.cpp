// A clip's keyframe operations: lookups, edits, parameter sets by kind and
// the per-frame evaluation that writes the clip's current values.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kesa/auto_parameter.h"
#include "kesa/color_correction_interface.h"
#include "kesa/kesa_utils.h"
#include "kesa/media/fx/light_fx.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/parameter_eval.h"

namespace kesa::show {

namespace {

constexpr const char* source = "kesa/show/layer_container_impl";
constexpr std::int64_t cc_base = 10000000;
constexpr std::int64_t far_frames = 99999999999LL;

bool assert_here(bool cond, const char* expression)
{
    return report_assertion(cond, expression, source, 0);
}

bool is_cc_parameter(std::int64_t id)
{
    return id >= cc_base && id < 2 * cc_base;
}

bool is_fx_parameter(std::int64_t id)
{
    return (id >= 20 && id <= 119) || (id >= 500 && id < cc_base);
}

std::int64_t abs_frame(const timing::time& start, const container_keyframe& k)
{
    return (start + k.time).to_frame();
}

void sort_by_time(layer_container::keyframe_list& list)
{
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->time < b->time; });
}

/// Over every parameter not skipped, the candidate key nearest to `frame`
/// (the first of equally near ones).
template <class Map, class Candidate, class Skip>
container_keyframe* nearest_candidate(Map& keyframes, const timing::time& start, std::int64_t frame,
                                      const Candidate& candidate, const Skip& skip)
{
    container_keyframe* best = nullptr;
    std::int64_t distance = far_frames;
    for (auto& entry : keyframes) {
        if (skip(entry.first))
            continue;
        container_keyframe* k = candidate(entry.first);
        if (!k)
            continue;
        const std::int64_t d = std::llabs(abs_frame(start, *k) - frame);
        if (d < distance) {
            distance = d;
            best = k;
        }
    }
    return best;
}

} // namespace

parameter_entry* layer_container::find_parameter_entry(std::int64_t parameter_id)
{
    auto e = parameters_.find(parameter_id);
    return e == parameters_.end() ? nullptr : &e->second;
}

container_keyframe* layer_container::previous_keyframe(const timing::time& t, std::int64_t parameter_id,
                                                       bool only_shown)
{
    if (t <= ti)
        return nullptr;
    const timing::time rel = t - ti;
    const auto candidate = [&](std::int64_t pid) -> container_keyframe* {
        parameter_entry* e = find_parameter_entry(pid);
        auto list = keyframes_.find(pid);
        const bool shown = !only_shown || (e && e->enabled_ && e->visible_);
        if (list != keyframes_.end() && !list->second.empty() && shown) {
            container_keyframe* best = nullptr;
            for (auto& k : list->second)
                if (k->time < rel)
                    best = k.get();
            return best;
        }
        return e ? &e->default_keyframe : nullptr;
    };
    if (parameter_id != no_parameter)
        return candidate(parameter_id);
    return nearest_candidate(keyframes_, ti, t.to_frame(), candidate, [&](std::int64_t pid) {
        parameter_entry* e = find_parameter_entry(pid);
        return only_shown && !(e && e->enabled_ && e->visible_);
    });
}

container_keyframe* layer_container::next_keyframe(const timing::time& t, std::int64_t parameter_id,
                                                   bool only_shown)
{
    if (t < ti) {
        parameter_entry* e = parameter_id == no_parameter ? nullptr : find_parameter_entry(parameter_id);
        return e ? &e->default_keyframe : nullptr;
    }
    const timing::time rel = t - ti;
    const auto candidate = [&](std::int64_t pid) -> container_keyframe* {
        parameter_entry* e = find_parameter_entry(pid);
        auto list = keyframes_.find(pid);
        if (list == keyframes_.end() || (only_shown && !(e && e->enabled_ && e->visible_)))
            return nullptr;
        for (auto& k : list->second)
            if (rel < k->time)
                return k.get();
        return nullptr;
    };
    if (parameter_id != no_parameter)
        return candidate(parameter_id);
    return nearest_candidate(keyframes_, ti, t.to_frame(), candidate, [](std::int64_t) { return false; });
}

container_keyframe* layer_container::keyframe_at(const timing::time& t, std::int64_t parameter_id)
{
    if (t < ti || (!du.is_zero() && ti + du < t))
        return nullptr;
    parameter_entry* e = find_parameter_entry(parameter_id);
    if (t == ti)
        return e ? &e->default_keyframe : nullptr;
    auto list = keyframes_.find(parameter_id);
    if (list == keyframes_.end())
        return nullptr;
    const timing::time rel = t - ti;
    for (auto& k : list->second)
        if (k->time == rel)
            return k.get();
    return nullptr;
}

container_keyframe* layer_container::nearest_keyframe(const timing::time& t, std::int64_t parameter_id)
{
    if (container_keyframe* k = keyframe_at(t, parameter_id))
        return k;
    container_keyframe* p = previous_keyframe(t, parameter_id, false);
    container_keyframe* n = next_keyframe(t, parameter_id, false);
    if (!p || !n)
        return p ? p : n;
    const std::int64_t frame = t.to_frame();
    return std::llabs(abs_frame(ti, *n) - frame) < std::llabs(abs_frame(ti, *p) - frame) ? n : p;
}

std::vector<container_keyframe*> layer_container::selected_keyframes()
{
    std::vector<container_keyframe*> out;
    for (auto& [pid, e] : parameters_)
        if (e.default_keyframe.selected_)
            out.push_back(&e.default_keyframe);
    for (auto& [pid, list] : keyframes_)
        for (auto& k : list)
            if (k->selected_)
                out.push_back(k.get());
    return out;
}

container_keyframe* layer_container::single_selected_keyframe()
{
    auto selected = selected_keyframes();
    if (selected.size() != 1 || selected.front()->parameter_id != selected_parameter_)
        return nullptr;
    return selected.front();
}

bool layer_container::is_parameter_modified(std::int64_t parameter_id) const
{
    auto e = parameters_.find(parameter_id);
    if (e != parameters_.end() && (e->second.parameter_changed_ || e->second.default_keyframe.changed_))
        return true;
    auto list = keyframes_.find(parameter_id);
    if (list == keyframes_.end())
        return false;
    return std::any_of(list->second.begin(), list->second.end(), [](const auto& k) { return k->changed_; });
}

container_keyframe* layer_container::add_keyframe(const timing::time& t, std::int64_t parameter_id)
{
    if (!find_parameter_entry(parameter_id))
        return nullptr;
    if (container_keyframe* existing = keyframe_at(t, parameter_id))
        return existing;
    if (ti.to_frame() >= t.to_frame())
        return nullptr;
    container_keyframe* p = previous_keyframe(t, parameter_id, false);
    container_keyframe* n = next_keyframe(t, parameter_id, false);
    if (!p)
        p = n;
    if (!n)
        n = p;
    const timing::time rel = t - ti;
    const double value = interpolate_keys(p, n, frame_position(rel));
    auto k = std::make_unique<container_keyframe>();
    k->set_parameter_id(parameter_id);
    k->set_time(rel);
    k->set_value(value);
    set_automatic_handles(*k, p, n, true);
    keyframe_list& list = keyframes_[parameter_id];
    list.push_back(std::move(k));
    container_keyframe* added = list.back().get();
    sort_by_time(list);
    return added;
}

container_keyframe* layer_container::paste_keyframe(const container_keyframe& k)
{
    container_keyframe* target = add_keyframe(ti + k.time, k.parameter_id);
    if (!target)
        return nullptr;
    const bool marker = target->default_marker_;
    target->set_parameter_id(k.parameter_id);
    target->set_time(k.time);
    target->set_value(k.value);
    target->set_text_value(k.text_value);
    target->set_ease_in(k.ease_in);
    target->set_ease_out(k.ease_out);
    target->set_interpolation(k.interpolation);
    target->set_handle_break(k.handle_break_);
    target->set_selected(k.selected_);
    target->set_is_set(k.is_set_);
    target->set_default_marker(marker);
    if (k.changed_)
        target->changed_ = true;
    return target;
}

namespace {
/// The handle edit shared by ease in and ease out: `first` is the handle
/// given, `second` its mirror for smooth keys.
void set_handle(container_keyframe& k, bool ease_in, double y)
{
    std::array<double, 2> h = ease_in ? k.ease_in : k.ease_out;
    h[1] = y - k.value;
    if (ease_in)
        k.set_ease_in(h);
    else
        k.set_ease_out(h);
    if (k.interpolation != interpolation_type::smooth)
        return;
    const std::array<double, 2> mirror{-h[0], -h[1]};
    if (ease_in)
        k.set_ease_out(mirror);
    else
        k.set_ease_in(mirror);
}
} // namespace

void layer_container::set_keyframe_ease_in(std::int64_t parameter_id, bool add, const timing::time& t, double y)
{
    if (add)
        add_keyframe(t, parameter_id);
    if (container_keyframe* k = nearest_keyframe(t, parameter_id))
        set_handle(*k, true, y);
}

void layer_container::set_keyframe_ease_out(std::int64_t parameter_id, bool add, const timing::time& t, double y)
{
    if (add)
        add_keyframe(t, parameter_id);
    if (container_keyframe* k = nearest_keyframe(t, parameter_id))
        set_handle(*k, false, y);
}

void layer_container::set_keyframe_value(std::int64_t parameter_id, bool add, const timing::time& t, double value)
{
    if (!assert_here(find_parameter_entry(parameter_id) != nullptr, "kfi != 0"))
        return;
    if (add)
        add_keyframe(t, parameter_id);
    if (container_keyframe* k = nearest_keyframe(t, parameter_id))
        k->set_value(value);
}

void layer_container::move_selected_keyframe(const timing::time& t)
{
    container_keyframe* k = single_selected_keyframe();
    if (!k || k->default_marker_)
        return;
    k->set_time(t - ti);
    auto list = keyframes_.find(k->parameter_id);
    if (list != keyframes_.end())
        sort_by_time(list->second);
}

void layer_container::delete_unselected_keyframes(std::int64_t parameter_id)
{
    auto list = keyframes_.find(parameter_id);
    if (list == keyframes_.end())
        return;
    auto& keys = list->second;
    keys.erase(std::remove_if(keys.begin(), keys.end(), [](const auto& k) { return !k->selected_; }), keys.end());
}

void layer_container::set_keyframes_enabled(std::int64_t parameter_id, bool enabled)
{
    for (auto& [pid, e] : parameters_) {
        if (parameter_id != no_parameter && pid != parameter_id)
            continue;
        e.constant_ = !enabled;
        e.enabled_ = enabled;
        e.parameter_changed_ = true;
    }
}

void layer_container::set_parameter_visible(std::int64_t parameter_id, bool visible)
{
    for (auto& [pid, e] : parameters_) {
        if (parameter_id != no_parameter && pid != parameter_id)
            continue;
        e.visible_ = visible;
        if (visible)
            continue;
        e.default_keyframe.set_selected(false);
        auto list = keyframes_.find(pid);
        if (list != keyframes_.end())
            for (auto& k : list->second)
                k->set_selected(false);
    }
}

void layer_container::reset_parameters_for_kind()
{
    for (auto it = keyframes_.begin(); it != keyframes_.end();)
        it = is_common_parameter(it->first) ? std::next(it) : keyframes_.erase(it);
    for (auto it = parameters_.begin(); it != parameters_.end();)
        it = is_common_parameter(it->first) ? std::next(it) : parameters_.erase(it);
    for (const auto& row : keyframe_parameters())
        if (is_common_parameter(row.id))
            add_default_keyframe(row.id);
    static const std::vector<std::int64_t> none;
    static const std::vector<std::int64_t> media{8, 9, 10, 11, 146, 14, 15, 18};
    static const std::vector<std::int64_t> graphs{7, 144, 9};
    static const std::vector<std::int64_t> projector{144};
    static const std::vector<std::int64_t> composition{9, 15, 18};
    static const std::vector<std::int64_t> scheduler{9};
    const std::vector<std::int64_t>* own = &none;
    switch (media_mode()) {
    case clip_kind::media: own = &media; break;
    case clip_kind::fx_stack: case 19: case 22: own = &graphs; break;
    case clip_kind::virtual_projector: own = &projector; break;
    case clip_kind::composition: own = &composition; break;
    case clip_kind::scheduler: own = &scheduler; break;
    default: break;
    }
    for (std::int64_t pid : *own)
        add_default_keyframe(pid);
    if (media_mode() == clip_kind::fx_stack && state_.fxs)
        for (const auto& entry : state_.fxs->entries)
            if (entry.fx)
                for (std::size_t i = 0; i < entry.fx->parameters_.size(); ++i)
                    add_fx_default_keyframe(entry.fx_base_id + static_cast<std::int64_t>(i));
    for (const auto& p : color_correction_interface::instance().exposed_parameters())
        add_auto_parameter_default_keyframes(cc_base + p->id, p.get());
}

namespace {
parameter_entry fx_entry(std::int64_t parameter_id, const media::fx::fx_parameter_description& d, double value)
{
    parameter_entry e;
    e.name = "fx_" + d.name;
    e.minimum = d.minimum;
    e.maximum = d.maximum;
    e.default_value = d.default_value;
    e.default_keyframe.set_parameter_id(parameter_id);
    e.default_keyframe.set_value(value);
    e.default_keyframe.set_default_marker(true);
    return e;
}
} // namespace

void layer_container::add_fx_default_keyframe(std::int64_t parameter_id)
{
    if (!assert_here(find_parameter_entry(parameter_id) == nullptr, "default_ck == 0"))
        return;
    if (media_mode() != clip_kind::fx_stack || !state_.fxs)
        return;
    const auto d = state_.fxs->describe(parameter_id);
    // The effect's first parameter (index 0) is not animated: it is not
    // taken, as the stack has always done.
    if (d.index > 0)
        parameters_.emplace(parameter_id, fx_entry(parameter_id, d, d.default_value));
}

void layer_container::sync_fx_default_keyframes(std::int32_t index)
{
    if (!state_.fxs || index < 0 || index >= static_cast<std::int32_t>(state_.fxs->entries.size()))
        return;
    const auto& entry = state_.fxs->entries[static_cast<std::size_t>(index)];
    if (!entry.fx)
        return;
    const std::int64_t base = entry.fx_base_id;
    const std::int64_t count = static_cast<std::int64_t>(entry.fx->parameters_.size());
    for (auto it = parameters_.begin(); it != parameters_.end();) {
        const std::int64_t i = it->first - base;
        if (i >= 0 && i <= 99 && i >= count) {
            keyframes_.erase(it->first);
            it = parameters_.erase(it);
        } else {
            ++it;
        }
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t pid = base + i;
        parameter_entry* e = find_parameter_entry(pid);
        if (!e) {
            add_fx_default_keyframe(pid);
            continue;
        }
        const auto d = state_.fxs->describe(pid);
        const parameter_entry fresh = fx_entry(pid, d, d.value);
        e->name = fresh.name;
        e->minimum = fresh.minimum;
        e->maximum = fresh.maximum;
        e->default_value = fresh.default_value;
        e->default_keyframe.set_parameter_id(pid);
        e->default_keyframe.set_value(d.value);
        e->default_keyframe.set_default_marker(true);
    }
}

std::vector<container_keyframe*> layer_container::add_auto_parameter_default_keyframes(std::int64_t parameter_id,
                                                                                       const auto_parameter* p)
{
    std::vector<container_keyframe*> out;
    if (!assert_here(find_parameter_entry(parameter_id) == nullptr, "default_ck == 0") || !p)
        return out;
    const std::string type = p->type_name();
    const bool is_bool = type == "auto_parameter_bool";
    const bool is_multi = type == "auto_parameter_float2" || type == "auto_parameter_float3";
    if (!is_bool && type != "auto_parameter_float" && !is_multi)
        return out;
    for (std::size_t i = 0; i < p->components.size(); ++i) {
        const auto& c = p->components[i];
        parameter_entry e;
        const std::int64_t pid = parameter_id + static_cast<std::int64_t>(i);
        e.name = is_multi ? p->name + " " + c.name : p->name;
        e.minimum = is_bool ? 0.0 : c.minimum;
        e.maximum = is_bool ? 1.0 : c.maximum;
        e.default_value = is_bool ? (c.value > 0.5 ? 1.0 : 0.0) : c.value;
        e.default_keyframe.set_parameter_id(pid);
        e.default_keyframe.set_value(e.default_value);
        e.default_keyframe.set_default_marker(true);
        auto [it, inserted] = parameters_.emplace(pid, std::move(e));
        if (inserted)
            out.push_back(&it->second.default_keyframe);
    }
    const auto& cc = color_correction_interface::instance();
    for (container_keyframe* k : out) {
        double v = 0.0;
        if (cc.read_look_parameter(state_.cccs.get(), static_cast<std::int32_t>(k->parameter_id - cc_base), v))
            k->set_value(is_bool ? (v > 0.5 ? 1.0 : 0.0) : v);
    }
    return out;
}

void layer_container::apply_parameters_at(const timing::time& t)
{
    // Delivery never adds or removes entries, so the walk is stable.
    for (auto& [pid, e] : parameters_)
        apply_parameter_at(pid, t);
}

std::optional<keyed_sample> sample_keys(layer_container& clip, std::int64_t parameter_id, const timing::time& t)
{
    container_keyframe* k0 = clip.keyframe_at(t, parameter_id);
    container_keyframe* k1 = nullptr;
    if (!k0) {
        k0 = clip.previous_keyframe(t, parameter_id, false);
        k1 = clip.next_keyframe(t, parameter_id, false);
    }
    if (!k0 && !k1)
        return std::nullopt;
    keyed_sample out;
    if (!k0 || !k1)
        out.value = (k0 ? k0 : k1)->value;
    else if (k1->frame() <= k0->frame())
        out.value = k0->value;
    else
        out.value = interpolate_keys(k0, k1, frame_position(t - clip.ti));
    out.step_value = k0 ? k0->value : out.value;
    return out;
}

parameter_sample sample_parameter(layer_container& clip, std::int64_t parameter_id, const timing::time& t)
{
    parameter_sample out;
    parameter_entry* e = clip.find_parameter_entry(parameter_id);
    if (!e)
        return out;
    out.value = e->default_keyframe.value;
    out.step_value = out.value;
    if (e->enabled_) {
        const auto keyed = sample_keys(clip, parameter_id, t);
        if (!keyed)
            return out;
        out.value = keyed->value;
        out.step_value = keyed->step_value;
    }
    out.found = true;
    return out;
}

void layer_container::apply_parameter_at(std::int64_t parameter_id, const timing::time& t)
{
    const parameter_sample sample = sample_parameter(*this, parameter_id, t);
    if (!sample.found)
        return;
    const double v = sample.value;
    const double r = sample.step_value;
    const bool b = r > 0.5;
    const double as_int = std::trunc(r);
    switch (parameter_id) {
    case 0: case 1: case 2: case 3: case 5: case 14: case 15: case 142: case 143:
        set_value(parameter_id, v);
        return;
    case 4: case 18: case 144:
        set_value(parameter_id, as_int);
        return;
    case 7: case 9: case 10: case 11: case 141: case 145: case 146:
        set_value(parameter_id, b ? 1.0 : 0.0);
        return;
    case 8:
        if ((value(8) > 0.5) != b)
            play_state_changed_ = true;
        set_value(8, b ? 1.0 : 0.0);
        return;
    case 16: case 17:
        extra_values_[static_cast<std::size_t>(parameter_id - 16)] = r;
        return;
    default:
        break;
    }
    if (parameter_id >= 121 && parameter_id <= 140) {
        set_value(parameter_id, v);
        return;
    }
    if (is_cc_parameter(parameter_id)) {
        auto& cc = color_correction_interface::instance();
        const auto id = static_cast<std::int32_t>(parameter_id - cc_base);
        auto p = cc.exposed_parameter_by_id(id);
        if (!p)
            return;
        const std::string type = p->type_name();
        double value = v;
        if (type == "auto_parameter_bool")
            value = v > 0.5 ? 1.0 : 0.0;
        else if (type == "auto_parameter_selection")
            value = as_int;
        if (state_.cccs)
            cc.apply_look_parameter(state_.cccs.get(), id, value);
        return;
    }
    if (is_fx_parameter(parameter_id) && media_mode() == clip_kind::fx_stack && state_.fxs) {
        const auto d = state_.fxs->describe(parameter_id);
        if (d.kind == 0)
            state_.fxs->set_parameter(parameter_id, b ? 1.0 : 0.0);
        else if (d.kind == 1)
            state_.fxs->set_parameter(parameter_id, r);
        else if (d.kind == 2)
            state_.fxs->set_parameter(parameter_id, v);
    }
}

void layer_container::remap_ids(const std::map<std::int32_t, std::int32_t>& old_to_new)
{
    const auto remap = [&](std::int32_t& layer_id) {
        auto it = old_to_new.find(layer_id);
        if (it != old_to_new.end())
            layer_id = it->second;
    };
    container_state& s = state_;
    switch (media_mode()) {
    case clip_kind::fx_stack:
        remap(s.fx_src_1);
        remap(s.fx_src_2);
        break;
    case clip_kind::proxy: case clip_kind::virtual_projector:
        remap(s.fx_src_1);
        break;
    case clip_kind::composer:
        for (auto& src : composer_.sources)
            remap(src.id);
        break;
    case 16: {
        auto ids = s.pss.tsid;
        for (auto& [key, layer_id] : ids)
            remap(layer_id);
        s.pss.tsid = std::move(ids);
        break;
    }
    case 19:
        for (auto& [key, layer_id] : s.fxts.fxtsrcs)
            remap(layer_id);
        break;
    default:
        break;
    }
    if (s.cats.source_layer_id != -1)
        remap(s.cats.source_layer_id);
}

} // namespace kesa::show

#include "kesa/show/editor_modules.h"

namespace kesa::show {

namespace {
/// A handle may not reach before the clip start.
void keep_after_start(container_keyframe& k, bool ease_in)
{
    std::array<double, 2> h = ease_in ? k.ease_in : k.ease_out;
    const double f = static_cast<double>(k.frame());
    if (f + h[0] < 0.0)
        h[0] = -f;
    if (ease_in)
        k.set_ease_in(h);
    else
        k.set_ease_out(h);
}
} // namespace

void keyframe_editor::propagate_handles(keyframe_editor*, layer_container& clip, const container_keyframe& key)
{
    const timing::time at = clip.ti + key.time;
    // Towards earlier keys the neighbour's ease out mirrors the key's ease in;
    // towards later keys its ease in mirrors the key's ease out.
    const auto walk = [&](bool earlier) {
        const auto neighbour = [&](const timing::time& t) {
            return earlier ? clip.previous_keyframe(t, key.parameter_id, false)
                           : clip.next_keyframe(t, key.parameter_id, false);
        };
        const std::array<double, 2>& facing = earlier ? key.ease_in : key.ease_out;
        for (container_keyframe* k = neighbour(at); k; k = neighbour(clip.ti + k->time)) {
            const std::array<double, 2> mirrored{-facing[0], -facing[1]};
            if (earlier)
                k->set_ease_out(mirrored);
            else
                k->set_ease_in(mirrored);
            keep_after_start(*k, !earlier);
            const bool go_on = !k->handle_break_;
            if (go_on) {
                if (earlier)
                    k->set_ease_in(facing);
                else
                    k->set_ease_out(facing);
                keep_after_start(*k, earlier);
            }
            limit_handles(*k);
            if (!go_on || k->interpolation != interpolation_type::catmull_rom)
                break;
        }
    };
    walk(true);
    walk(false);
}

} // namespace kesa::show
