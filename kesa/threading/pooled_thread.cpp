#include "kesa/threading/pooled_thread.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kesa::threading {

struct pooled_thread::run {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable finished_cv;
    bool finished = false;
    std::thread::id worker;
};

namespace {

/// Idle threads kept for later runs; more end when their run ends.
constexpr std::size_t max_idle = 256;
/// Runs read, cut and write network frames, nothing deep.
constexpr std::size_t stack_bytes = 512 * 1024;

class pool {
public:
    bool submit(std::shared_ptr<pooled_thread::run> r)
    {
        std::unique_lock lock(mutex_);
        pending_.push_back(std::move(r));
        if (idle_ >= pending_.size()) {
            cv_.notify_one();
            return true;
        }
        if (spawn())
            return true;
        pending_.pop_back();
        return false;
    }

private:
    bool spawn()
    {
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return false;
        pthread_attr_setstacksize(&attr, std::max<std::size_t>(stack_bytes, PTHREAD_STACK_MIN));
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t handle;
        const int r = pthread_create(&handle, &attr, &pool::thread_main, this);
        pthread_attr_destroy(&attr);
        return r == 0;
    }

    static void* thread_main(void* p)
    {
        static_cast<pool*>(p)->serve();
        return nullptr;
    }

    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (pending_.empty()) {
                if (idle_ >= max_idle)
                    return;
                ++idle_;
                cv_.wait(lock, [this] { return !pending_.empty(); });
                --idle_;
            }
            std::shared_ptr<pooled_thread::run> r = std::move(pending_.front());
            pending_.pop_front();
            lock.unlock();
            {
                std::lock_guard run_lock(r->mutex);
                r->worker = std::this_thread::get_id();
            }
            r->work();
            r->work = nullptr; // what the work holds goes before the owner goes on
            {
                std::lock_guard run_lock(r->mutex);
                r->finished = true;
            }
            r->finished_cv.notify_all();
            r.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<pooled_thread::run>> pending_;
    std::size_t idle_ = 0;
};

pool& the_pool()
{
    static pool* p = new pool(); // its idle threads wait on it until the process ends
    return *p;
}

} // namespace

pooled_thread::pooled_thread() = default;

pooled_thread::~pooled_thread() { join(); }

bool pooled_thread::start(std::function<void()> work)
{
    if (run_)
        return false;
    auto r = std::make_shared<run>();
    r->work = std::move(work);
    if (!the_pool().submit(r))
        return false;
    run_ = std::move(r);
    return true;
}

void pooled_thread::join()
{
    if (!run_)
        return;
    std::unique_lock lock(run_->mutex);
    if (run_->worker == std::this_thread::get_id())
        return;
    run_->finished_cv.wait(lock, [this] { return run_->finished; });
    lock.unlock();
    run_.reset();
}

bool pooled_thread::joinable() const { return run_ != nullptr; }

} // namespace kesa::threading
