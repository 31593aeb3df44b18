// Small geometric fits shared by the calibration paths: lens undistortion,
// plane fit, rigid fit between point lists, nearest rotation.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/calibration/projection_model.h"
#include "kesa/math/svd3x3.h"

namespace kesa::calibration {

/// Inverts `distort` of a normalised point by five Newton steps (lens types
/// 0 and 1; any other type returns the point).
vec2 undistort(const vec2& p, std::int32_t lens_type, const vec2& k);

/// Centroid, sample covariance and its sorted decomposition: the third
/// column of `svd.v` is the plane normal, the square roots of `svd.w` the
/// spreads along the principal axes.
struct plane_fit {
    vec3 centroid;
    mat3 covariance;
    math::svd3x3 svd;
};
plane_fit fit_plane_to_points(const std::vector<vec3>& points);

/// The rotation r and translation t with r a_i + t closest to b_i in the
/// least-squares sense. False, r and t untouched, for an empty source or
/// lists of different lengths.
bool rigid_transform_from_points(mat3& r, vec3& t, const std::vector<vec3>& source, const std::vector<vec3>& target);

/// The rotation closest to m.
mat3 nearest_rotation(const mat3& m);

/// The decomposition of m, sorted.
math::svd3x3 sorted_svd(const mat3& m);

} // namespace kesa::calibration
