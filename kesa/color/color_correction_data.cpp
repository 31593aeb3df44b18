#include "kesa/color/color_correction_data.h"

namespace kesa {

namespace {

// The handle distance: a third of the spacing, as a single-precision third.
constexpr double third = 0.3333333432674408;

struct segment_handles {
    curve_points::point out; ///< after the segment's first point
    curve_points::point in;  ///< before its last point
};

/// Cubic Bezier handles of each segment of a list of at least two points.
std::vector<segment_handles> handles_of(const std::vector<curve_points::point>& p)
{
    const std::size_t n = p.size() - 1; // segments
    std::vector<double> h(n), s(n);
    for (std::size_t k = 0; k < n; ++k) {
        h[k] = p[k + 1][0] - p[k][0];
        s[k] = h[k] != 0.0 ? (p[k + 1][1] - p[k][1]) / h[k] : 0.0;
    }
    std::vector<curve_points::point> in(n + 1), out(n + 1);
    for (std::size_t k = 1; k < n; ++k) {
        const double span = h[k - 1] + h[k];
        const double m = span != 0.0 ? (s[k] * h[k - 1] + s[k - 1] * h[k]) / span : 0.0;
        in[k] = {p[k][0] - h[k - 1] * third, p[k][1] - m * h[k - 1] * third};
        out[k] = {p[k][0] + h[k] * third, p[k][1] + m * h[k] * third};
    }
    if (n == 1) {
        out[0] = {p[0][0] + (p[1][0] - p[0][0]) * third, p[0][1] + (p[1][1] - p[0][1]) * third};
        in[1] = {p[1][0] - (p[1][0] - p[0][0]) * third, p[1][1] - (p[1][1] - p[0][1]) * third};
    } else {
        out[0] = {p[0][0] + (in[1][0] - p[0][0]) * third, p[0][1] + (in[1][1] - p[0][1]) * third};
        in[n] = {p[n][0] + (out[n - 1][0] - p[n][0]) * third, p[n][1] + (out[n - 1][1] - p[n][1]) * third};
    }
    std::vector<segment_handles> result(n);
    for (std::size_t k = 0; k < n; ++k)
        result[k] = {out[k], in[k + 1]};
    return result;
}

} // namespace

curve_points::curve_points()
{
    for (auto& list : ctrl_pts)
        list = {{0.0, 0.0}, {1.0, 1.0}};
    update();
}

void curve_points::update()
{
    identity_ = true;
    for (auto& list : ctrl_pts) {
        if (list.size() < 2)
            list = {{0.0, 0.0}, {1.0, 1.0}};
        else if (!(list.size() == 2 && list[0] == point{0.0, 0.0} && list[1] == point{1.0, 1.0}))
            identity_ = false;
    }
    table_.resize(table_size, 1);
    for (int i = 0; i < table_size; ++i)
        for (int c = 0; c < curve_count; ++c)
            table_.at(i, 0, c) = static_cast<float>(i / 255.0);
    for (int c = 0; c < curve_count; ++c) {
        const auto& p = ctrl_pts[static_cast<std::size_t>(c)];
        const std::vector<segment_handles> handles = handles_of(p);
        for (int i = 0; i < table_size; ++i) {
            const double x = i / 255.0;
            for (std::size_t k = 0; k + 1 < p.size(); ++k) {
                if (!(p[k][0] <= x && x <= p[k + 1][0]))
                    continue;
                const double width = p[k + 1][0] - p[k][0];
                // A segment of no width stands for its first point.
                const double t = width != 0.0 ? (x - p[k][0]) / width : 0.0;
                const double u = 1.0 - t;
                const double y = u * u * u * p[k][1] + 3.0 * u * u * t * handles[k].out[1] +
                                 3.0 * u * t * t * handles[k].in[1] + t * t * t * p[k + 1][1];
                table_.at(i, 0, c) = static_cast<float>(y);
                break;
            }
        }
    }
}

} // namespace kesa
