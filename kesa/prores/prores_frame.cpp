// Frame parsing and picture set-up, and the four entry points.
#include "kesa/prores/prores_frame.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "kesa/prores/prores_alpha.h"
#include "kesa/prores/prores_entropy.h"
#include "kesa/prores/prores_idct.h"
#include "kesa/prores/prores_slice.h"
#include "kesa/prores/prores_writers.h"

namespace kesa::prores {

namespace {

struct frame_header {
    std::int64_t size = 0; ///< header bytes
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t chroma_format = 0;
    std::int32_t interlace = 0;
    std::int32_t matrix_coefficients = 0;
    std::int32_t alpha_type = 0;
    bool has_luma_matrix = false;
    bool has_chroma_matrix = false;
    std::uint8_t luma_matrix[64] = {};
    std::uint8_t chroma_matrix[64] = {};
};

bool is_compact_marker(const byte_chain& c, std::int64_t offset)
{
    return c.byte_at(offset + 4) == 0x01 && c.byte_at(offset + 5) == 0x12;
}

bool parse_frame_header(const byte_chain& c, std::int64_t at, frame_header& h)
{
    if (is_compact_marker(c, at)) {
        h.size = c.byte_at(at + 5) + 6;
        h.width = std::int32_t(c.be16(at + 6));
        h.height = std::int32_t(c.be16(at + 8));
        const std::uint8_t interlace = c.byte_at(at + 16);
        h.interlace = interlace < 64 ? 0 : ((interlace & 0x0F) == 0x0E ? 2 : 1);
        h.chroma_format = c.byte_at(at + 17) >> 6;
        h.matrix_coefficients = c.byte_at(at + 20);
        return true;
    }
    h.size = c.be16(at);
    if (h.size < 20 || c.byte_at(at + 3) > 1)
        return false;
    h.width = std::int32_t(c.be16(at + 8));
    h.height = std::int32_t(c.be16(at + 10));
    const std::uint8_t b12 = c.byte_at(at + 12);
    h.chroma_format = b12 >> 6;
    h.interlace = (b12 >> 2) & 3;
    h.matrix_coefficients = c.byte_at(at + 16);
    h.alpha_type = c.byte_at(at + 17) & 15;
    const std::uint8_t flags = c.byte_at(at + 19);
    h.has_luma_matrix = flags & 2;
    h.has_chroma_matrix = flags & 1;
    std::int64_t m = at + 20;
    if (h.has_luma_matrix) {
        for (int i = 0; i < 64; ++i)
            h.luma_matrix[i] = c.byte_at(m + i);
        m += 64;
    }
    if (h.has_chroma_matrix)
        for (int i = 0; i < 64; ++i)
            h.chroma_matrix[i] = c.byte_at(m + i);
    return true;
}

struct scale_levels {
    std::int32_t h_level;
    std::int32_t v_level; ///< of the frame
};

constexpr scale_levels scale_modes[12] = {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1},
                                          {1, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}};

struct frame_run {
    row_job* jobs;
    slice_record* slices;
};

void run_row_job(void* context, worker_scratch& scratch, std::size_t job)
{
    auto* run = static_cast<frame_run*>(context);
    execute_row_job(scratch, run->jobs[job], run->slices);
}

} // namespace

bool prores_decoder::read_picture(const byte_chain& chain, std::int64_t offset, const picture_context& pic,
                                  picture_grid& grid, std::int64_t& picture_size)
{
    const std::int64_t header_size = chain.byte_at(offset) >> 3;
    if (header_size < 8 || header_size > chain.total_size() - offset)
        return false;
    picture_size = chain.be32(offset + 1);
    grid.log2_slice_mbs = (chain.byte_at(offset + 7) >> 4) & 3;
    grid.mb_height = (pic.picture_rows + 15) / 16;
    const std::int32_t mbw = pic.mb_width;
    grid.slices_per_row =
        (mbw >> grid.log2_slice_mbs) + __builtin_popcount(std::uint32_t(mbw) & ((1u << grid.log2_slice_mbs) - 1));
    grid.index_offset = offset + header_size;
    return grid.mb_height > 0 && grid.slices_per_row > 0;
}

void prores_decoder::fill_jobs(const byte_chain& chain, const picture_context& pic, const picture_grid& grid)
{
    const std::int64_t total = chain.total_size();
    const std::int64_t slice_count = std::int64_t(grid.mb_height) * grid.slices_per_row;
    std::int64_t data = grid.index_offset + 2 * slice_count;
    std::int64_t index = grid.index_offset;
    std::int32_t rows_left = pic.picture_rows >> pic.v_level;
    std::int32_t dst_left = pic.dst_rows;
    std::int64_t out_row = 0;
    const std::int32_t max_slice_mbs = 1 << grid.log2_slice_mbs;
    for (std::int32_t y = 0; y < grid.mb_height; ++y) {
        const std::int32_t t = std::max(0, std::min({16 >> pic.v_level, rows_left, dst_left}));
        row_job job;
        job.first_slice = std::int32_t(slices_.size());
        job.slice_count = grid.slices_per_row;
        job.mb_width = pic.mb_width;
        job.dst = t > 0 ? pic.dst_base + out_row * pic.dst_row_step : nullptr;
        job.picture = &pic;
        std::int32_t mbs_left = pic.mb_width;
        std::int32_t slice_mbs = max_slice_mbs;
        for (std::int32_t i = 0; i < grid.slices_per_row; ++i) {
            while (slice_mbs > mbs_left)
                slice_mbs >>= 1;
            const std::int64_t entry = chain.be16(index);
            index += 2;
            slice_record sl;
            sl.offset = data;
            // A slice that starts past the end of the data gets size 0.
            sl.size = std::int32_t(std::clamp<std::int64_t>(total - data, 0, entry));
            sl.mb_count = slice_mbs;
            sl.rows = t;
            sl.picture = &pic;
            slices_.push_back(sl);
            data += entry;
            mbs_left -= slice_mbs;
        }
        jobs_.push_back(job);
        rows_left -= t;
        dst_left -= t;
        out_row += t;
    }
}

std::int32_t prores_decoder::decode(const byte_chain& chain, const prores_pixel_buffer& destination,
                                    std::int32_t scale_mode, bool skip_alpha)
{
    const std::int64_t frame_size = chain.be32(0);
    if (frame_size > chain.total_size() || frame_size <= 20)
        return prores_error_bad_frame;
    const std::int64_t header_offset = is_compact_marker(chain, 0) ? 0 : 8;
    frame_header fh;
    if (!parse_frame_header(chain, header_offset, fh))
        return prores_error_bad_frame;
    if (scale_mode < 1 || scale_mode > 11 || fh.interlace == 3)
        return prores_error_bad_mode;
    const std::int32_t h_level = scale_modes[scale_mode].h_level;
    const std::int32_t frame_v_level = scale_modes[scale_mode].v_level;

    // The destination must hold the frame at this scale, whole macroblocks wide.
    const format_info* fmt = find_format(destination.pixel_format);
    const std::int64_t bpp = fmt ? fmt->bytes_per_pixel : 0;
    const std::int64_t divisor = fmt ? fmt->divisor : 1;
    const std::int64_t out_width = fh.width >> h_level;
    if (destination.width < out_width || destination.height < (fh.height >> frame_v_level) ||
        destination.row_bytes < out_width * bpp / divisor)
        return prores_error_destination_too_small;
    if (fh.width % 16 != 0 && destination.pixel_format != prores_format_v210) {
        const std::int64_t w16 = (std::int64_t(fh.width) + 15) / 16 * 16;
        if (destination.row_bytes < ((w16 >> h_level) * bpp + divisor - 1) / divisor)
            return prores_error_destination_too_small;
    }
    const bool interlaced = fh.interlace != 0;
    const std::int64_t field_step = std::int64_t(destination.row_bytes) * 2;
    if (interlaced && field_step > std::numeric_limits<std::int32_t>::max())
        return prores_error_destination_too_small;

    std::int32_t matrix = fh.matrix_coefficients;
    if (matrix != 1 && matrix != 6 && matrix != 9)
        matrix = fh.height < 720 ? 6 : 1;

    const alpha_store store = skip_alpha ? alpha_store::none : alpha_store_for(destination.pixel_format, fh.alpha_type);
    const bool alpha_wanted = store != alpha_store::none;
    const std::int32_t v_level = frame_v_level - (interlaced && scale_mode != 1 ? 1 : 0);
    if (!prores_select_writers(destination, fh.chroma_format, h_level, v_level, alpha_wanted, writers_))
        return prores_error_unsupported;
    // The 'v210' packer writes whole groups of six pixels: rows the frame
    // check admits can still be too short for it.
    if (destination.pixel_format == prores_format_v210 && destination.row_bytes < (out_width + 5) / 6 * 16)
        return prores_error_destination_too_small;
    const idct_kernel kernel = select_idct_kernel(h_level, v_level);
    std::int32_t kept = 64 >> (h_level + v_level);
    if (scale_mode == 7)
        kept /= 4;
    if (!kernel || kept > scan_table_size(interlaced, h_level))
        return prores_error_unsupported;

    picture_context base;
    base.chain = &chain;
    base.width = fh.width;
    base.mb_width = (fh.width + 15) / 16;
    base.h_level = h_level;
    base.v_level = v_level;
    base.chroma_format = fh.chroma_format;
    base.blocks_per_mb = fh.chroma_format == 3 ? 12 : 8;
    base.scan = scan_table(interlaced, h_level);
    base.coeffs_kept = kept;
    base.block_w = 8 >> h_level;
    base.block_h = 8 >> v_level;
    base.alpha_type = fh.alpha_type;
    base.alpha_sample_bytes = alpha_sample_bytes(store);
    base.alpha_store = std::uint8_t(store);
    base.kernel = kernel;
    base.sample_bits = fmt->sample_bits;
    base.writers = &writers_;
    base.matrix = matrix;
    if (fh.has_luma_matrix)
        std::memcpy(base.luma_matrix, fh.luma_matrix, 64);
    else
        std::memset(base.luma_matrix, 4, 64);
    std::memcpy(base.chroma_matrix, fh.has_chroma_matrix ? fh.chroma_matrix : base.luma_matrix, 64);

    // Which pictures go to which destination rows.
    const std::int32_t top_rows = (fh.height + 1) / 2;
    const std::int32_t bottom_rows = fh.height / 2;
    struct picture_plan {
        bool top;          ///< the top field (or the progressive picture)
        std::uint8_t* base;
        std::int64_t step;
        std::int32_t dst_rows;
        std::int32_t rows;
    };
    picture_plan plans[2];
    int plan_count = 1;
    bool second_in_stream[2] = {false, false};
    if (!interlaced) {
        if (scale_mode >= 3 && scale_mode <= 5)
            return prores_error_bad_mode;
        plans[0] = {true, destination.base, destination.row_bytes, destination.height, fh.height};
    } else if (scale_mode == 1) {
        plan_count = 2;
        const bool top_first = fh.interlace == 1;
        const picture_plan top{true, destination.base, field_step, (destination.height + 1) / 2, top_rows};
        const picture_plan bottom{false, destination.base + destination.row_bytes, field_step, destination.height / 2,
                                  bottom_rows};
        plans[0] = top_first ? top : bottom;
        plans[1] = top_first ? bottom : top;
        second_in_stream[1] = true;
    } else {
        const bool top_first = fh.interlace == 1;
        bool want_top = top_first;
        if (scale_mode == 3)
            want_top = true;
        else if (scale_mode == 4)
            want_top = false;
        plans[0] = {want_top, destination.base, destination.row_bytes, destination.height,
                    want_top ? top_rows : bottom_rows};
        second_in_stream[0] = want_top != top_first;
    }

    jobs_.clear();
    slices_.clear();
    const std::int64_t first_picture = header_offset + fh.size;
    for (int i = 0; i < plan_count; ++i) {
        picture_context& pic = pictures_[i];
        pic = base;
        pic.dst_base = plans[i].base;
        pic.dst_row_step = plans[i].step;
        pic.dst_rows = plans[i].dst_rows;
        pic.picture_rows = plans[i].rows;
        std::int64_t offset = first_picture;
        picture_grid grid;
        std::int64_t picture_size = 0;
        if (second_in_stream[i]) {
            // The second picture starts the first's size after it.
            if (!read_picture(chain, offset, pic, grid, picture_size))
                return prores_error_bad_frame;
            offset += picture_size;
        }
        if (!read_picture(chain, offset, pic, grid, picture_size))
            return prores_error_bad_frame;
        fill_jobs(chain, pic, grid);
    }
    if (!jobs_.empty()) {
        frame_run run{jobs_.data(), slices_.data()};
        pool_->run(jobs_.size(), run_row_job, &run);
    }
    return std::int32_t(frame_size);
}

struct prores_decoder_handle {
    prores_decoder* decoder = nullptr;
};

prores_decoder_handle* prores_decoder_create(std::int32_t thread_count, prores_thread_start_fn* thread_start_hook)
{
    if (thread_count <= 0)
        thread_count = usable_processor_count();
    thread_count = std::min(thread_count, 64);
    auto pool = worker_pool::start(thread_count, thread_start_hook);
    if (!pool)
        throw std::bad_alloc();
    auto decoder = std::make_unique<prores_decoder>(std::move(pool));
    auto* handle = new prores_decoder_handle{decoder.release()};
    return handle;
}

std::int32_t prores_decoder_decode_frame(prores_decoder_handle* handle, const void* data, std::int32_t size,
                                         const prores_pixel_buffer* destination, std::int32_t scale,
                                         bool skip_alpha)
{
    // A destination without pixels is refused like a missing one.
    if (!handle || !handle->decoder || !data || !destination || !destination->base)
        return prores_error_null_argument;
    if (size < 0)
        return prores_error_bad_frame;
    const prores_byte_buffer link{static_cast<const std::uint8_t*>(data), size, nullptr};
    const byte_chain chain(&link);
    const prores_pixel_buffer dst = *destination;
    const std::int32_t mode = scale == 1 ? 2 : (scale == 2 ? 6 : 1);
    return handle->decoder->decode(chain, dst, mode, skip_alpha);
}

void prores_decoder_destroy(prores_decoder_handle* handle)
{
    if (!handle)
        return;
    delete handle->decoder;
    delete handle;
}

} // namespace kesa::prores
