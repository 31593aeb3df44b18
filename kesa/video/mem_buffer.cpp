#include "kesa/video/mem_buffer.h"

#include <cstdlib>
#include <new>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/file_stream.h"

namespace kesa::video {

void mem_buffer::free_deleter::operator()(std::uint8_t* p) const { std::free(p); }

void mem_buffer_pool::allocate(std::int32_t size, std::int32_t count)
{
    std::lock_guard lock(mutex_);
    buffers_.clear();
    for (std::int32_t i = 0; i < count; ++i) {
        void* p = nullptr;
        if (size <= 0 || posix_memalign(&p, system::CLUSTER_SIZE, static_cast<std::size_t>(size)) != 0 || !p) {
            log_info() << "VCI mem-buffer allocation ERROR - not enough memory to allocate : " << size / 1048576
                       << "MB \n";
            continue;
        }
        auto b = std::make_unique<mem_buffer>();
        b->capacity_ = size;
        b->data_.reset(static_cast<std::uint8_t*>(p));
        buffers_.push_back(std::move(b));
    }
}

void mem_buffer_pool::clear()
{
    std::lock_guard lock(mutex_);
    buffers_.clear();
}

std::int32_t mem_buffer_pool::count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(buffers_.size());
}

std::int32_t mem_buffer_pool::buffer_size() const
{
    std::lock_guard lock(mutex_);
    return buffers_.empty() ? 0 : buffers_.front()->capacity_;
}

bool mem_buffer_pool::contains(std::int32_t frame) const
{
    std::lock_guard lock(mutex_);
    for (const auto& b : buffers_)
        if (b->frame_ == frame)
            return true;
    return false;
}

mem_buffer* mem_buffer_pool::lock_frame(std::int32_t frame)
{
    std::lock_guard lock(mutex_);
    for (auto& b : buffers_)
        if (!b->locked_ && b->frame_ == frame) {
            b->locked_ = true;
            return b.get();
        }
    return nullptr;
}

bool mem_buffer_pool::unlock_frame(std::int32_t frame)
{
    std::lock_guard lock(mutex_);
    for (auto& b : buffers_)
        if (b->locked_ && b->frame_ == frame) {
            b->locked_ = false;
            return true;
        }
    return false;
}

mem_buffer* mem_buffer_pool::take_free(std::int32_t frame, std::int32_t offset)
{
    std::lock_guard lock(mutex_);
    for (auto& b : buffers_)
        if (!b->locked_ && b->frame_ < 0) {
            b->locked_ = true;
            b->offset_ = offset;
            b->frame_ = frame;
            return b.get();
        }
    return nullptr;
}

void mem_buffer_pool::release_unlocked()
{
    std::lock_guard lock(mutex_);
    for (auto& b : buffers_)
        if (!b->locked_)
            b->frame_ = -1;
}

std::vector<std::int32_t> mem_buffer_pool::unlocked_frames() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::int32_t> frames;
    for (const auto& b : buffers_)
        if (!b->locked_)
            frames.push_back(b->frame_);
    return frames;
}

void mem_buffer_pool::release_far_frames(std::int32_t position, std::int32_t loop_start, std::int32_t loop_end,
                                         double speed)
{
    std::lock_guard lock(mutex_);
    KESA_ASSERT(loop_end > 0, "video_out > 0");
    // 64-bit so that positions near the limits never wrap.
    const std::int64_t p = position, s = loop_start, e = loop_end;
    const std::int64_t n = static_cast<std::int64_t>(buffers_.size());
    for (auto& b : buffers_) {
        if (b->locked_ || b->frame_ < 0)
            continue;
        const std::int64_t x = b->frame_;
        bool release = false;
        if (speed >= 0.0) {
            if (x > p + n)
                release = true;
            else if (x < p)
                release = p + n < e || (p + n > e && x > s + (p + n - e));
        } else {
            if (x < p - n)
                release = true;
            else if (x > p)
                release = p - n > s || (p - n < s && x < e - s + p - n);
        }
        if (release)
            b->frame_ = -1;
    }
    mem_buffer* farthest = nullptr;
    std::int64_t distance = -1;
    for (auto& b : buffers_) {
        if (b->locked_)
            continue;
        if (b->frame_ < 0)
            return;
        const std::int64_t d = std::llabs(static_cast<std::int64_t>(b->frame_) - p);
        if (d > distance) {
            distance = d;
            farthest = b.get();
        }
    }
    if (farthest)
        farthest->frame_ = -1;
}

void mem_buffer_pool::release_frames_outside(std::int32_t position, std::int32_t frame_count)
{
    std::lock_guard lock(mutex_);
    KESA_ASSERT(frame_count > 0, "video_length > 0");
    const std::int64_t p = position, L = frame_count;
    const std::int64_t n = static_cast<std::int64_t>(buffers_.size());
    for (auto& b : buffers_) {
        if (b->locked_)
            continue;
        const std::int64_t x = b->frame_;
        const bool inside = (p - 1 <= x && x < p + n - 2) || (x < p - 1 && x + L < p + n - 2);
        if (!inside)
            b->frame_ = -1;
    }
}

} // namespace kesa::video
