#include "kesa/threading/action_queue.h"

#include "kesa/threading/semaphore.h"
#include "kesa/threading/thread.h"

namespace kesa {

action_queue::action_queue() : owner_thread_id_(threading::get_current_thread_id()) {}

action_queue& action_queue::instance()
{
    // Lives until process exit; other threads may still post during exit.
    static action_queue* queue = new action_queue();
    return *queue;
}

bool action_queue::is_owner_thread() const
{
    return threading::get_current_thread_id() == owner_thread_id_;
}

void action_queue::run_or_post(const std::function<void()>& job)
{
    if (is_owner_thread()) {
        job();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    jobs_.push_back(job);
}

void action_queue::run_and_wait(const std::function<void()>& job)
{
    if (is_owner_thread()) {
        job();
        return;
    }
    threading::semaphore done(0, 1024);
    run_or_post([&job, &done] {
        // Released even when the job throws, so the waiting thread never hangs.
        struct release_on_exit {
            threading::semaphore& s;
            ~release_on_exit() { s.release(); }
        } guard{done};
        job();
    });
    done.acquire();
}

void action_queue::run_pending()
{
    std::list<std::function<void()>> taken;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        taken.swap(jobs_);
    }
    while (!taken.empty()) {
        try {
            taken.front()();
        } catch (...) {
            taken.pop_front();
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            jobs_.splice(jobs_.begin(), taken);
            throw;
        }
        taken.pop_front();
    }
}

std::size_t action_queue::size() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return jobs_.size();
}

} // namespace kesa
