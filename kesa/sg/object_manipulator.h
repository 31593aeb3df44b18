// The 3D gizmo the scene editor draws on the selected primitive (arrows,
// rings, cubes; a 2D overlay of calibration correspondences for cameras and
// projectors), where it sits, how big it is, and which handle or vertex is
// under the mouse. The scene holds three, each knowing its scene. Drawing
// and the captured matrices belong to the render thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kesa/sg/scene_graph_member.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class measurement_primitive;

/// Four int32: x, y, width, height.
using viewport4 = std::array<std::int32_t, 4>;

/// gluProject: window coordinates of `p` through column-order matrices;
/// false, `out` untouched, when the homogeneous w is 0.
bool project_point(const vec3& p, const math::matrix4& modelview, const math::matrix4& projection,
                   const viewport4& viewport, vec3& out);
/// gluUnProject (inverting projection x modelview); false, `out`
/// untouched, for an empty viewport or a singular product.
bool unproject_point(const vec3& window, const math::matrix4& modelview, const math::matrix4& projection,
                     const viewport4& viewport, vec3& out);
/// Index of the first point nearest to the mouse in window pixels (from
/// the viewport's top-left) that lies below both 10000 and `radius`, or -1.
std::int32_t nearest_projected_point(int mouse_x, int mouse_y, int radius, const std::vector<vec3>& points,
                                     const math::matrix4& modelview, const math::matrix4& projection,
                                     const viewport4& viewport);

class object_manipulator : public scene_graph_member {
public:
    /// Draws the gizmo for `p` in the current GL state of a view (mode 0
    /// translate, 1 rotate, 2 scale, 3 points only, 4 nothing, 5 vertex).
    void draw(primitive* p, int mode, bool world_aligned, int display, bool force_points);
    /// The gizmo frame in world coordinates, without scale.
    affine3x4 compute_frame(primitive* p, int mode, bool world_aligned) const;
    void draw_axes();
    void draw_rotate_gizmo(primitive* p, bool unused);
    void draw_scale_gizmo(primitive* p);
    void draw_translate_gizmo(primitive* p, int mode, bool unused);
    /// The gizmo-frame point at the origin's depth under a pixel offset from
    /// the origin's window position.
    vec3 screen_to_local(const vec3& pixel_offset) const;
    /// Window pixels from the viewport's top-left of a point of the
    /// primitive frame of the last point display.
    vec2 project_to_screen(const vec3& point) const;
    void draw_2d_calibration_tools(primitive* p, bool highlight, bool crosshair, bool markers,
                                   double marker_size_percent, double line_width, double zoom, int flip,
                                   int rotation, const std::array<double, 4>& normal,
                                   const std::array<double, 4>& selected, double alpha);
    /// Sets `selected_axis_` to the handle within 20 pixels of the mouse.
    void pick_axis(int mouse_x, int mouse_y, int mode);
    /// Makes the vertex nearest to the mouse the primitive's selected one.
    void pick_vertex(primitive* p, int mouse_x, int mouse_y);
    /// Pixels from the mouse to the ring of axis 1 to 3.
    double ring_distance(int mouse_x, int mouse_y, int axis) const;

    math::matrix4 gizmo_modelview_;
    math::matrix4 frame_modelview_;
    math::matrix4 gizmo_projection_;
    math::matrix4 frame_projection_;
    viewport4 viewport_{0, 0, 0, 0};
    double axis_length_ = 0.5;
    std::int32_t selected_axis_ = -1;
    std::int32_t press_x_ = 0;
    std::int32_t press_y_ = 0;
    bool latched_ctrl_ = false;
    bool latched_shift_ = false;
    measurement_primitive* picked_measurement_ = nullptr;
    bool new_measurement_ = true;
    // Kept for the editor's own handlers.
    double editor_value_a_ = 0.0;
    double editor_value_b_ = 0.0;
    double editor_value_c_ = 0.0;
    std::int32_t editor_index_a_ = -1;
    std::int32_t editor_index_b_ = -1;
    bool editor_flag_ = false;

private:
    /// Thick axes and the translucent centre cube every handle set starts with.
    void draw_axes_and_centre();
    /// Window distance of a point through the gizmo matrices.
    double gizmo_distance(int mouse_x, int mouse_y, const vec3& p) const;
    /// The 37 points (every 10 degrees) of an axis's ring, radius L.
    std::vector<vec3> ring_points(int axis, double radius) const;
};

} // namespace kesa::sg
