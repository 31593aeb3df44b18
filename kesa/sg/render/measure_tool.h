// The measure mode's tool: snaps a picking ray to the nearest point of the
// scene, places and drags the points of measurement primitives and draws the
// segment being measured. Also the small geometry the measure pass and the
// moving-light beam need, kept free of GL so that it can be checked alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kesa/math/matrix.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class scene_graph;

/// True when the ray passes within `measure_handle_radius` of the start or
/// final point, or (while the line is not broken) of the segment between
/// them; `hit` is the nearest point of the ray to that handle.
bool measurement_hit_handle(const measurement_primitive& m, const vec3& origin, const vec3& direction, vec3& hit);

constexpr double measure_handle_radius = 0.4;

class measure_tool {
public:
    /// The index of the nearest candidate point among its primitive's
    /// candidates (0 when none); `hit` and `point` are left as passed when
    /// nothing was found. Hidden primitives and measurements never attract.
    int pick_nearest_point(const vec3& origin, const vec3& direction, const std::vector<primitive*>& primitives,
                           primitive*& hit, vec3& point) const;
    /// The first call after a press sets the start point, later calls the
    /// final point; then the segment is drawn.
    void place_point(const measure_point& record, measurement_primitive* measurement);
    /// A press picks the measurement under the ray and chooses which of its
    /// points the record moves; later calls move that point.
    void drag_point(const vec3& origin, const vec3& direction, const measure_point& record,
                    const std::vector<primitive*>& primitives);

    /// A virtual camera's calibration points: the current one white, active
    /// ones blue, the others green; then the active ones again, twice the
    /// size, over everything; with both reference flags (or Ctrl and Shift
    /// held) the reference primitive in additive red. Nothing without a
    /// reference primitive in the scene.
    void draw_calibration_points(primitive& camera);

    scene_graph* scene_ = nullptr;
    std::array<double, 16> modelview_{};
    std::array<double, 16> projection_{};
    std::array<std::int32_t, 4> viewport_{};
    bool show_reference_a_ = false;
    bool show_reference_b_ = false;
    bool press_ = false;
    measurement_primitive* current_measurement_ = nullptr;
};

/// The window depth of `point` under the row-major `modelview` and
/// `projection`: (z / w + 1) / 2, or 0.5 when the point lies in the camera
/// plane (w = 0) or the result is not finite.
double measure_window_depth(const vec3& point, const math::matrix4& modelview, const math::matrix4& projection);

/// The base ring of a moving light's beam cone, one entry per ray k of 20:
/// the point where the ray meets the cone's base, or nothing for a ray that
/// cannot reach it (perpendicular to the axis, or not finite). Empty for an
/// orthographic view or a field of view outside (0, 180).
/// `inverse_pm` is the row-major inverse of projection · model-view.
std::vector<std::optional<vec3>> beam_cone_base_points(const vec3& apex, const vec3& target, bool perspective,
                                                       double fovy, double aspect_ratio, double projector_power,
                                                       const math::matrix4& inverse_pm);

/// Alpha of the beam's apex at `seconds`: pulses with a period of 2π.
double beam_cone_alpha(double intensity, double fade, double seconds);

} // namespace kesa::sg
