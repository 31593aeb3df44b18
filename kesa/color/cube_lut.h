// The record a `.cube` colour look-up table is read into.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kesa {

/// One `.cube` table. A new record holds nothing and reports status 1
/// until a reader fills it (0 after a successful read, else the reader's error code).
struct cube_lut {
    using row = std::array<float, 3>;

    std::int32_t status = 1;
    std::string title;
    std::vector<float> domain_min;
    std::vector<float> domain_max;
    std::vector<row> table_1d;
    std::vector<std::vector<row>> table_3d;
};

} // namespace kesa
