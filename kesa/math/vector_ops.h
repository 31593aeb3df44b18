// In-place normalisation of three-component vectors, a zero vector staying zero.
#pragma once

#include "kesa/math/vector.h"

namespace kesa::math {

/// Divides by the length; the zero vector stays (0, 0, 0).
void normalize(vector<3, float>& v);
void normalize(vector<3, double>& v);
/// A normalised copy.
vector<3, double> normalized(vector<3, double> v);

} // namespace kesa::math
