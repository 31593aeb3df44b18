#include "kesa/calibration/priors.h"

namespace kesa::calibration {

math::matrix<3, 3, double> intrinsics_prior::intrinsic_matrix() const
{
    math::matrix<3, 3, double> k;
    k(0, 0) = focal_length.mean;
    k(0, 1) = skew.mean;
    k(0, 2) = principal_point.mean[0];
    k(1, 1) = focal_length.mean * aspect_ratio.mean;
    k(1, 2) = principal_point.mean[1];
    return k;
}

} // namespace kesa::calibration
