// The 3 x 4 projection matrix tools of single-view calibration: a linear fit
// that keeps the singular vector reprojecting best, its error, the
// intrinsics read off a matrix, and the view and projection matrices for
// rendering. Matrices follow the rendering convention: points in front of
// the device get a negative depth.
#pragma once

#include <utility>
#include <vector>

#include "kesa/calibration/projection_model.h"

namespace kesa::calibration {

/// Fits P to paired scene points and image points (u, v, unused); callers
/// pass six or more.
void fit_projection_matrix(const std::vector<vec3>& scene, const std::vector<vec3>& image, mat3x4& p);

/// Mean image distance of the points P maps into the unit square: to their
/// own image point when the lists are paired (same length and not
/// `unpaired`), else to the nearest one. 1000 when fewer than 6 points (and
/// fewer than there are image points) count.
double projection_matrix_error(const std::vector<vec3>& scene, const std::vector<vec3>& image, const mat3x4& p,
                               bool unpaired);

struct projection_intrinsics {
    vec2 principal_point;
    vec2 focal_lengths;
};

/// Principal point and focal lengths; zeros for a P whose third row starts
/// with three zeros.
projection_intrinsics projection_matrix_intrinsics(const mat3x4& p);

/// The 4 x 4 projection matrix (near 0.1, far 100) and the 3 x 4 view matrix
/// of the model that P stands for.
std::pair<math::matrix<4, 4, double>, mat3x4> rendering_matrices(const mat3x4& p);

} // namespace kesa::calibration
