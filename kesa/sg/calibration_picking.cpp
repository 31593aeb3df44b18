#include "kesa/sg/calibration_picking.h"

#include <cmath>

#include "kesa/math/gl_matrices.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/calibration_3d_interface.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/view_control.h"

namespace kesa::sg {

namespace {

bool is_calibrated_output(const primitive& p)
{
    return p.is_type_of(projector_type) || p.is_type_of(camera_type) || p.is_type_of(moving_light_type);
}

// The normalised window position of a world point; `window` keeps the
// previous position when the point has no depth.
bool normalised_position(const vec3& world, const math::matrix4& modelview, const math::matrix4& projection,
                         const viewport4& viewport, vec3& window, vec2& out)
{
    if (viewport[2] <= 0 || viewport[3] <= 0)
        return false;
    project_point(world, modelview, projection, viewport, window);
    out = vec2{(window[0] - viewport[0]) / viewport[2], 1.0 - (window[1] - viewport[1]) / viewport[3]};
    return std::isfinite(out[0]) && std::isfinite(out[1]);
}

// (value - low) / (high - low); false for an empty range.
bool normalise(double value, double low, double high, double& out)
{
    const double range = high - low;
    if (range == 0.0 || !std::isfinite(range))
        return false;
    out = (value - low) / range;
    return std::isfinite(out);
}

} // namespace

double pick_threshold(const viewport4& viewport)
{
    const double half = (static_cast<double>(viewport[2]) + static_cast<double>(viewport[3])) * 0.5;
    return viewport[2] > 0 && viewport[3] > 0 ? 1.0 / half : 0.0;
}

bool project_calibration_point(const calibration_3d_interface& c, std::size_t index, vec2& out)
{
    if (index >= c.points_3d_.size())
        return false;
    const vec3 x = math::transform_point(c.transformation_freeze_, c.points_3d_[index]);
    const vec3 r = math::transform_point(c.affine_matrix_, x);
    if (r[2] == 0.0 || !std::isfinite(r[0] / r[2]) || !std::isfinite(r[1] / r[2]))
        return false;
    out = vec2{r[0] / r[2], r[1] / r[2]};
    return true;
}

void add_calibration_point(calibration_3d_interface& c)
{
    c.points_3d_.push_back(vec3{0.0, 0.0, 0.0});
    c.pixels_.push_back(vec2{0.0, 0.0});
    c.active_.push_back(false);
    c.current_point_ = static_cast<std::int32_t>(c.points_3d_.size()) - 1;
}

bool pick_calibration_point(scene_graph& sg, primitive* p, const vec2& uv, bool assign, bool include_model_points,
                            const math::matrix4& modelview, const math::matrix4& projection,
                            const viewport4& viewport, view_control* view)
{
    if (!p || !view || !is_calibrated_output(*p))
        return false;
    primitive* reference = view->prim_ref_id_ >= 0 ? sg.get_primitive(view->prim_ref_id_) : nullptr;
    if (!reference)
        return false;
    // An empty viewport picks nothing (it would divide by zero).
    const double threshold = pick_threshold(viewport);
    if (threshold <= 0.0)
        return false;

    calibration_3d_interface& calib = view->calib_interface_;
    const bool can_project = calib.active_point_count();
    const math::matrix4 view_modelview = math::from_gl_order(view->captured_modelview_.data());
    const math::matrix4 view_projection = math::from_gl_order(view->captured_projection_.data());
    const viewport4 view_viewport = view->captured_viewport_;

    double best = 10000.0;
    std::int64_t index = -1;
    bool model_point = false;
    vec2 candidate{0.0, 0.0};
    vec3 window{0.0, 0.0, 0.0};
    const auto consider = [&](const vec3& world, std::int64_t i, bool is_vertex) {
        vec2 at;
        if (!normalised_position(world, modelview, projection, viewport, window, at))
            return;
        const double d2 = (at[0] - uv[0]) * (at[0] - uv[0]) + (at[1] - uv[1]) * (at[1] - uv[1]);
        if (!(d2 < best))
            return;
        best = d2;
        index = i;
        model_point = is_vertex;
        candidate = at;
        if (!is_vertex && !can_project) {
            vec3 own_window{0.0, 0.0, 0.0};
            vec2 own;
            if (normalised_position(world, view_modelview, view_projection, view_viewport, own_window, own))
                candidate = own;
        }
    };
    const std::vector<vec3> points = calib.get_points_3d(true);
    for (std::size_t i = 0; i < points.size(); ++i)
        consider(points[i], static_cast<std::int64_t>(i), false);
    if (include_model_points) {
        const std::vector<vec3> vertices = reference->get_world_vertices();
        for (std::size_t i = 0; i < vertices.size(); ++i)
            consider(vertices[i], static_cast<std::int64_t>(i), true);
    }
    if (index < 0 || !(best < threshold))
        return false;

    const auto at = static_cast<std::size_t>(index);
    if (model_point) {
        const std::vector<vec3> own = reference->get_vertices();
        add_calibration_point(calib);
        if (at < own.size())
            calib.points_3d_.back() = own[at];
        return true;
    }
    if (at >= calib.points_3d_.size())
        return false;
    calib.current_point_ = static_cast<std::int32_t>(at);
    if (assign) {
        const std::string& model = reference->get_model_name();
        const auto mesh = reference->get_model();
        if ((model == "Plan 3D" || model == "Plane") && mesh) {
            const std::vector<vec3> own = reference->get_vertices();
            double x = 0.0;
            double y = 0.0;
            // A flat box leaves the pixel as it was.
            if (at < own.size() && normalise(own[at][0], mesh->bbox_min_[0], mesh->bbox_max_[0], x) &&
                normalise(own[at][1], mesh->bbox_min_[1], mesh->bbox_max_[1], y))
                candidate = vec2{x, 1.0 - y};
        }
        if (p->is_type_of(moving_light_type)) {
            const projector_animation_key* key = get_current_projector_key(*p);
            if (!key) {
                candidate = vec2{0.0, 1.0};
            } else if (dmx_fixture_interface* dmx = dmx_fixture_interface::get()) {
                const auto ranges = dmx->get_fixture_pan_tilt_ranges(key->fix_id_);
                double x = 0.0;
                double y = 0.0;
                // Empty ranges leave the pixel as it was.
                if (normalise(dmx->get_camera_pan(key->fix_id_), ranges.pan_min, ranges.pan_max, x) &&
                    normalise(dmx->get_camera_tilt(key->fix_id_), ranges.tilt_min, ranges.tilt_max, y))
                    candidate = vec2{x, 1.0 - y};
            }
        }
        vec2 pixel = candidate;
        vec2 projected;
        if (can_project && project_calibration_point(calib, at, projected))
            pixel = projected;
        calib.active_[at] = !calib.active_[at];
        calib.pixels_[at] = pixel;
        calib.compute_calibration();
        if (calib.has_valid_calibration())
            view->apply_calibration(p->get_parent_world_matrix(true));
    }
    if (p->is_type_of(moving_light_type) && calib.active_[at]) {
        const vec2& pixel = calib.pixels_[at];
        p->aim_linked_fixture(vec2{pixel[0], 1.0 - pixel[1]});
    }
    return true;
}

} // namespace kesa::sg
