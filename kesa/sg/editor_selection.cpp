#include "kesa/sg/editor_selection.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/led_screen.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/surface_reconstruction.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/vec3_ops.h"
#include "kesa/sg/virtual_camera.h"
#include "kesa/timing/clock.h"

namespace kesa::sg {

namespace {

view_control* current_view_of(primitive* p)
{
    auto* camera = p ? dynamic_cast<virtual_camera*>(p) : nullptr;
    return camera ? camera->get_current_view_control() : nullptr;
}

bool has_mesh_vertices(const primitive& p)
{
    const auto mesh = p.get_model();
    return mesh && !p.get_vertices().empty();
}

} // namespace

view_control* get_active_view_control(scene_graph& sg, editor_selection_state& state)
{
    if (state.camera_id >= 0)
        if (view_control* v = current_view_of(sg.get_primitive(state.camera_id)))
            return v;
    return &state.own_view;
}

void reapply_view_selection(sg_ui& editor)
{
    scene_graph* sg = editor.get_scene_graph();
    auto resolves = [sg](std::int32_t id) { return sg && id >= 0 && sg->get_primitive(id) != nullptr; };
    if (!resolves(editor.current_primitive_id_))
        editor.current_primitive_id_ = -1;
    if (!resolves(editor.selected_calibration_display_id_))
        editor.selected_calibration_display_id_ = -1;
}

void select_primitive(scene_graph& sg, editor_selection_state& state, mesh_tools* tools, std::int32_t id,
                      bool focus)
{
    sg_ui& editor = sg.editor();
    editor.current_primitive_id_ = id >= 0 && sg.get_primitive(id) ? id : -1;
    if (tools)
        tools->current_primitive_id_ = editor.current_primitive_id_;
    if (focus) {
        if (editor.current_primitive_id_ < 0) {
            if (state.frame_scene)
                state.frame_scene();
        } else {
            frame_selection(sg, state, timing::get_monotonic_ms());
        }
        state.picking = false;
    }
    if (state.update_panels)
        state.update_panels();
    if (state.layout_panel)
        state.layout_panel();
}

std::vector<primitive*> framing_targets(scene_graph& sg, std::int32_t view_mode)
{
    if (view_mode == 1) {
        primitive* display = sg.editor().get_selected_calibration_display();
        if (!display)
            return {};
        std::int32_t target = -1;
        if (display->is_type_of(led_processor_type)) {
            auto* key = dynamic_cast<led_processor_animation_key*>(display->state_keys().get_current_key());
            if (!key)
                return {};
            const led_screen* screen = key->get_current_screen();
            if (screen && screen->prim >= 0)
                target = screen->prim;
            else if (!key->screens_.empty())
                target = key->screens_.front().prim;
        } else if (const view_control* v = current_view_of(display)) {
            target = v->prim_ref_id_;
        }
        primitive* p = target >= 0 ? sg.get_primitive(target) : nullptr;
        return p ? std::vector<primitive*>{p} : std::vector<primitive*>{};
    }
    std::vector<primitive*> targets = sg.get_selected_primitives();
    // A lone group (or a primitive without a mesh) frames what it holds.
    if (targets.size() == 1 && !targets[0]->is_type_of(virtual_camera_type) && !has_mesh_vertices(*targets[0])) {
        std::vector<primitive*> below;
        targets[0]->collect_all(below);
        targets = below;
    }
    return targets;
}

bool compute_framing_view(const view_control& active, const std::vector<primitive*>& targets, view_control& out)
{
    if (targets.empty())
        return false;
    if (targets.size() == 1 && targets[0]->is_type_of(virtual_camera_type)) {
        const view_control* own = current_view_of(targets[0]);
        if (own && !own->calib_interface_.active_point_count()) {
            out = *own;
            return true;
        }
    }

    view_control u = active;
    vec3 centre{0.0, 0.0, 0.0};
    constexpr double big = std::numeric_limits<double>::max();
    vec3 lo{big, big, big};
    vec3 hi{-big, -big, -big};
    for (const primitive* p : targets) {
        const vec3 a = p->get_model_bbox_min(true);
        const vec3 b = p->get_model_bbox_max(true);
        if (p->get_model()) {
            const auto mesh = p->get_model();
            vec3 mid;
            for (std::size_t k = 0; k < 3; ++k)
                mid[k] = (mesh->bbox_min_[k] + mesh->bbox_max_[k]) * 0.5;
            const vec3 w = p->to_world(mid, false);
            for (std::size_t k = 0; k < 3; ++k)
                centre[k] += w[k];
        }
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min({lo[k], a[k], b[k]});
            hi[k] = std::max({hi[k], a[k], b[k]});
        }
    }
    for (std::size_t k = 0; k < 3; ++k)
        centre[k] /= static_cast<double>(targets.size());
    double size = detail::length(detail::sub(hi, lo));
    if (size == 0.0 || !std::isfinite(size))
        size = 1.0;

    vec3 d = active.get_forward();
    const double length = detail::length(d);
    for (std::size_t k = 0; k < 3; ++k)
        d[k] = length > 0.0 ? d[k] / length : (k == 2 ? 1.0 : 0.0);

    double distance = 0.0;
    if (active.view_fovy_ != 0.0) {
        distance = size / std::sqrt(3.0) * 0.5 +
                   size / (2.0 * std::tan(active.view_fovy_ * std::numbers::pi / 180.0 * 0.5));
    } else {
        // Orthographic: the extents show the box; the eye stands back along
        // the view direction by the box size so that nothing is clipped by
        // the near plane, and keeps aiming at the centre.
        const double h = size * 0.5;
        const double aspect = active.view_aspect_ratio_ > 0.0 ? active.view_aspect_ratio_ : 1.0;
        if (aspect < 1.0) {
            u.ortho_width_ = h;
            u.ortho_height_ = h / aspect;
        } else {
            u.ortho_height_ = h;
            u.ortho_width_ = aspect * h;
        }
        distance = size;
    }
    u.set_rotation(vec3{0.0, 0.0, 0.0});
    for (std::size_t k = 0; k < 3; ++k)
        u.frame_(static_cast<int>(k), 3) = centre[k] - d[k] * distance;
    u.aim_at(centre);
    out = u;
    return true;
}

bool view_pose_differs(const view_control& a, const view_control& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.frame_(r, c) != b.frame_(r, c))
                return true;
    return a.pan_ != b.pan_ || a.tilt_ != b.tilt_ || a.distance_ != b.distance_ || a.c_offset_ != b.c_offset_ ||
           a.overscan_ != b.overscan_ || a.view_fovy_ != b.view_fovy_ ||
           a.view_aspect_ratio_ != b.view_aspect_ratio_ || a.ortho_width_ != b.ortho_width_ ||
           a.ortho_height_ != b.ortho_height_ || a.pyramid_length_ != b.pyramid_length_ ||
           a.portrait_mode_ != b.portrait_mode_ || a.projection_mode_ != b.projection_mode_;
}

bool frame_selection(scene_graph& sg, editor_selection_state& state, std::int64_t now_ms)
{
    view_control* active = get_active_view_control(sg, state);
    view_control framed;
    if (!compute_framing_view(*active, framing_targets(sg, state.view_mode), framed))
        return false;
    if (!view_pose_differs(framed, *active))
        return false;
    view_interpolation& glide = state.interpolation;
    glide.target = active;
    glide.start = *active;
    glide.end = framed;
    glide.start_ms = now_ms;
    glide.end_ms = now_ms + framing_glide_ms;
    glide.active = true;
    return true;
}

// The mesh tools' setters mark what their panel must show again.
void mesh_tools::set_bounding_box_id(std::int32_t id)
{
    bounding_box_id_ = id;
    change_mask_.set_bit_value(0);
}

void mesh_tools::set_smoothing_steps(std::int32_t steps)
{
    smoothing_steps_ = steps;
    change_mask_.set_bit_value(2);
}

void mesh_tools::set_search_radius(double percent)
{
    search_radius_ = percent;
    change_mask_.set_bit_value(2);
}

void mesh_tools::set_neighbour_count(std::int32_t count)
{
    neighbour_count_ = count;
    change_mask_.set_bit_value(2);
}

} // namespace kesa::sg
