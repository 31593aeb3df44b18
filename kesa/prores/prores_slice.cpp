// Slice decoding: header, dequantisation factors, entropy decoding of the
// three components, then per macroblock the inverse transform of its blocks
// and one call of the writer.
#include "kesa/prores/prores_slice.h"

#include <emmintrin.h>

#include <cstring>

#include "kesa/prores/prores_alpha.h"
#include "kesa/prores/prores_entropy.h"

namespace kesa::prores {

namespace {

struct slice_header {
    std::int32_t header_size = 0;
    std::int32_t q = 0;
    std::int32_t luma_size = 0;
    std::int32_t cb_size = 0;
    std::int32_t cr_size = 0;
    std::int32_t alpha_size = 0;
};

bool parse_slice_header(const std::uint8_t* data, std::int32_t size, bool frame_has_alpha, slice_header& h)
{
    if (size <= 0)
        return false;
    h.header_size = data[0] == 0x7F ? 8 : data[0] >> 3;
    // The header must hold the fields read from it and leave data after it.
    if (h.header_size < (frame_has_alpha ? 8 : 6) || h.header_size >= size)
        return false;
    std::int32_t index = data[1];
    if (index == 0)
        index = 1;
    if (index > 224)
        index = 224;
    h.q = index <= 128 ? index : 4 * index - 384;
    h.luma_size = (data[2] << 8) | data[3];
    h.cb_size = (data[4] << 8) | data[5];
    const std::int32_t rest = size - h.header_size - h.luma_size - h.cb_size;
    if (frame_has_alpha) {
        h.cr_size = (data[6] << 8) | data[7];
        h.alpha_size = rest - h.cr_size;
        if (h.alpha_size < 0) // no room for Cr, or a negative alpha size
            return false;
    } else {
        h.cr_size = rest;
    }
    return h.cr_size >= 0;
}

void make_factors(worker_scratch& s, const picture_context& pic, std::int32_t q)
{
    if (s.factors_q == q)
        return;
    for (int i = 0; i < 64; ++i) {
        s.luma_factors[i] = std::uint16_t(q * pic.luma_matrix[i]);
        s.chroma_factors[i] = std::uint16_t(q * pic.chroma_matrix[i]);
    }
    s.factors_q = q;
}

} // namespace

void decode_slice(worker_scratch& s, const slice_record& slice)
{
    const picture_context& pic = *slice.picture;
    if (slice.size <= 0 || slice.mb_count <= 0)
        return;
    const std::uint8_t* data = pic.chain->span(slice.offset, slice.size, s.join);
    slice_header h;
    if (!parse_slice_header(data, slice.size, pic.alpha_type != 0, h))
        return;
    make_factors(s, pic, h.q);

    const std::int32_t mbs = slice.mb_count;
    const std::int32_t blk = pic.block_w * pic.block_h;
    const std::int32_t chroma_per_mb = (pic.blocks_per_mb - 4) / 2; // per component
    std::memset(s.coeffs, 0, std::size_t(mbs * pic.blocks_per_mb * blk) * sizeof(std::int16_t));
    std::int16_t* luma = s.coeffs;
    std::int16_t* chroma = s.coeffs + 4 * mbs * blk;
    const std::uint8_t* p = data + h.header_size;
    decode_component(p, std::size_t(h.luma_size), luma, 4 * mbs, blk, pic.coeffs_kept, pic.scan);
    p += h.luma_size;
    decode_component(p, std::size_t(h.cb_size), chroma, chroma_per_mb * mbs, 2 * blk, pic.coeffs_kept, pic.scan);
    p += h.cb_size;
    decode_component(p, std::size_t(h.cr_size), chroma + blk, chroma_per_mb * mbs, 2 * blk, pic.coeffs_kept, pic.scan);
    p += h.cr_size;
    if (slice.alpha)
        decode_alpha(p, std::size_t(h.alpha_size), pic.alpha_type, alpha_store(pic.alpha_store), slice.alpha,
                     slice.alpha_row_bytes, 16 * mbs, slice.rows << pic.v_level);

    const writer_choice& wc = *pic.writers;
    const std::int32_t alpha_mb_bytes = 16 * pic.alpha_sample_bytes;
    for (std::int32_t mb = 0; mb < mbs; ++mb) {
        for (int i = 0; i < 4; ++i)
            pic.kernel(luma + (4 * mb + i) * blk, s.samples + i * blk, pic.sample_bits, s.luma_factors);
        const std::int16_t* c = chroma + 2 * chroma_per_mb * mb * blk;
        for (int j = 0; j < 2 * chroma_per_mb; ++j)
            pic.kernel(c + j * blk, s.samples + (4 + j) * blk, pic.sample_bits, s.chroma_factors);
        const void* alpha = slice.alpha ? slice.alpha + std::int64_t(mb) * alpha_mb_bytes : nullptr;
        slice.writer(slice.dst + std::int64_t(mb) * wc.mb_bytes, s.samples, std::int32_t(slice.dst_row_bytes),
                     slice.rows, alpha, std::int32_t(slice.alpha_row_bytes), pic.matrix, nullptr);
    }
}

void execute_row_job(worker_scratch& s, const row_job& job, slice_record* slices)
{
    if (job.slice_count <= 0)
        return;
    slice_record* first = slices + job.first_slice;
    const std::int32_t rows = first->rows;
    if (rows <= 0)
        return;
    const picture_context& pic = *job.picture;
    const writer_choice& wc = *pic.writers;

    std::uint8_t* row_dst = job.dst;
    std::int64_t row_step = pic.dst_row_step;
    if (!wc.direct) {
        row_step = std::int64_t(wc.mb_bytes) * job.mb_width;
        if (!s.row_buffer.grow(std::size_t(16 * row_step)))
            return;
        row_dst = s.row_buffer.data();
    }
    const bool aligned = reinterpret_cast<std::uintptr_t>(row_dst) % 16 == 0 && wc.mb_bytes % 16 == 0 &&
                         row_step % 16 == 0;
    const prores_mb_writer writer = aligned ? wc.aligned : wc.unaligned;

    // The alpha plane: per slice in direct mode, of the whole row when a
    // converter reads it with the row.
    const std::int64_t alpha_mb_bytes = 16 * std::int64_t(pic.alpha_sample_bytes);
    std::int64_t alpha_row_step = 0;
    if (alpha_mb_bytes > 0) {
        alpha_row_step = alpha_mb_bytes * (wc.direct ? 8 : job.mb_width);
        if (!s.alpha_buffer.grow(std::size_t(16 * alpha_row_step)))
            return;
    }
    std::int64_t mb_offset = 0;
    for (std::int32_t i = 0; i < job.slice_count; ++i) {
        slice_record& sl = first[i];
        sl.writer = writer;
        sl.dst = row_dst + mb_offset * wc.mb_bytes;
        sl.dst_row_bytes = row_step;
        sl.alpha = nullptr;
        sl.alpha_row_bytes = 0;
        if (alpha_mb_bytes > 0) {
            sl.alpha = s.alpha_buffer.data() + (wc.direct ? 0 : mb_offset * alpha_mb_bytes);
            sl.alpha_row_bytes = wc.direct ? alpha_mb_bytes * sl.mb_count : alpha_row_step;
        }
        mb_offset += sl.mb_count;
    }
    s.factors_q = 0;
    for (std::int32_t i = 0; i < job.slice_count; ++i)
        decode_slice(s, first[i]);
    if (wc.streaming)
        _mm_sfence();
    if (!wc.direct && wc.converter)
        wc.converter(row_dst, row_step, alpha_mb_bytes > 0 ? s.alpha_buffer.data() : nullptr, alpha_row_step, job.dst,
                     pic.dst_row_step, pic.width >> pic.h_level, rows, pic.matrix);
    if (wc.chroma_post_pass)
        wc.chroma_post_pass(job.dst, pic.dst_row_step, pic.width >> pic.h_level, rows);
}

} // namespace kesa::prores
