// The spline curve: a piecewise cubic Bezier curve in the plane through
// control points that each carry an in-handle and an out-handle. This holds
// what the stage-automation bindings need of it: the points, growing and
// clearing, and its tag-per-line XML.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kesa/math/vector.h"

namespace kesa::gl::splines {

struct control_point {
    using vec2 = math::vector<2, double>;

    /// A blank point at (0, 0): both handles on the point, no id.
    control_point() = default;
    /// A default point of `curve_interface::add_point`.
    static control_point make_default(const vec2& position, std::int32_t id);

    vec2 position{0.0, 0.0};
    /// Second Bezier point of the segment that ends here (curve coordinates).
    vec2 ease_in{0.0, 0.0};
    /// First Bezier point of the segment that starts here.
    vec2 ease_out{0.0, 0.0};
    vec2 draw_ease_in{0.0, 0.0};
    vec2 draw_ease_out{0.0, 0.0};
    double ease_angle = 3.14159265358979323846;
    bool selected = false;
    std::int32_t interpolation_type = 0;
    std::int32_t id = -1;
    // Display state, never written.
    bool ease_in_shown = true;
    bool ease_out_shown = true;
    bool active = true;

    void write_xml(std::ostream& os) const;
    /// Optional element: the stream is set back when `<control_point>` is not
    /// next; a child that is missing leaves its field as it was.
    void read_xml(std::istream& is);
};

class curve_interface {
public:
    /// The smallest id k such that the ascending list of the points' ids does
    /// not hold k at index k; the number of points when there is none.
    std::int32_t next_point_id() const;
    /// Appends a default point there and makes it current.
    void add_point(const math::vector<2, double>& position);
    /// Appends a copy of `point` with a fresh id and makes it current.
    void push_point(control_point point);
    void clear()
    {
        control_points_.clear();
        current_point_ = -1;
    }

    void write_xml(std::ostream& os) const;
    /// Optional element `<curve_interface>`; the stream is set back when it
    /// is not next. The stored count resizes the curve (dropping points at
    /// the front); counts beyond `max_points` are refused and fail the stream.
    void read_xml(std::istream& is);

    static constexpr std::int32_t max_points = 100000;

    std::vector<control_point> control_points_;
    std::int32_t current_point_ = -1;
    /// 0 the point, 1 its in-handle, 2 its out-handle.
    std::int32_t current_part_ = -1;
    bool flag_ = true;
};

} // namespace kesa::gl::splines
