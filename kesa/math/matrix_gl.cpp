#include <GL/glew.h>

#include "kesa/math/matrix.h"

namespace kesa::math {

template <>
void matrix<3, 4, double>::gl_mult_matrix() const
{
    // Column-major: the three rows become the first three components of the
    // columns, the implied fourth row (0, 0, 0, 1) the last ones.
    double m[16];
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t r = 0; r < 3; ++r)
            m[c * 4 + r] = (*this)(r, c);
        m[c * 4 + 3] = c == 3 ? 1.0 : 0.0;
    }
    glMultMatrixd(m);
}

} // namespace kesa::math
