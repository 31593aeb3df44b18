// Entropy decoding of one slice component: the DC and run/level codes and
// the scan tables of the ProRes coefficient syntax.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesa::prores {

/// Scan table for an interlace kind and `h_level`: positions inside the
/// reduced block, which is (8 >> h_level) wide.
const std::uint8_t* scan_table(bool interlaced, std::int32_t h_level);
/// Number of entries of that table.
std::int32_t scan_table_size(bool interlaced, std::int32_t h_level);

/// Decodes one component of a slice into `area`: `block_count` blocks (a
/// power of two), `stride` coefficients apart,
/// `kept` coefficients per block in scan order.
void decode_component(const std::uint8_t* data, std::size_t size, std::int16_t* area, std::int32_t block_count,
                      std::int32_t stride, std::int32_t kept, const std::uint8_t* scan);

/// One codeword of codebook `descriptor` (Rice order in bits 7-5, exp-Golomb
/// order in bits 4-2, switch in bits 1-0) from the start of `bits` (MSB
/// first, 32 bits); false when its length is above 32 or it has 32 leading
/// zeros. Exposed for tests.
bool read_codeword(std::uint64_t bits, std::uint8_t descriptor, std::uint64_t& value, int& length);

} // namespace kesa::prores
