// Helpers shared by the sparse ICP's sources (not part of its interface).
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/calibration/vec_ops.h"

namespace kesa::vision::detail {

/// Normal i, or the zero vector when the list holds none (a missing list).
inline const math::vector<3, double>& normal_or_zero(const std::vector<math::vector<3, double>>& normals,
                                                     std::uint64_t i)
{
    static const math::vector<3, double> zero{};
    return i < normals.size() ? normals[i] : zero;
}

inline double squared_norm(const math::vector<3, double>& v) { return calibration::ops::dot(v, v); }

} // namespace kesa::vision::detail
