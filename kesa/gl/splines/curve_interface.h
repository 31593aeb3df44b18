// The spline curve of the system: a piecewise cubic Bézier curve in the
// plane whose control points each carry an in-handle and an out-handle.
// Automation response curves, colour curves and the curve editor share it;
// it evaluates at an abscissa, picks, builds smooth curves through plain
// points, draws itself and reads and writes its tag-per-line XML element.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <numbers>
#include <string>
#include <vector>

#include "kesa/math/vector.h"

namespace kesa::gl::splines {

using vec2 = math::vector<2, double>;

/// One point of a curve with its two handles, all in curve coordinates
/// except the drawn handle ends (window pixels, set by the editor).
struct control_point {
    vec2 position;
    /// The second Bézier point of the segment ending here.
    vec2 ease_in;
    /// The first Bézier point of the segment starting here.
    vec2 ease_out;
    vec2 draw_ease_in;
    vec2 draw_ease_out;
    double ease_angle = std::numbers::pi;
    bool selected = false;
    /// 0 free handles; otherwise the editor re-fits them; 2 also draws the
    /// segment starting here as a step.
    std::int32_t interpolation_type = 0;
    std::int32_t id = -1;
    bool ease_in_shown = true;
    bool ease_out_shown = true;
    bool active = true;

    /// All vectors (0, 0), id -1: what imports and the editor start from.
    static control_point blank(const vec2& position = {});

    /// Any field differs; a NaN against anything counts as a difference.
    bool operator!=(const control_point& other) const;

    void write_xml(std::ostream& os) const;
    /// Reads one "<control_point>" element; when the next tag is another,
    /// the stream is put back and nothing is read. Missing children keep
    /// their fields; a non-finite coordinate is refused with a log line.
    void read_xml(std::istream& is);
};

/// The points of a curve and which part of which point is current.
class curve_interface {
public:
    /// How many points a curve read from outside may hold.
    static constexpr std::int32_t max_points = 4096;
    /// The samples one drawn segment takes at most, however long it is.
    static constexpr std::int32_t max_segment_samples = 1024;

    curve_interface() = default;

    /// The smallest index k at which the sorted ids do not hold k; the
    /// number of points when every index holds its own value.
    std::int32_t next_point_id() const;
    /// Appends a default point (handles ±0.05 off the origin) and makes it current.
    void add_point(const vec2& position);
    /// Appends a copy of `point` under a fresh id and makes it current.
    void push_point(control_point& point);
    /// No points and none current: what an older file's bare point list
    /// is read into.
    void clear()
    {
        control_points_.clear();
        current_point_ = -1;
    }

    /// The curve above x: the first segment with x0 <= x < x1; (-1, -1) when
    /// no segment holds x.
    vec2 evaluate_at(double x) const;
    /// The parameter of `segment` whose abscissa lies within `tolerance` of
    /// x, halving the step from `t` toward `previous_t`; -1 when x lies
    /// outside the segment's ends or no such parameter is found.
    double find_parameter(std::size_t segment, double t, double previous_t, double x, double tolerance) const;
    /// The point (part 0), in-handle (1) or out-handle (2) nearest to
    /// `position`; index -1 when nothing lies within 0.01.
    void nearest_part(const vec2& position, std::int32_t& index, std::int32_t& part) const;
    /// The segment's point at t.
    vec2 bezier(std::size_t segment, double t) const;

    /// How many samples `draw` takes on a segment: at least 4, the segment's
    /// chord times `samples_per_unit`, at most max_segment_samples.
    std::int32_t segment_samples(std::size_t segment, double samples_per_unit) const;
    /// The vertices `draw` joins for the curve line, per segment, each
    /// strip after the first beginning with the previous strip's last vertex.
    std::vector<std::vector<vec2>> line_strips(double samples_per_unit) const;

    /// Draws in the caller's GL coordinates (positions are vertices).
    void draw(const std::array<double, 3>& colour, double width_factor, bool draw_points, bool draw_handles,
              double alpha, double samples_per_unit) const;
    /// Maps the unit square onto the window rectangle (y up) and draws the
    /// curve, its handles and its points, the current point larger in red.
    void draw_in_rect(double x, double y, double width, double height, const std::array<double, 4>& curve_colour,
                      const std::array<double, 4>& point_colour, bool show_handles,
                      const std::array<double, 4>& handle_colour) const;

    void write_xml(std::ostream& os) const;
    /// Reads a "<curve_interface>" element; when the next token is another,
    /// the stream is put back and the curve is unchanged. A point count
    /// outside [0, max_points] is refused with a log line.
    void read_xml(std::istream& is);

    std::vector<control_point> control_points_;
    std::int32_t current_point_ = -1;
    /// 0 the point, 1 its in-handle, 2 its out-handle.
    std::int32_t current_part_ = -1;
    bool flag_ = true;
};

/// One curve as the curve editor holds it.
struct curve_entry {
    bool enabled = false;
    std::int32_t id = -1;
    std::string name;
    std::array<double, 4> color{1, 1, 1, 1};
    curve_interface curve;
};

/// A curve through the points whose handles follow the neighbours' slopes;
/// neighbours with equal x give their points level handles.
std::vector<control_point> make_smooth_curve(const std::vector<vec2>& points);

} // namespace kesa::gl::splines
