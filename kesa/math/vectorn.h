// Run-time-sized vectors and matrices of doubles on the heap, for the
// Jacobians and gradients of the calibration solvers.
#pragma once

#include <cstddef>
#include <vector>

namespace kesa::math {

/// A heap array of `dimension_` doubles, zero-filled when created.
class vectorn {
public:
    vectorn() = default;
    explicit vectorn(std::size_t dimension) : dimension_(dimension), values_(dimension, 0.0) {}

    std::size_t dimension() const { return dimension_; }
    double* data() { return values_.data(); }
    const double* data() const { return values_.data(); }

    /// Releases the storage and replaces it with `dimension` zeros.
    void reset(std::size_t dimension);

    /// An index past the end is reported and reads element 0 instead (a
    /// zero-sized vector gains one element so that there is one to read).
    double& operator[](std::size_t coordinate);
    double operator[](std::size_t coordinate) const;

    /// Adds `v` element by element; a vector of another size is reported and
    /// nothing changes.
    vectorn& operator+=(const vectorn& v);
    /// Multiplies by 1 / s; s = 0 is reported and every element becomes 0.
    vectorn& operator/=(double s);

private:
    std::size_t dimension_ = 0;
    std::vector<double> values_;
};

/// A heap array of rows x columns doubles, row-major. A new matrix is the
/// 1 x 1 identity.
class matrixn {
public:
    matrixn() : values_(1, 1.0) {}

    std::size_t rows() const { return m_; }
    std::size_t columns() const { return n_; }
    double* data() { return values_.data(); }
    const double* data() const { return values_.data(); }
    double& operator()(std::size_t r, std::size_t c) { return values_[r * n_ + c]; }
    double operator()(std::size_t r, std::size_t c) const { return values_[r * n_ + c]; }

    /// Nothing when the size is already m x n; otherwise new zero-filled storage.
    void resize(std::size_t m, std::size_t n);
    /// A copy of row i.
    vectorn get_row(std::size_t i) const;
    /// Copies `v` into row i; a row past the end is reported and ignored.
    void set_row(std::size_t row_index, const vectorn& v);

private:
    std::size_t m_ = 1;
    std::size_t n_ = 1;
    std::vector<double> values_;
};

} // namespace kesa::math
