// The queue of jobs that must run on the application's main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>

#include "kesa/noncopyable.h"

namespace kesa {

/// Process-wide queue owned by the thread that first asks for it (the
/// application makes that the main thread). Jobs from the owner run at once;
/// jobs from any other thread wait for the owner's next `run_pending`.
class action_queue : public noncopyable {
public:
    /// Created on first use; the calling thread becomes the owner.
    static action_queue& instance();

    /// Runs the job now on the owner thread, else queues a copy and returns.
    void run_or_post(const std::function<void()>& job);
    /// Runs the job on the owner thread and returns when it has run. From a
    /// non-owner thread this blocks until the owner's next `run_pending`: the
    /// caller must not hold a lock the main loop takes before that.
    void run_and_wait(const std::function<void()>& job);
    /// Owner only, once per frame: runs every job queued before the call, in
    /// posting order. Jobs posted meanwhile wait for the next call. When a job
    /// throws, the jobs after it go back to the front of the queue and the
    /// exception goes on to the caller.
    void run_pending();

    std::uint32_t owner_thread_id() const { return owner_thread_id_; }
    bool is_owner_thread() const;
    /// Number of queued jobs.
    std::size_t size() const;

private:
    action_queue();

    mutable std::recursive_mutex mutex_;
    std::list<std::function<void()>> jobs_;
    const std::uint32_t owner_thread_id_;
};

} // namespace kesa
