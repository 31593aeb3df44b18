#include "kesa/threading/thread.h"

#include <cxxabi.h>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/system/process_launch.h"
#include "kesa/threading/semaphore.h"
#include "kesa/win32/event_log.h"

namespace kesa::threading {

namespace {

void default_relaunch()
{
    system::restart_through_launcher("");
}

void default_write_event_log(const std::string& source, const std::string& text)
{
    win32::write_to_event_log(source, text, -1);
}

std::mutex& crash_actions_mutex()
{
    static auto* m = new std::mutex();
    return *m;
}

crash_actions& current_crash_actions()
{
    static auto* a = new crash_actions{default_relaunch, default_write_event_log};
    return *a;
}

crash_actions get_crash_actions()
{
    std::lock_guard<std::mutex> lock(crash_actions_mutex());
    return current_crash_actions();
}

void relaunch_if_asked()
{
    if (!config_singleton::instance().get_restart_on_thread_crash())
        return;
    log_error("thread") << "Rebooting software to recover ... ";
    get_crash_actions().relaunch();
}

} // namespace

std::uint32_t get_current_thread_id()
{
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

crash_actions set_crash_actions(crash_actions actions)
{
    if (!actions.relaunch)
        actions.relaunch = default_relaunch;
    if (!actions.write_event_log)
        actions.write_event_log = default_write_event_log;
    std::lock_guard<std::mutex> lock(crash_actions_mutex());
    crash_actions previous = current_crash_actions();
    current_crash_actions() = std::move(actions);
    return previous;
}

thread::thread(std::string name) : thread_base(std::move(name))
{
    // A semaphore that cannot be made stays null, as the constructor reports nothing.
    try {
        done_ = std::make_unique<semaphore>(0, 1024);
    } catch (...) {
    }
}

thread::~thread()
{
    if (thread_handle_) {
        if (done_)
            done_->acquire();
        running_.store(false);
        close_handle();
    }
}

void thread::close_handle()
{
    if (!thread_handle_)
        return;
    // The run has released the done semaphore: the OS thread is about to end.
    // Joining it makes sure nothing of it outlives the handle.
    if (thread_handle_->joinable()) {
        if (thread_handle_->get_id() == std::this_thread::get_id())
            thread_handle_->detach();
        else
            thread_handle_->join();
    }
    thread_handle_.reset();
}

void thread::start(void* argument)
{
    join();
    argument_ = argument;
    running_.store(true);

    semaphore id_ready(0, 1);
    std::atomic<std::uint32_t> new_id{0};
    try {
        thread_handle_ = std::make_unique<std::thread>([this, argument, &id_ready, &new_id] {
            new_id.store(get_current_thread_id());
            const std::string short_name = name_.substr(0, 15);
            pthread_setname_np(pthread_self(), short_name.c_str());
            id_ready.release();
            thread_main(argument);
        });
        id_ready.acquire();
    } catch (...) {
        thread_handle_.reset();
    }
    thread_id_.store(new_id.load());
    report_assertion(thread_handle_ != nullptr, "thread_handle_ != 0", "kesa/threading/win32/thread_win32_impl",
                     121);
    monitoring::profiler_manager::instance().set_thread_name(thread_id_.load(), name_);
}

void thread::wait()
{
    if (!thread_handle_)
        return;
    if (thread_handle_->joinable() && thread_handle_->get_id() != std::this_thread::get_id())
        thread_handle_->join();
}

bool thread::join()
{
    if (!thread_handle_)
        return false;
    // From the thread itself the run can never end while we wait.
    if (thread_handle_->get_id() == std::this_thread::get_id())
        return false;
    if (done_)
        done_->acquire();
    running_.store(false);
    close_handle();
    return true;
}

void thread::thread_main(void* argument)
{
    try {
        log_debug("thread") << name_ << " started.";
        on_start();
        run(argument);
        log_debug("thread") << name_ << " finished.";
    } catch (abi::__forced_unwind&) {
        // Thread cancellation must unwind through; the run still ends.
        if (done_)
            done_->release();
        throw;
    } catch (const std::exception& e) {
        try {
            log_error("thread") << "Ostrel Software just generated a " << e.what() << " exception in thread \""
                                << name_ << "\"\nThis thread is now stopped";
            relaunch_if_asked();
        } catch (...) {
        }
    } catch (...) {
        try {
            const std::string text = std::string(build::product_and_version) +
                                     " just generated an uncatched exception in thread \"" + name_ +
                                     "\"\nThis thread is now stopped";
            log_error("thread") << text;
            get_crash_actions().write_event_log(build::product_and_version, text);
            relaunch_if_asked();
        } catch (...) {
        }
    }
    if (done_)
        done_->release();
}

} // namespace kesa::threading
