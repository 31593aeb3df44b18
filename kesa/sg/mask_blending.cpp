#include "kesa/sg/mask_blending.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/object.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/projector_candidates.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/vec3_ops.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

namespace {

using detail::dot;
using detail::length;
using detail::sub;

constexpr std::int32_t dev_mode_debug_toggle = 44;
constexpr std::int32_t dynamic_blend_mode = 6;

/// The object an id names when it may take part in blending: an object
/// whose blend mode is 0, 2, 4 or 6 and that is not listed as a blocker.
object* blend_candidate(scene_graph& sg, std::int32_t id, bool blocker)
{
    if (id < 0 || blocker)
        return nullptr;
    primitive* p = sg.get_primitive(id);
    if (!p || !p->is_type_of(object_type))
        return nullptr;
    auto* o = dynamic_cast<object*>(p);
    if (!o)
        return nullptr;
    const std::int32_t mode = o->blend_mode_;
    return (mode == 0 || mode == 2 || mode == 4 || mode == dynamic_blend_mode) ? o : nullptr;
}

/// Calls `visit(id, blocker)` for the candidates that view `view_index`
/// supplies. With a current fixture index the fixture's list (else the
/// current view's) serves every view; when neither exists, every view's
/// list without blocker flags.
template <class Visit>
void for_view_candidates(const projector_animation_key& key, std::size_t view_index, Visit&& visit)
{
    const auto& views = key.view_controls_;
    if (key.cur_fd_ < 0) {
        if (view_index < views.size())
            for (const visibility_entry& e : views[view_index].fix_data_.vis)
                visit(e.id, e.blocker);
        return;
    }
    const std::vector<visibility_entry>* list = nullptr;
    if (static_cast<std::size_t>(key.cur_fd_) < key.fix_data_list_.size())
        list = &key.fix_data_list_[static_cast<std::size_t>(key.cur_fd_)].vis;
    else if (key.cur_vc_ >= 0 && static_cast<std::size_t>(key.cur_vc_) < views.size())
        list = &views[static_cast<std::size_t>(key.cur_vc_)].fix_data_.vis;
    if (list) {
        for (const visibility_entry& e : *list)
            visit(e.id, e.blocker);
        return;
    }
    for (const view_control& v : views)
        for (const visibility_entry& e : v.fix_data_.vis)
            visit(e.id, false);
}

vec3 normalised(const vec3& v)
{
    const double n = length(v);
    return n > 0.0 ? vec3{v[0] / n, v[1] / n, v[2] / n} : vec3{0.0, 0.0, 0.0};
}

/// One projector view as seen from the projector's parent pose.
pov_record make_record(primitive& projector, std::int32_t index, view_control& view, const affine3x4& parent)
{
    pov_record r;
    r.projector_id = projector.get_id();
    r.projector_index = index;
    // A projector carries no transition level of its own: a new record
    // starts fully on, as a projector does when it is built.
    r.weight = 1.0;
    const calibration_3d_interface& calib = view.calib_interface_;
    r.usable = calib.active_count() == 0 || calib.has_valid_calibration();
    math::matrix4 projection, modelview;
    view.compute_matrices(parent, view.get_pose(), view.view_aspect_ratio_, math::matrix4{}, projection, modelview);
    view.view_projection_ = math::multiply(projection, modelview);
    view.view_projection_inverse_ = view.view_projection_.inverse();
    r.view_projection = view.view_projection_;
    // Our calibration model has no lens distortion: the distortion block
    // stays zero and off.
    r.position = math::transform_point(parent, view.get_eye());
    const vec3 forward = view.get_forward();
    for (std::size_t i = 0; i < 3; ++i)
        r.direction[i] = parent(i, 0) * forward[0] + parent(i, 1) * forward[1] + parent(i, 2) * forward[2];
    return r;
}

/// Finite components, a non-finite one as 0, separated by one blank.
std::string normal_text(const vec3& v)
{
    std::ostringstream os;
    for (int i = 0; i < 3; ++i)
        os << (i ? " " : "") << (std::isfinite(v[i]) ? v[i] : 0.0);
    return os.str();
}

std::int32_t blend_mode_of(const primitive& p)
{
    const auto* o = dynamic_cast<const object*>(&p);
    return o ? o->blend_mode_ : -1;
}

} // namespace

void mask_blending::clear_masks()
{
    mode = 0;
    mask_records.clear();
}

std::vector<std::int32_t> get_candidate_ids(const projector_animation_key& key)
{
    std::vector<std::int32_t> ids;
    auto visit = [&](std::int32_t id, bool) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    };
    if (key.cur_fd_ >= 0) {
        for_view_candidates(key, 0, visit);
        return ids;
    }
    for (std::size_t v = 0; v < key.view_controls_.size(); ++v)
        for_view_candidates(key, v, visit);
    return ids;
}

std::vector<std::int32_t> projector_screen_ids(scene_graph& sg, std::int32_t projector_id)
{
    primitive* p = projector_id >= 0 ? sg.get_primitive(projector_id) : nullptr;
    const projector_animation_key* key = p ? get_current_projector_key(*p) : nullptr;
    return key ? get_candidate_ids(*key) : std::vector<std::int32_t>{};
}

bool mask_blending::projector_has_blend_targets(scene_graph& sg, primitive& projector)
{
    const projector_animation_key* key = get_current_projector_key(projector);
    if (!key)
        return false;
    bool found = false;
    auto visit = [&](std::int32_t id, bool blocker) {
        if (!found && blend_candidate(sg, id, blocker))
            found = true;
    };
    if (key->cur_fd_ >= 0) {
        for_view_candidates(*key, 0, visit);
        return found;
    }
    for (std::size_t v = 0; v < key->view_controls_.size() && !found; ++v)
        for_view_candidates(*key, v, visit);
    return found;
}

void mask_blending::prepare_gpu_cache(scene_graph& sg, const scene_state_key* preset)
{
    monitoring::profile_scope section("mask_blending::prepare_gpu_cache()");
    cache_preset_id = preset ? preset->id : -1;

    std::vector<primitive*> projectors;
    for (primitive* p : sg.get_projector_list(false, false, false))
        if (projector_has_blend_targets(sg, *p))
            projectors.push_back(p);

    // The old cache lends its weights and choices to the entries that keep
    // their records in the same order.
    blend_gpu_cache old;
    old.swap(gpu_cache);
    for (std::size_t n = 0; n < projectors.size(); ++n) {
        primitive& p = *projectors[n];
        projector_animation_key* key = get_current_projector_key(p);
        if (!key)
            continue;
        const auto* camera = dynamic_cast<const virtual_camera*>(&p);
        const std::int32_t channel = camera ? camera->blend_channel_ : 0;
        const affine3x4 parent = p.get_parent_world_matrix(true);
        const auto old_channel = old.find(channel);
        for (std::size_t v = 0; v < key->view_controls_.size(); ++v) {
            view_control& view = key->view_controls_[v];
            for_view_candidates(*key, v, [&](std::int32_t id, bool blocker) {
                if (!blend_candidate(sg, id, blocker))
                    return;
                pov_record record = make_record(p, static_cast<std::int32_t>(n), view, parent);
                blend_object_entry& entry = gpu_cache[channel][id];
                const blend_object_entry* before = nullptr;
                if (old_channel != old.end()) {
                    const auto it = old_channel->second.find(id);
                    if (it != old_channel->second.end())
                        before = &it->second;
                }
                if (before && before->records.size() > entry.records.size())
                    record.weight = before->records[entry.records.size()].weight;
                entry.records.push_back(record);
                entry.chosen = before ? before->chosen : -1;
            });
        }
    }
}

const blend_object_entry* mask_blending::find_entry(std::int32_t channel, std::int32_t object_id) const
{
    const auto c = gpu_cache.find(channel);
    if (c == gpu_cache.end())
        return nullptr;
    const auto e = c->second.find(object_id);
    return e == c->second.end() ? nullptr : &e->second;
}

math::bbox mask_blending::project_rigid_points(const primitive& object, const pov_record& record, bool clip)
{
    // Every tracked point counts once: the list holds no per-point count.
    const std::vector<ps_item> points = const_cast<primitive&>(object).get_world_ps_items(false, false);
    if (points.empty()) {
        KESA_LOG_THROTTLED(1000, log_level_warning, "mask_blending",
                           "Dynamic Blending - no rigid-points for object : " << object.get_label());
        return math::bbox::empty();
    }
    math::bbox box = math::bbox::empty();
    const math::matrix4& m = record.view_projection;
    for (const ps_item& item : points) {
        const vec3& p = item.position;
        double c[4];
        for (std::size_t r = 0; r < 4; ++r)
            c[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
        // A point on or behind the eye plane has no place on the screen:
        // dividing by its w would put infinities or a mirrored point into
        // the box.
        if (!(c[3] > 0.0))
            continue;
        box.grow(c[0] / c[3] * 0.5 + 0.5, c[1] / c[3] * 0.5 + 0.5);
    }
    if (!clip || !box.valid)
        return box;
    math::bbox unit;
    unit.min_x = unit.min_y = 0.0;
    unit.max_x = unit.max_y = 1.0;
    unit.valid = true;
    return math::bbox::intersection(box, unit);
}

bool mask_blending::dynamic_blending(scene_graph& sg)
{
    const bool debug = config_singleton::get_toggle(dev_mode_debug_toggle);
    for (auto& [channel, entries] : gpu_cache) {
        for (auto& [id, entry] : entries) {
            primitive* p = id >= 0 ? sg.get_primitive(id) : nullptr;
            auto* obj = p && p->is_type_of(object_type) ? dynamic_cast<object*>(p) : nullptr;
            if (!obj)
                continue;
            if (!(obj->get_opacity() > 0.0) || obj->blend_mode_ != dynamic_blend_mode) {
                for (pov_record& r : entry.records)
                    r.weight = 1.0;
                continue;
            }
            matrix3 rotation;
            vec3 translation;
            obj->get_world_rotation_position(true, rotation, translation);
            const vec3 object_normal = normalised(vec3{rotation(0, 2), rotation(1, 2), rotation(2, 2)});
            const double hysteresis = obj->blending_transition_threshold_ / 100.0;
            const vec3 centre = obj->get_model_center(true);
            double best = -1.0;
            std::int32_t chosen = -1;
            for (std::size_t i = 0; i < entry.records.size(); ++i) {
                const pov_record& record = entry.records[i];
                const vec3 projector_normal = normalised(record.direction);
                double orientation = -dot(projector_normal, object_normal);
                if (!(orientation > 0.0))
                    orientation = 0.0;
                const math::bbox full = project_rigid_points(*obj, record, false);
                const math::bbox seen = project_rigid_points(*obj, record, true);
                double occlusion = 0.0;
                // A box without area (one point, or points on one line) gives
                // no ratio: such a view scores by its orientation alone.
                if (full.valid && seen.valid && full.area() > 0.0) {
                    occlusion = seen.area() / full.area();
                    const vec3 to_this = sub(centre, record.position);
                    for (auto& [other_id, other_entry] : entries) {
                        (void)other_entry;
                        if (other_id == id)
                            continue;
                        primitive* o2 = sg.get_primitive(other_id);
                        if (!KESA_ASSERT(o2 != 0))
                            continue;
                        if (!(o2->get_opacity() > 0.0) || blend_mode_of(*o2) != dynamic_blend_mode)
                            continue;
                        const math::bbox other = project_rigid_points(*o2, record, true);
                        if (!other.valid || !other.intersects(seen))
                            continue;
                        const vec3 to_other = sub(o2->get_model_center(true), record.position);
                        if (length(to_other) < length(to_this) && dot(to_other, to_this) > 0.0) {
                            const double left = seen.area() - math::bbox::intersection(seen, other).area();
                            occlusion = std::min(occlusion, left / full.area());
                        }
                    }
                } else if (debug && !(full.valid && seen.valid)) {
                    log_info("mask_blending") << "Obj : \"" << obj->get_label() << "\" not visible in PJ : "
                                              << record.projector_id << " - quad : " << seen.min_x << " "
                                              << seen.min_y << " / " << seen.max_x << " " << seen.max_y;
                }
                if (static_cast<std::int32_t>(i) == entry.chosen && orientation > 0.0)
                    orientation += hysteresis;
                if (debug)
                    log_info("mask_blending") << "Obj : \"" << obj->get_label() << "\" / PJ : " << record.projector_id
                                              << " | orientation score : " << orientation
                                              << " | occlusion score : " << occlusion
                                              << " | Obj Normal : " << normal_text(object_normal)
                                              << " | PJ Normal : " << normal_text(projector_normal);
                const double score = occlusion * 10.0 + orientation;
                if (score > best) {
                    best = score;
                    chosen = static_cast<std::int32_t>(i);
                }
            }
            entry.chosen = chosen;
            const double time = obj->blending_transition_time_;
            const double step = time > 0.0 ? 1.0 / (time * 60.0) : 1.0 / 60.0;
            for (std::size_t i = 0; i < entry.records.size(); ++i) {
                double& w = entry.records[i].weight;
                w += static_cast<std::int32_t>(i) == chosen ? step : -step;
                w = std::clamp(w, 0.0, 1.0);
            }
        }
    }
    return !gpu_cache.empty();
}

void mask_blending::update(scene_graph& sg)
{
    monitoring::profile_scope section("mask_blending - update");
    if (!sg.mask_blending_dirty)
        return;
    blended_ids.clear();
    for (std::int32_t id : sg.mask_blend_ids) {
        const primitive* p = sg.get_primitive(id);
        if (p && is_output_primitive(*p))
            blended_ids.push_back(id);
    }
    // A changed scene may have added, moved or removed projectors and
    // objects: the points of view are built again in the dynamic modes.
    if (mode == 7 || mode == 8)
        prepare_gpu_cache(sg, sg.animation_keys().get_current_preset());
    sg.mask_blending_dirty = false;
}

} // namespace kesa::sg
