// The decoder object: frame and picture set-up, then the run on the pool.
#pragma once

#include <memory>
#include <vector>

#include "kesa/prores/prores_types.h"
#include "kesa/prores/prores_worker_pool.h"

namespace kesa::prores {

class prores_decoder {
public:
    explicit prores_decoder(std::unique_ptr<worker_pool> pool) : pool_(std::move(pool)) {}

    /// Decodes the frame in `chain` at `scale_mode` (1..11); returns the
    /// frame size or a negative code.
    std::int32_t decode(const byte_chain& chain, const prores_pixel_buffer& destination, std::int32_t scale_mode,
                        bool skip_alpha);

private:
    struct picture_grid {
        std::int64_t index_offset = 0; ///< first slice index entry
        std::int32_t log2_slice_mbs = 0;
        std::int32_t mb_height = 0;
        std::int32_t slices_per_row = 0;
    };
    static bool read_picture(const byte_chain& chain, std::int64_t offset, const picture_context& pic,
                             picture_grid& grid, std::int64_t& picture_size);
    void fill_jobs(const byte_chain& chain, const picture_context& pic, const picture_grid& grid);

    std::unique_ptr<worker_pool> pool_;
    std::vector<row_job> jobs_;
    std::vector<slice_record> slices_;
    picture_context pictures_[2];
    writer_choice writers_;
};

} // namespace kesa::prores
