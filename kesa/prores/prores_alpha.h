// Alpha channel decoding: the run-length and difference code of a slice's
// alpha into an alpha plane, converted to the destination's sample type.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesa::prores {

/// How decoded alpha values are stored in the plane.
enum class alpha_store : std::uint8_t {
    none,     ///< no alpha decoder
    byte,     ///< 8-bit
    byte_v408, ///< 8-bit, 16..235
    word,     ///< 16-bit
    real,     ///< 32-bit float, 0..1
};

/// The store of a destination FourCC for an alpha channel type (1: 8-bit,
/// 2: 16-bit); `none` when there is no alpha to decode.
alpha_store alpha_store_for(std::uint32_t fourcc, std::int32_t alpha_type);

/// Bytes of one stored sample.
int alpha_sample_bytes(alpha_store store);

/// Decodes `size` bytes of alpha data into `rows` rows of `width` samples,
/// rows `row_bytes` apart. Never writes outside the plane; short data still
/// fills it.
void decode_alpha(const std::uint8_t* data, std::size_t size, std::int32_t alpha_type, alpha_store store,
                  std::uint8_t* plane, std::int64_t row_bytes, std::int32_t width, std::int32_t rows);

} // namespace kesa::prores
