#include "kesa/math/vector_ops.h"

#include <cmath>

namespace kesa::math {

namespace {

template <class T>
void normalize_in_place(vector<3, T>& v)
{
    const T l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == T(0)) {
        v = {T(0), T(0), T(0)};
        return;
    }
    const T inverse = T(1) / l;
    v = {v[0] * inverse, v[1] * inverse, v[2] * inverse};
}

} // namespace

void normalize(vector<3, float>& v) { normalize_in_place(v); }

void normalize(vector<3, double>& v) { normalize_in_place(v); }

vector<3, double> normalized(vector<3, double> v)
{
    normalize_in_place(v);
    return v;
}

} // namespace kesa::math
