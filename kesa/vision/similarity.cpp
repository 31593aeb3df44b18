#include "kesa/vision/similarity.h"

#include <cmath>

#include "kesa/calibration/cascaded_sum.h"
#include "kesa/calibration/geometry.h"

namespace kesa::vision {

namespace {

using v3 = math::vector<3, double>;

v3 centroid(const std::vector<v3>& points)
{
    v3 c;
    for (int i = 0; i < 3; ++i) {
        calibration::cascaded_sum sum;
        for (const v3& p : points)
            sum.add(p[i]);
        c[i] = sum.value() / static_cast<double>(points.size());
    }
    return c;
}

double mean_distance(const std::vector<v3>& points, const v3& c)
{
    calibration::cascaded_sum sum;
    for (const v3& p : points)
        sum.add(std::sqrt((p[0] - c[0]) * (p[0] - c[0]) + (p[1] - c[1]) * (p[1] - c[1]) + (p[2] - c[2]) * (p[2] - c[2])));
    return sum.value() / static_cast<double>(points.size());
}

} // namespace

bool estimate_similarity(const std::vector<v3>& p, const std::vector<v3>& q, double& s, math::matrix<3, 3, double>& r,
                         v3& t)
{
    if (p.empty() || p.size() != q.size())
        return false;
    const double dp = mean_distance(p, centroid(p));
    const double dq = mean_distance(q, centroid(q));
    const double scale = dp > 0.0 ? dq / dp : 1.0;
    std::vector<v3> scaled(p);
    for (v3& x : scaled)
        for (int i = 0; i < 3; ++i)
            x[i] *= scale;
    const bool ok = calibration::rigid_transform_from_points(r, t, scaled, q);
    s = scale;
    return ok;
}

} // namespace kesa::vision
