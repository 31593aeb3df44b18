#include "kesa/win32/handle_closer.h"

#include <cstdlib>
#include <stdexcept>

#include <unistd.h>

#include "kesa/kesa_utils.h"
#include "kesa/threading/semaphore.h"
#include "kesa/threading/thread.h"

namespace kesa::win32 {

class handle_closer::closer_thread : public threading::thread {
public:
    explicit closer_thread(handle_closer& owner) : thread("handle_closer"), owner_(owner) {}
    ~closer_thread() override { join(); }
    void on_start() override {}
    void run(void*) override { owner_.run(); }

private:
    handle_closer& owner_;
};

handle_closer::handle_closer() : semaphore_(std::make_unique<threading::semaphore>(0, 1024))
{
    thread_ = std::make_unique<closer_thread>(*this);
    thread_->start();
    if (!thread_->has_handle())
        throw std::runtime_error("handle_closer: the closer thread cannot be started");
    // At process exit the thread is stopped and joined before anything else goes.
    std::atexit([] { handle_closer::destroy_instance(); });
}

handle_closer::~handle_closer()
{
    stop_.store(true);
    // A refused release means wake-ups are already queued: the thread wakes either way.
    semaphore_->release();
    thread_->join();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int h : handles_)
        ::close(h);
    handles_.clear();
}

void handle_closer::close_later(int h)
{
    if (!KESA_ASSERT(h >= 0))
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    handles_.push_back(h);
    // With 1024 wake-ups outstanding the release is refused; the handle then
    // waits in the list for a later wake-up.
    semaphore_->release();
}

void handle_closer::run()
{
    for (;;) {
        semaphore_->acquire();
        if (stop_.load())
            return;
        // Every queued handle is closed, not only one: a handle whose wake-up
        // was refused would otherwise wait for ever.
        for (;;) {
            int h = -1;
            {
                std::lock_guard<std::recursive_mutex> lock(mutex_);
                if (handles_.empty())
                    break;
                h = handles_.front();
                handles_.pop_front();
            }
            ::close(h);
        }
    }
}

} // namespace kesa::win32
