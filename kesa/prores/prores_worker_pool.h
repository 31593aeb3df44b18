// The decoder's fixed pool of worker threads and the scratch each owns.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kesa/prores/prores_decoder.h"

namespace kesa::prores {

/// A byte buffer on a 16-byte boundary that only grows.
class aligned_bytes {
public:
    /// Makes room for `size` bytes; false when the memory is not there.
    bool grow(std::size_t size);
    std::uint8_t* data() const { return data_.get(); }
    std::size_t capacity() const { return capacity_; }

private:
    struct release {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t, release> data_;
    std::size_t capacity_ = 0;
};

/// Blocks per slice at most: 8 macroblocks of 12 blocks.
inline constexpr int max_slice_blocks = 8 * 12;

/// What one worker owns; never shared.
struct alignas(64) worker_scratch {
    aligned_bytes row_buffer;   ///< a macroblock row in an intermediate format
    aligned_bytes alpha_buffer; ///< the alpha plane of a slice or row
    std::vector<std::uint8_t> join; ///< slice bytes that straddle input buffers
    alignas(16) std::int16_t coeffs[max_slice_blocks * 64];
    alignas(16) std::int16_t samples[12 * 64];
    alignas(16) std::uint16_t luma_factors[64];
    alignas(16) std::uint16_t chroma_factors[64];
    std::int32_t factors_q = 0; ///< quantiser the factors were made for; 0: none
};

/// Processors this process may run on: the smaller of the online count and
/// the affinity mask's count, at most 64.
std::int32_t usable_processor_count();

/// A fixed set of threads that run arrays of jobs; the caller sleeps until
/// every job of a run is done. Jobs are taken in array order.
class alignas(64) worker_pool {
public:
    using job_fn = void (*)(void* context, worker_scratch& scratch, std::size_t job);

    /// Starts `thread_count` (1..64) workers; null when any cannot start.
    static std::unique_ptr<worker_pool> start(std::int32_t thread_count, prores_thread_start_fn* hook);
    /// Stops and joins every worker.
    ~worker_pool();

    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    /// Runs jobs 0 .. count - 1 and returns when all are done.
    void run(std::size_t count, job_fn fn, void* context);

    std::int32_t thread_count() const { return thread_count_; }

private:
    worker_pool(std::int32_t thread_count, prores_thread_start_fn* hook);
    void worker_main();
    void stop_and_join();

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable all_idle_;
    std::vector<std::thread> threads_;
    std::int32_t thread_count_;
    std::int32_t idle_count_ = 0;
    bool busy_ = false;
    bool quit_ = false;
    bool start_failed_ = false;
    std::uint64_t generation_ = 0; ///< bumped by every wake-up of the workers
    std::size_t next_job_ = 0;
    std::size_t end_job_ = 0;
    job_fn job_fn_ = nullptr;
    void* job_context_ = nullptr;
    prores_thread_start_fn* hook_;
};

} // namespace kesa::prores
