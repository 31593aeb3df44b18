// The worker pool. A worker holds the mutex only between jobs. Waiters check
// a generation counter, so a worker that waits again at once cannot take a
// wake-up meant for the next run, and one that missed a wake-up still sees it.
#include "kesa/prores/prores_worker_pool.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>

#include "kesa/log_stream.h"

namespace kesa::prores {

void aligned_bytes::release::operator()(std::uint8_t* p) const { std::free(p); }

bool aligned_bytes::grow(std::size_t size)
{
    if (size <= capacity_)
        return true;
    const std::size_t rounded = (size + 63) / 64 * 64;
    auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(64, rounded));
    if (!p)
        return false;
    data_.reset(p);
    capacity_ = rounded;
    return true;
}

std::int32_t usable_processor_count()
{
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online <= 0)
        online = 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    long count = online;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int in_mask = CPU_COUNT(&set);
        if (in_mask > 0)
            count = std::min<long>(count, in_mask);
    }
    return std::int32_t(std::clamp<long>(count, 1, 64));
}

worker_pool::worker_pool(std::int32_t thread_count, prores_thread_start_fn* hook)
    : thread_count_(thread_count), hook_(hook)
{
}

std::unique_ptr<worker_pool> worker_pool::start(std::int32_t thread_count, prores_thread_start_fn* hook)
{
    if (thread_count < 1)
        return nullptr;
    thread_count = std::min(thread_count, 64);
    std::unique_ptr<worker_pool> pool(new (std::nothrow) worker_pool(thread_count, hook));
    if (!pool)
        return nullptr;
    {
        std::unique_lock lock(pool->mutex_);
        try {
            pool->threads_.reserve(std::size_t(thread_count));
            for (std::int32_t i = 0; i < thread_count; ++i)
                pool->threads_.emplace_back([p = pool.get()] { p->worker_main(); });
        } catch (const std::exception& e) {
            log_error("prores") << "ProRes decoder: worker thread " << pool->threads_.size() + 1 << " of "
                                << thread_count << " could not be started: " << e.what();
            pool->thread_count_ = std::int32_t(pool->threads_.size());
            lock.unlock();
            pool->stop_and_join();
            return nullptr;
        }
        // Every worker goes idle once it has started.
        pool->busy_ = true;
        pool->all_idle_.wait(lock, [&] { return !pool->busy_; });
    }
    if (pool->start_failed_) {
        log_error("prores") << "ProRes decoder: a worker could not allocate its buffers";
        pool->stop_and_join();
        return nullptr;
    }
    return pool;
}

worker_pool::~worker_pool() { stop_and_join(); }

void worker_pool::stop_and_join()
{
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        ++generation_;
    }
    work_ready_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) {
            try {
                t.join();
            } catch (const std::system_error& e) {
                log_error("prores") << "ProRes decoder: a worker could not be joined: " << e.what();
            }
        }
    threads_.clear();
}

void worker_pool::run(std::size_t count, job_fn fn, void* context)
{
    std::unique_lock lock(mutex_);
    job_fn_ = fn;
    job_context_ = context;
    next_job_ = 0;
    end_job_ = count;
    busy_ = true;
    ++generation_;
    work_ready_.notify_all();
    all_idle_.wait(lock, [&] { return !busy_; });
}

void worker_pool::worker_main()
{
    pthread_setname_np(pthread_self(), "prores worker");
    std::unique_ptr<worker_scratch> scratch(new (std::nothrow) worker_scratch);
    std::unique_lock lock(mutex_);
    if (hook_ && *hook_)
        (*hook_)();
    if (!scratch)
        start_failed_ = true;
    std::uint64_t seen = generation_;
    while (!quit_) {
        while (scratch && next_job_ != end_job_) {
            const std::size_t job = next_job_++;
            const job_fn fn = job_fn_;
            void* context = job_context_;
            lock.unlock();
            fn(context, *scratch, job);
            lock.lock();
        }
        ++idle_count_;
        if (idle_count_ == thread_count_ && busy_) {
            busy_ = false;
            all_idle_.notify_all();
        }
        work_ready_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        --idle_count_;
    }
}

} // namespace kesa::prores
