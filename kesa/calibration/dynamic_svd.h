// The singular value decomposition of matrices sized at run time: the same
// routine as the fixed-size instances, so both give identical bits.
#pragma once

#include "kesa/math/vectorn.h"

namespace kesa::calibration {

/// Fill U with A (m x n), w with n zeros, V with the n x n identity, then
/// decompose and sort.
struct dynamic_svd {
    bool decomposed = false;
    math::matrixn U;
    math::vectorn w;
    math::matrixn V;

    /// Sets up the fields for A (rows x columns, row-major).
    void assign(const double* a, std::size_t rows, std::size_t columns);
    /// A = U diag(w) V^T in place. A matrix with fewer rows than columns is
    /// first padded with zero rows to a square one.
    void decompose();
    /// Decreasing singular values with their columns; sign rule per pair.
    void sort_singular_values();
};

} // namespace kesa::calibration
