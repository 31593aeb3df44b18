// Dequantisation and inverse transform of one block, one kernel per pair of
// downscale levels. Reduced kernels build the (8 >> h) x (8 >> v) block
// straight from the low-frequency coefficients, never the full block.
#pragma once

#include <cstdint>

#include "kesa/prores/prores_types.h"

namespace kesa::prores {

/// The kernel of a level pair; null for a pair no scale mode produces.
/// Arguments: W x H coefficients (row by row), the W x H output samples
/// (16-byte aligned where W x H >= 8), `sample_bits` (8, 10 or 13) and the
/// component's 64 dequantisation factors in raster order.
idct_kernel select_idct_kernel(std::int32_t h_level, std::int32_t v_level);

} // namespace kesa::prores
