#include "kesa/math/vectorn.h"

#include <algorithm>

#include "kesa/kesa_utils.h"

namespace kesa::math {

void vectorn::reset(std::size_t dimension)
{
    std::vector<double>(dimension, 0.0).swap(values_);
    dimension_ = dimension;
}

double& vectorn::operator[](std::size_t coordinate)
{
    if (KESA_ASSERT(coordinate < dimension_))
        return values_[coordinate];
    if (values_.empty())
        values_.assign(1, 0.0);
    return values_[0];
}

double vectorn::operator[](std::size_t coordinate) const
{
    if (KESA_ASSERT(coordinate < dimension_))
        return values_[coordinate];
    return values_.empty() ? 0.0 : values_[0];
}

vectorn& vectorn::operator+=(const vectorn& v)
{
    if (!KESA_ASSERT(dimension_ == v.dimension_))
        return *this;
    for (std::size_t i = 0; i < dimension_; ++i)
        values_[i] += v.values_[i];
    return *this;
}

vectorn& vectorn::operator/=(double s)
{
    if (!KESA_ASSERT(s != 0.0)) {
        std::fill(values_.begin(), values_.end(), 0.0);
        return *this;
    }
    const double inverse = 1.0 / s;
    for (auto& value : values_)
        value *= inverse;
    return *this;
}

void matrixn::resize(std::size_t m, std::size_t n)
{
    if (m == m_ && n == n_)
        return;
    std::vector<double>(m * n, 0.0).swap(values_);
    m_ = m;
    n_ = n;
}

vectorn matrixn::get_row(std::size_t i) const
{
    vectorn row(n_);
    if (KESA_ASSERT(i < m_))
        std::copy_n(values_.data() + i * n_, n_, row.data());
    return row;
}

void matrixn::set_row(std::size_t row_index, const vectorn& v)
{
    if (!KESA_ASSERT(row_index < m_))
        return;
    std::copy_n(v.data(), std::min(n_, v.dimension()), values_.data() + row_index * n_);
}

} // namespace kesa::math
