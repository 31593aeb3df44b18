// Incremental (Bowyer-Watson) Delaunay triangulation of points in the plane,
// with a super-triangle and a sweep in x. The depth-sensor mesher builds its
// meshes with it.
#pragma once

#include <cstdint>

namespace kesa::math::delaunay {

/// A point; only x and y are used, z is the caller's (an index, a depth).
struct xyz {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// Three indices into the points.
struct itriangle {
    std::int32_t p1 = 0;
    std::int32_t p2 = 0;
    std::int32_t p3 = 0;
};

/// Triangulates the first `nv` points, which the caller sorted by
/// increasing x. `points` holds nv + 3 records (the last three receive the
/// super-triangle), `triangles` room for 3 nv triangles; triangles past
/// that room are dropped after an assertion report. Returns 0.
int triangulate(int nv, xyz* points, itriangle* triangles, int& ntri);

/// Whether (xp, yp) lies inside or on the circle through the three points;
/// writes its centre and radius. False, outputs untouched, when the three
/// points share one y.
bool circumcircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3, double y3,
                  double& xc, double& yc, double& r);

/// The order of the sort by x: -1, 1 or 0.
int compare_x(const void* a, const void* b);

} // namespace kesa::math::delaunay
