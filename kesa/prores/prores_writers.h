// Writer selection and the writer families registered in it.
#pragma once

#include <cstdint>

#include "kesa/prores/prores_types.h"

namespace kesa::prores {

/// Fills `choice` for a destination, source chroma format (2 or 3) and level
/// pair; false when no writer exists (the decode then returns -1).
bool prores_select_writers(const prores_pixel_buffer& destination, std::int32_t chroma_format, std::int32_t h_level,
                           std::int32_t v_level, bool alpha_wanted, writer_choice& choice);

/// A writer pair of one family member; both null when the member is missing.
struct writer_pair {
    prores_mb_writer aligned = nullptr;
    prores_mb_writer unaligned = nullptr;
};

/// '2vuy' from 4:2:2 (`chroma_444` false) or 4:4:4 sources at a level pair.
writer_pair select_2vuy_writers(bool chroma_444, std::int32_t h_level, std::int32_t v_level);

/// 'v216' (13-bit; `streaming` when it is the caller's destination) or
/// 'w216' (10-bit) from either source, full size.
writer_pair select_16bit_422_writers(std::uint32_t written, bool chroma_444, bool streaming);

/// 4:4:4 writers into 'b64a', 'R10k', 'n302' and 'r210', full size.
writer_pair select_444_rgb_writers(std::uint32_t fourcc, bool alpha);

/// 'y416' or 'r4fl' writers from either source, full size, with or
/// without alpha; all of them `streaming`.
writer_pair select_yuva_writers(std::uint32_t fourcc, bool chroma_444, bool alpha);

/// The 4:2:2 chroma post-pass of 'y416' or 'r4fl', or null.
chroma_finisher select_chroma_finisher(std::uint32_t fourcc, bool chroma_444);

/// 'y408' and 'r408' from either source at every level pair, and 'v408' at
/// full size, with or without alpha.
writer_pair select_aycbcr8_writers(std::uint32_t fourcc, bool chroma_444, bool alpha, std::int32_t h_level,
                                   std::int32_t v_level);

/// The converter that finishes intermediate rows into `fourcc`, or null.
prores_row_converter select_row_converter(std::uint32_t fourcc);

} // namespace kesa::prores
