// Private types shared by the decoder's parts: the input chain, the format
// table, the per-picture context, row jobs, slice records and the writer
// contract. Nothing here is part of the public interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kesa/prores/prores_decoder.h"

namespace kesa::prores {

/// One link of the input chain; a frame may be spread over several.
struct prores_byte_buffer {
    const std::uint8_t* data = nullptr;
    std::int64_t size = 0;
    const prores_byte_buffer* next = nullptr;
};

/// Reads of the compressed frame through its chain of buffers; a byte past
/// the end of the chain reads as 0.
class byte_chain {
public:
    explicit byte_chain(const prores_byte_buffer* first);

    std::int64_t total_size() const { return total_; }
    std::uint8_t byte_at(std::int64_t offset) const;
    std::uint32_t be16(std::int64_t offset) const;
    std::uint32_t be32(std::int64_t offset) const;

    /// The bytes [offset, offset + size), which must lie inside the chain:
    /// a pointer into the link that holds them, or into `scratch` when they
    /// straddle links.
    const std::uint8_t* span(std::int64_t offset, std::int64_t size, std::vector<std::uint8_t>& scratch) const;

private:
    const prores_byte_buffer* first_;
    std::int64_t total_ = 0;
};

/// One row of the destination format table.
struct format_info {
    std::uint32_t fourcc;
    std::int32_t bytes_per_pixel; ///< per `divisor` pixels
    std::int32_t divisor;         ///< 3 for 'v210' (8 bytes per 3 pixels), else 1
    std::int32_t sample_bits;     ///< precision the inverse transform delivers
    std::int32_t alpha_bytes;     ///< size of one alpha sample; 0: no alpha
};

/// The table row of `fourcc`, or null.
const format_info* find_format(std::uint32_t fourcc);

/// The macroblock writer: one call per macroblock (see the writer families).
using prores_mb_writer = void (*)(std::uint8_t* dst, const std::int16_t* samples, std::int32_t dst_row_bytes,
                                  std::int32_t rows, const void* alpha, std::int32_t alpha_row_bytes,
                                  std::int32_t matrix, void* user_context);

/// Converts rows of an intermediate format into the destination.
using prores_row_converter = void (*)(const std::uint8_t* src, std::int64_t src_row_bytes, const void* alpha,
                                      std::int64_t alpha_row_bytes, std::uint8_t* dst, std::int64_t dst_row_bytes,
                                      std::int32_t width, std::int32_t rows, std::int32_t matrix);

/// Finishes destination rows after a row job's writers (4:2:2 chroma of the
/// last column of each macroblock).
using chroma_finisher = void (*)(std::uint8_t* dst, std::int64_t dst_row_bytes, std::int32_t width,
                                 std::int32_t rows);

/// The writers of one frame, chosen once before the run.
struct writer_choice {
    prores_pixel_buffer destination;
    std::int32_t chroma_format = 0;
    bool alpha_wanted = false;
    std::uint32_t written_fourcc = 0;
    bool direct = true;
    std::int32_t mb_bytes = 0;
    prores_mb_writer aligned = nullptr;
    prores_mb_writer unaligned = nullptr;
    bool streaming = false;
    prores_row_converter converter = nullptr;
    chroma_finisher chroma_post_pass = nullptr;
};

/// Dequantises and inverse-transforms one block (see prores_idct.h).
using idct_kernel = void (*)(const std::int16_t* coeffs, std::int16_t* out, std::int32_t sample_bits,
                             const std::uint16_t* factors);

/// Everything the workers need of one picture; read-only during the run.
struct picture_context {
    const byte_chain* chain = nullptr;
    std::uint8_t* dst_base = nullptr;
    std::int64_t dst_row_step = 0;
    std::int32_t dst_rows = 0;
    std::int32_t width = 0;
    std::int32_t picture_rows = 0;
    std::int32_t mb_width = 0;
    std::int32_t h_level = 0;
    std::int32_t v_level = 0;
    std::int32_t chroma_format = 2;
    std::int32_t blocks_per_mb = 8;
    const std::uint8_t* scan = nullptr;
    std::int32_t coeffs_kept = 64;
    std::int32_t block_w = 8;
    std::int32_t block_h = 8;
    std::int32_t alpha_type = 0;        ///< of the frame: decides the slice header layout
    std::int32_t alpha_sample_bytes = 0; ///< 0 when no alpha is decoded
    std::uint8_t alpha_store = 0;        ///< how alpha is stored (alpha_store of prores_alpha.h)
    idct_kernel kernel = nullptr;
    std::int32_t sample_bits = 8;
    const writer_choice* writers = nullptr;
    std::int32_t matrix = 1;
    std::uint8_t luma_matrix[64] = {};
    std::uint8_t chroma_matrix[64] = {};
};

/// One slice of a macroblock row.
struct slice_record {
    std::int64_t offset = 0; ///< in the chain
    std::int32_t size = 0;
    std::int32_t mb_count = 0;
    std::int32_t rows = 0; ///< output rows
    prores_mb_writer writer = nullptr;
    std::uint8_t* dst = nullptr;
    std::int64_t dst_row_bytes = 0;
    std::uint8_t* alpha = nullptr;
    std::int64_t alpha_row_bytes = 0;
    const picture_context* picture = nullptr;
};

/// One macroblock row of one picture: the unit of work of the pool.
struct row_job {
    std::int32_t first_slice = 0;
    std::int32_t slice_count = 0;
    std::int32_t mb_width = 0;
    std::uint8_t* dst = nullptr;
    const picture_context* picture = nullptr;
};

} // namespace kesa::prores
