// The similarity (uniform scale, rotation, translation) that carries one
// list of space points onto another.
#pragma once

#include <vector>

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::vision {

/// R (s p_i) + t approximates q_i. False, outputs untouched, for an empty P
/// or lists of different lengths. Coinciding points of P give s = 1.
bool estimate_similarity(const std::vector<math::vector<3, double>>& p, const std::vector<math::vector<3, double>>& q,
                         double& s, math::matrix<3, 3, double>& r, math::vector<3, double>& t);

} // namespace kesa::vision
