// The 3 x 4 projection matrix from 3D points and homogeneous image points
// by the normalised direct linear transform.
#pragma once

#include <vector>

#include "kesa/calibration/projection_model.h"

namespace kesa::calibration {

/// A 3D point and its homogeneous image point, x ~ P (X, 1).
struct dlt_correspondence {
    vec3 point;
    vec3 image;
};

/// T = b [I | -c]: c the centroid of the points, b = sqrt(3) / their mean
/// distance from c (1 when that is 0 or the list is empty).
mat3x4 normalising_similarity(const std::vector<dlt_correspondence>& list);

/// P by the normalised DLT; sign and scale are those of the singular vector.
mat3x4 projection_matrix_dlt(const std::vector<dlt_correspondence>& list);

} // namespace kesa::calibration
