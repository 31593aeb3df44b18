#include "kesa/color/color_curve_segments.h"

namespace kesa::color_curves {

namespace {

constexpr double third = 0.3333333432674408;

/// dy / dx, or 0 for points above one another.
double ratio(double dy, double dx)
{
    return dx != 0.0 ? dy / dx : 0.0;
}

} // namespace

std::vector<curve_key> build_segments(const std::vector<point>& p)
{
    const std::size_t n = p.size();
    std::vector<curve_key> keys(n);
    for (std::size_t i = 0; i < n; ++i)
        keys[i].position = p[i];
    if (n < 2)
        return keys; // a single point keeps zero handles
    const auto x = [&](std::size_t i) { return p[i][0]; };
    const auto y = [&](std::size_t i) { return p[i][1]; };
    {
        const double d = x(1) - x(0);
        keys[0].in_handle = p[0];
        keys[0].out_handle = {x(0) + d * third, y(0) + ratio(y(1) - y(0), d) * d * third};
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double dl = x(i) - x(i - 1);
        const double dr = x(i + 1) - x(i);
        const double sl = ratio(y(i) - y(i - 1), dl);
        const double sr = ratio(y(i + 1) - y(i), dr);
        const double m = ratio(sr * dl + sl * dr, dl + dr);
        keys[i].in_handle = {x(i) - dl * third, y(i) - m * dl * third};
        keys[i].out_handle = {x(i) + dr * third, y(i) + m * dr * third};
    }
    {
        const std::size_t l = n - 1;
        const double dl = x(l) - x(l - 1);
        const double sl = ratio(y(l) - y(l - 1), dl);
        keys[l].in_handle = {x(l) - dl * third, y(l) - sl * dl * third};
        keys[l].out_handle = p[l];
    }
    if (n >= 3) {
        // The end handles aim at their neighbours' handles.
        const point h = keys[1].in_handle;
        const double g = (h[0] - x(0)) * third;
        keys[0].out_handle = {x(0) + g, y(0) + g * ratio(h[1] - y(0), h[0] - x(0))};
        const std::size_t l = n - 1;
        const point o = keys[l - 1].out_handle;
        const double t = (x(l) - o[0]) * third;
        keys[l].in_handle = {x(l) - t, y(l) - t * ratio(y(l) - o[1], x(l) - o[0])};
    }
    return keys;
}

} // namespace kesa::color_curves
