#include "kesa/math/geom/delaunay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kesa/kesa_utils.h"

namespace kesa::math::delaunay {

namespace {
constexpr double epsilon = 1e-6;

struct iedge {
    std::int32_t p1 = 0;
    std::int32_t p2 = 0;
};
} // namespace

bool circumcircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3, double y3,
                  double& xc, double& yc, double& r)
{
    if (std::fabs(y1 - y2) < epsilon && std::fabs(y2 - y3) < epsilon)
        return false;
    const double m2 = -(x3 - x2) / (y3 - y2);
    const double mx2 = (x2 + x3) / 2.0, my2 = (y2 + y3) / 2.0;
    const double mx1 = (x1 + x2) / 2.0, my1 = (y1 + y2) / 2.0;
    if (std::fabs(y2 - y1) < epsilon) {
        xc = mx1;
        yc = m2 * (xc - mx2) + my2;
    } else {
        const double m1 = -(x2 - x1) / (y2 - y1);
        if (std::fabs(y3 - y2) < epsilon)
            xc = mx2;
        else
            xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
        yc = m1 * (xc - mx1) + my1;
    }
    const double rsqr = (x2 - xc) * (x2 - xc) + (y2 - yc) * (y2 - yc);
    r = std::sqrt(rsqr);
    return (xp - xc) * (xp - xc) + (yp - yc) * (yp - yc) <= rsqr;
}

int compare_x(const void* a, const void* b)
{
    const double xa = *static_cast<const double*>(a);
    const double xb = *static_cast<const double*>(b);
    if (xa < xb)
        return -1;
    if (xa > xb)
        return 1;
    return 0;
}

int triangulate(int nv, xyz* points, itriangle* triangles, int& ntri)
{
    ntri = 0;
    if (nv <= 0)
        return 0;
    const int trimax = 4 * nv;
    const int vmax = 3 * nv;
    const int nvmax = nv + 3;
    std::vector<int> complete(static_cast<std::size_t>(trimax), 0);
    std::vector<iedge> edges(200);
    int emax = 200;

    double xmin = points[0].x, ymin = points[0].y;
    double xmax = xmin, ymax = ymin;
    for (int i = 1; i < nv; ++i) {
        xmin = std::min(xmin, points[i].x);
        xmax = std::max(xmax, points[i].x);
        ymin = std::min(ymin, points[i].y);
        ymax = std::max(ymax, points[i].y);
    }
    const double dmax = std::max(xmax - xmin, ymax - ymin);
    const double xmid = (xmax + xmin) / 2.0, ymid = (ymax + ymin) / 2.0;
    points[nv] = {xmid - 20.0 * dmax, ymid - dmax, 0.0};
    points[nv + 1] = {xmid, ymid + 20.0 * dmax, 0.0};
    points[nv + 2] = {xmid + 20.0 * dmax, ymid - dmax, 0.0};
    triangles[0] = {nv, nv + 1, nv + 2};
    complete[0] = 0;
    ntri = 1;

    for (int i = 0; i < nv; ++i) {
        const double xp = points[i].x, yp = points[i].y;
        int nedge = 0;
        for (int j = 0; j < ntri; ++j) {
            if (!KESA_ASSERT(j >= 0 && j < vmax && j < trimax))
                break;
            if (complete[static_cast<std::size_t>(j)])
                continue;
            const itriangle t = triangles[j];
            if (!KESA_ASSERT(t.p1 < nvmax && t.p2 < nvmax && t.p3 < nvmax))
                continue;
            // Stays below 0 when the circle is undefined (three points on one
            // y): such a triangle is never marked complete from stale values.
            double xc = 0.0, yc = 0.0, r = -1.0;
            const bool inside = circumcircle(xp, yp, points[t.p1].x, points[t.p1].y, points[t.p2].x, points[t.p2].y,
                                             points[t.p3].x, points[t.p3].y, xc, yc, r);
            if (r >= 0.0 && xc + r < xp)
                complete[static_cast<std::size_t>(j)] = 1;
            if (!inside)
                continue;
            if (nedge + 3 >= emax) {
                emax += 100;
                edges.resize(static_cast<std::size_t>(emax));
            }
            if (!KESA_ASSERT(nedge < emax))
                continue;
            edges[static_cast<std::size_t>(nedge++)] = {t.p1, t.p2};
            edges[static_cast<std::size_t>(nedge++)] = {t.p2, t.p3};
            edges[static_cast<std::size_t>(nedge++)] = {t.p3, t.p1};
            if (!KESA_ASSERT(ntri > 0))
                break;
            triangles[j] = triangles[ntri - 1];
            complete[static_cast<std::size_t>(j)] = complete[static_cast<std::size_t>(ntri - 1)];
            --ntri;
            --j;
        }

        for (int j = 0; j < nedge - 1; ++j)
            for (int k = j + 1; k < nedge; ++k) {
                iedge& a = edges[static_cast<std::size_t>(j)];
                iedge& b = edges[static_cast<std::size_t>(k)];
                if ((a.p1 == b.p2 && a.p2 == b.p1) || (a.p1 == b.p1 && a.p2 == b.p2)) {
                    a = {-1, -1};
                    b = {-1, -1};
                }
            }

        for (int j = 0; j < nedge; ++j) {
            const iedge& e = edges[static_cast<std::size_t>(j)];
            if (e.p1 < 0 || e.p2 < 0)
                continue;
            if (!KESA_ASSERT(ntri < vmax && ntri >= 0) || !KESA_ASSERT(ntri < trimax && ntri >= 0))
                continue;
            triangles[ntri] = {e.p1, e.p2, i};
            complete[static_cast<std::size_t>(ntri)] = 0;
            ++ntri;
        }
    }

    for (int i = 0; i < ntri; ++i) {
        if (!KESA_ASSERT(i < vmax && i >= 0))
            break;
        const itriangle& t = triangles[i];
        if (t.p1 >= nv || t.p2 >= nv || t.p3 >= nv) {
            triangles[i] = triangles[ntri - 1];
            --ntri;
            --i;
        }
    }
    return 0;
}

} // namespace kesa::math::delaunay
