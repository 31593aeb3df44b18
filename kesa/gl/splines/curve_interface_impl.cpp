#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "kesa/gl/splines/curve_interface.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/xml_token_stream.h"
#include "kesa/xml_utils.h"

namespace kesa::gl::splines {

namespace {

// The halvings of the parameter search: after this many the step is below
// what a double can still add to the parameter, so further steps change
// nothing and the search gives up instead of spinning.
constexpr int max_parameter_steps = 64;

constexpr double third = 0.33333;

bool differs(double a, double b) { return !(a == b); }

bool differs(const vec2& a, const vec2& b) { return differs(a[0], b[0]) || differs(a[1], b[1]); }

double bezier_component(double p0, double p1, double p2, double p3, double t)
{
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
}

control_point default_point(const vec2& position, std::int32_t id)
{
    control_point p = control_point::blank(position);
    p.ease_in = {0.05, -0.05};
    p.ease_out = {-0.05, 0.05};
    p.draw_ease_in = {0.05, -0.05};
    p.draw_ease_out = {-0.05, 0.05};
    p.id = id;
    return p;
}

void write_vector(xml_utils::token_writer& w, std::string_view tag, const vec2& v)
{
    w.value(tag, v).put('\n');
}

// Two finite doubles, or the target untouched and a log line.
void read_vector(std::istream& is, const char* tag, vec2& target)
{
    double x = 0.0;
    double y = 0.0;
    if (!xml_utils::read_number(is, x) || !xml_utils::read_number(is, y))
        return;
    if (!std::isfinite(x) || !std::isfinite(y)) {
        log_warning() << "control_point::read_xml : a non-finite " << tag << " is refused";
        return;
    }
    target = {x, y};
}

} // namespace

// ---------------------------------------------------------------- control_point

control_point control_point::blank(const vec2& position)
{
    control_point p;
    p.position = position;
    return p;
}

bool control_point::operator!=(const control_point& o) const
{
    return differs(position, o.position) || differs(ease_in, o.ease_in) || differs(ease_out, o.ease_out) ||
           differs(draw_ease_in, o.draw_ease_in) || differs(draw_ease_out, o.draw_ease_out) ||
           differs(ease_angle, o.ease_angle) || selected != o.selected || id != o.id ||
           ease_in_shown != o.ease_in_shown || ease_out_shown != o.ease_out_shown || active != o.active ||
           interpolation_type != o.interpolation_type;
}

void control_point::write_xml(std::ostream& os) const
{
    xml_utils::token_writer w(os);
    w.put("<control_point>\n");
    write_vector(w, "position", position);
    write_vector(w, "ease_in", ease_in);
    write_vector(w, "ease_out", ease_out);
    write_vector(w, "draw_ease_in", draw_ease_in);
    write_vector(w, "draw_ease_out", draw_ease_out);
    w.value("ease_angle", ease_angle).put('\n');
    w.value("selected", selected).put('\n');
    w.value("interpolation_type", interpolation_type).put('\n');
    w.value("id", id).put('\n');
    w.put("</control_point>\n");
}

void control_point::read_xml(std::istream& is)
{
    xml_utils::xml_reader r(is);
    double angle = ease_angle;
    r.read_element("control_point", [&] {
        r.on("position", [&] { read_vector(is, "position", position); })
            .on("ease_in", [&] { read_vector(is, "ease_in", ease_in); })
            .on("ease_out", [&] { read_vector(is, "ease_out", ease_out); })
            .on("draw_ease_in", [&] { read_vector(is, "draw_ease_in", draw_ease_in); })
            .on("draw_ease_out", [&] { read_vector(is, "draw_ease_out", draw_ease_out); })
            .on("ease_angle", angle)
            .on("selected", selected)
            .on("interpolation_type", interpolation_type)
            .on("id", id);
    });
    if (std::isfinite(angle))
        ease_angle = angle;
    else
        log_warning() << "control_point::read_xml : a non-finite ease_angle is refused";
}

// ---------------------------------------------------------------- curve_interface

std::int32_t curve_interface::next_point_id() const
{
    std::vector<std::int32_t> ids;
    ids.reserve(control_points_.size());
    for (const control_point& p : control_points_)
        ids.push_back(p.id);
    std::sort(ids.begin(), ids.end());
    for (std::size_t k = 0; k < ids.size(); ++k)
        if (ids[k] != static_cast<std::int32_t>(k))
            return static_cast<std::int32_t>(k);
    return static_cast<std::int32_t>(ids.size());
}

void curve_interface::add_point(const vec2& position)
{
    control_points_.push_back(default_point(position, next_point_id()));
    current_point_ = static_cast<std::int32_t>(control_points_.size()) - 1;
}

void curve_interface::push_point(control_point& point)
{
    point.id = next_point_id();
    control_points_.push_back(point);
    current_point_ = static_cast<std::int32_t>(control_points_.size()) - 1;
}

vec2 curve_interface::bezier(std::size_t segment, double t) const
{
    const control_point& a = control_points_[segment];
    const control_point& b = control_points_[segment + 1];
    return {bezier_component(a.position[0], a.ease_out[0], b.ease_in[0], b.position[0], t),
            bezier_component(a.position[1], a.ease_out[1], b.ease_in[1], b.position[1], t)};
}

double curve_interface::find_parameter(std::size_t segment, double t, double previous_t, double x,
                                       double tolerance) const
{
    if (segment + 1 >= control_points_.size())
        return -1.0;
    const control_point& a = control_points_[segment];
    const control_point& b = control_points_[segment + 1];
    // Written so that a NaN abscissa falls outside as well.
    if (!(x >= a.position[0] && x <= b.position[0]))
        return -1.0;
    for (int i = 0; i < max_parameter_steps; ++i) {
        const double d = bezier_component(a.position[0], a.ease_out[0], b.ease_in[0], b.position[0], t) - x;
        if (tolerance > std::abs(d))
            return t;
        const double step = std::abs(t - previous_t) / 2.0;
        previous_t = t;
        t = d < 0.0 ? t + step : t - step;
    }
    // Handles that make the segment's x go back and forth, or a tolerance
    // finer than the halvings reach: no parameter.
    return -1.0;
}

vec2 curve_interface::evaluate_at(double x) const
{
    for (std::size_t i = 0; i + 1 < control_points_.size(); ++i) {
        if (control_points_[i].position[0] <= x && x < control_points_[i + 1].position[0]) {
            const double t = find_parameter(i, 0.0, 1.0, x, 0.001);
            if (t >= 0.0)
                return bezier(i, t);
            return {-1.0, -1.0};
        }
    }
    return {-1.0, -1.0};
}

void curve_interface::nearest_part(const vec2& position, std::int32_t& index, std::int32_t& part) const
{
    double best = 1000.0;
    index = -1;
    for (std::size_t i = 0; i < control_points_.size(); ++i) {
        const control_point& p = control_points_[i];
        const vec2* candidates[3] = {&p.position, &p.ease_in, &p.ease_out};
        for (std::int32_t k = 0; k < 3; ++k) {
            const double d = std::hypot((*candidates[k])[0] - position[0], (*candidates[k])[1] - position[1]);
            if (d < best) {
                best = d;
                index = static_cast<std::int32_t>(i);
                part = k;
            }
        }
    }
    if (best > 0.01)
        index = -1;
}

std::int32_t curve_interface::segment_samples(std::size_t segment, double samples_per_unit) const
{
    const vec2& a = control_points_[segment].position;
    const vec2& b = control_points_[segment + 1].position;
    const double n = std::trunc(std::hypot(b[0] - a[0], b[1] - a[1]) * samples_per_unit);
    // A far-away point would ask for astronomically many samples; NaN takes the least.
    if (!(n > 4.0))
        return 4;
    return n > max_segment_samples ? max_segment_samples : static_cast<std::int32_t>(n);
}

std::vector<std::vector<vec2>> curve_interface::line_strips(double samples_per_unit) const
{
    std::vector<std::vector<vec2>> strips;
    if (control_points_.size() < 2)
        return strips;
    for (std::size_t i = 0; i + 1 < control_points_.size(); ++i) {
        std::vector<vec2> strip;
        if (!strips.empty())
            strip.push_back(strips.back().back());
        const std::int32_t n = segment_samples(i, samples_per_unit);
        const bool step = control_points_[i].interpolation_type == 2;
        for (std::int32_t j = 0; j < n; ++j) {
            vec2 v = bezier(i, static_cast<double>(j) / n);
            if (step)
                v[1] = control_points_[i].position[1];
            strip.push_back(v);
        }
        if (i + 2 == control_points_.size())
            strip.push_back(control_points_[i + 1].position);
        strips.push_back(std::move(strip));
    }
    return strips;
}

void curve_interface::write_xml(std::ostream& os) const
{
    {
        xml_utils::token_writer w(os);
        w.put("<curve_interface>\n<control_points_size> ")
            .number(static_cast<std::int64_t>(control_points_.size()))
            .put("</control_points_size>\n");
    }
    for (const control_point& p : control_points_) {
        os << "<control_point_iter> ";
        p.write_xml(os);
        os << " </control_point_iter>\n";
    }
    os << "</curve_interface>\n";
}

void curve_interface::read_xml(std::istream& is)
{
    xml_utils::token_reader r(is, "kesa/gl/splines/curve_interface");
    if (!r.open("<curve_interface>"))
        return;
    std::int32_t k = 0;
    while (r.next("</curve_interface>")) {
        const std::string& t = r.token();
        if (t == "<control_points_size>") {
            std::int32_t list_size = 0;
            if (!r.read(list_size))
                break;
            if (list_size < 0 || list_size > max_points) {
                // Checked before a point is added or erased.
                log_warning() << "curve_interface::read_xml : a point count of " << list_size << " is refused";
            } else {
                while (static_cast<std::int32_t>(control_points_.size()) < list_size) {
                    control_points_.push_back(default_point({}, next_point_id()));
                    current_point_ = static_cast<std::int32_t>(control_points_.size()) - 1;
                }
                if (static_cast<std::int32_t>(control_points_.size()) > list_size)
                    control_points_.erase(control_points_.begin(),
                                          control_points_.begin() + (static_cast<std::int32_t>(control_points_.size()) - list_size));
                const auto& v = control_points_;
                KESA_ASSERT(list_size == (int)v.size());
            }
            r.expect("</control_points_size>", __LINE__);
        } else if (t == "<control_point_iter>") {
            control_point scratch = control_point::blank();
            control_point& target =
                k >= 0 && k < static_cast<std::int32_t>(control_points_.size()) ? control_points_[static_cast<std::size_t>(k)]
                                                                                : scratch;
            target.read_xml(is);
            r.expect("</control_point_iter>", __LINE__);
            if (k < max_points)
                ++k;
        }
    }
    r.check("</curve_interface>", __LINE__);
}

// ---------------------------------------------------------------- smooth curve

std::vector<control_point> make_smooth_curve(const std::vector<vec2>& q)
{
    const std::size_t n = q.size();
    std::vector<control_point> out;
    out.reserve(n);
    for (const vec2& p : q) {
        control_point c = control_point::blank(p);
        c.ease_in = p;
        c.ease_out = p;
        out.push_back(c);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double a = q[i][0] - q[i - 1][0];
        const double b = q[i + 1][0] - q[i][0];
        // Neighbours at the same x leave no slope to follow: level handles.
        double s = 0.0;
        if (a != 0.0 && b != 0.0 && a + b != 0.0)
            s = ((q[i + 1][1] - q[i][1]) / b) * (a / (a + b)) + ((q[i][1] - q[i - 1][1]) / a) * (b / (a + b));
        out[i].ease_in = {q[i][0] - third * a, q[i][1] - third * a * s};
        out[i].ease_out = {q[i][0] + third * b, q[i][1] + third * b * s};
    }
    if (n > 2) {
        const double g0 = out[1].ease_in[0] - q[0][0];
        const double s0 = g0 != 0.0 ? (out[1].ease_in[1] - q[0][1]) / g0 : 0.0;
        out[0].ease_out = {q[0][0] + third * g0, q[0][1] + third * g0 * s0};
        const double g1 = q[n - 1][0] - out[n - 2].ease_out[0];
        const double s1 = g1 != 0.0 ? (q[n - 1][1] - out[n - 2].ease_out[1]) / g1 : 0.0;
        out[n - 1].ease_in = {q[n - 1][0] - third * g1, q[n - 1][1] - third * g1 * s1};
    } else if (n == 2) {
        out[0].ease_out = {q[0][0] + third, q[0][1] + third};
        out[1].ease_in = {q[1][0] - third, q[1][1] - third};
    }
    return out;
}

} // namespace kesa::gl::splines
