// Fixed-size vectors of N components stored contiguously (x, y[, z, ...]).
#pragma once

#include <array>
#include <compare>
#include <cstddef>

namespace kesa::math {

/// A value type of N components of T, zero when default-constructed.
/// Compared lexicographically, first component first.
template <std::size_t N, class T>
class vector {
public:
    constexpr vector() = default;
    /// One value per component, converted to T.
    template <class... A>
        requires(sizeof...(A) == N && N > 0)
    constexpr vector(A... values) : v_{static_cast<T>(values)...}
    {
    }

    constexpr T& operator[](std::size_t i) { return v_[i]; }
    constexpr const T& operator[](std::size_t i) const { return v_[i]; }
    constexpr T* data() { return v_.data(); }
    constexpr const T* data() const { return v_.data(); }
    static constexpr std::size_t size() { return N; }

    constexpr auto operator<=>(const vector&) const = default;

private:
    std::array<T, N> v_{};
};

} // namespace kesa::math
