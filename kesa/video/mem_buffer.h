// The main-memory frame cache of the .vci reader: a few cluster-aligned
// buffers, each holding one frame read straight from disk, locked while a
// reader fills it or a caller uploads it, and released by two policies that
// keep the frames near the play position.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kesa::video {

/// One frame buffer. `data_` is aligned to the cluster size so that
/// unbuffered reads can land in it directly.
struct mem_buffer {
    struct free_deleter {
        void operator()(std::uint8_t* p) const;
    };

    bool locked_ = false;
    std::int32_t frame_ = -1;
    std::int32_t capacity_ = 0;
    /// Where the frame's first byte lies in `data_` (reads start on a cluster).
    std::int32_t offset_ = 0;
    std::unique_ptr<std::uint8_t[], free_deleter> data_;

    bool locked() const { return locked_; }
    const std::uint8_t* frame_data() const { return data_.get() + offset_; }
};

/// The pool; every operation takes its own recursive mutex.
class mem_buffer_pool {
public:
    /// Drops all buffers, then makes `count` of `size` bytes; a buffer that
    /// cannot be allocated is logged and left out.
    void allocate(std::int32_t size, std::int32_t count);
    void clear();
    std::int32_t count() const;
    /// The capacity of the first buffer, 0 without one.
    std::int32_t buffer_size() const;
    bool contains(std::int32_t frame) const;
    /// The first unlocked buffer holding `frame`, now locked; null when none.
    mem_buffer* lock_frame(std::int32_t frame);
    /// Unlocks the first locked buffer holding `frame`.
    bool unlock_frame(std::int32_t frame);
    /// Locks the first unlocked buffer without content for a read of `frame`.
    mem_buffer* take_free(std::int32_t frame, std::int32_t offset);
    /// Marks every unlocked buffer free of content.
    void release_unlocked();
    /// The frames of the unlocked buffers, in pool order.
    std::vector<std::int32_t> unlocked_frames() const;

    /// While reading ahead: keeps the frames in the window ahead of `position`
    /// in play direction (wrapping from the loop start), and frees at least
    /// one buffer by dropping the farthest frame.
    void release_far_frames(std::int32_t position, std::int32_t loop_start, std::int32_t loop_end, double speed);
    /// Without reading ahead: keeps only the window around `position`.
    void release_frames_outside(std::int32_t position, std::int32_t frame_count);

    std::recursive_mutex& mutex() const { return mutex_; }

private:
    std::vector<std::unique_ptr<mem_buffer>> buffers_;
    mutable std::recursive_mutex mutex_;
};

} // namespace kesa::video
