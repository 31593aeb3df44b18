#include "kesa/threading/async.h"

namespace kesa {

async::async(std::function<void()> job) : threading::thread("async"), job_(std::move(job)) {}

async::~async()
{
    join();
}

void async::run(void*)
{
    // An empty job throws the standard bad_function_call, reported by thread_main.
    job_();
    std::lock_guard<std::recursive_mutex> lock(busy_mutex_);
    busy_ = false;
}

bool async::is_busy() const
{
    std::lock_guard<std::recursive_mutex> lock(busy_mutex_);
    return busy_;
}

void async::set_busy(bool busy)
{
    std::lock_guard<std::recursive_mutex> lock(busy_mutex_);
    busy_ = busy;
}

} // namespace kesa
