#include "app/exception_policy.h"

#include <atomic>

#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/system/process_launch.h"
#include "kesa/system/quit.h"
#include "kesa/win32/event_log.h"

namespace kesa {

namespace {
std::atomic<std::int32_t> g_max_exceptions{0};
std::atomic<std::int32_t> g_exception_count{0};
std::atomic<bool> g_restart_after_crash{false};
std::function<void(bool)>& policy_exit()
{
    static std::function<void(bool)> fn;
    return fn;
}
} // namespace

void set_max_exceptions(std::int32_t maximum) { g_max_exceptions.store(maximum); }
std::int32_t get_max_exceptions() { return g_max_exceptions.load(); }
std::int32_t get_exception_count() { return g_exception_count.load(); }
void set_restart_after_crash(bool on) { g_restart_after_crash.store(on); }

std::recursive_mutex& exception_policy_mutex()
{
    static std::recursive_mutex* const mutex = new std::recursive_mutex();
    return *mutex;
}

bool exception_policy(const std::string& text, bool counted)
{
    log_error() << text;
    const std::int32_t maximum = g_max_exceptions.load();
    const std::int32_t count = counted ? ++g_exception_count : g_exception_count.load();
    if (counted && (maximum < 0 || count < maximum)) {
        log_error() << "Exception left before quit : " << (maximum < 0 ? -1 : maximum - count);
        return true;
    }
    std::lock_guard<std::recursive_mutex> lock(exception_policy_mutex());
    log_error() << "unhandled exception during timer_update() ";
    win32::write_to_event_log("Sivrel", std::string(build::product_and_version) + "had an unhandled exception, exiting...",
                              win32::event_error);
    // No debugger to wait for on this platform: the switch is noted only.
    if (get_debug_exceptions())
        log_error() << "Waiting for debugger to connect...";
    const bool restart = g_restart_after_crash.load();
    log_error() << (restart ? "Now Restarting" : "Now Exiting");
    if (policy_exit()) {
        policy_exit()(restart);
        return false;
    }
    if (log_manager::has_instance())
        log_manager::instance().stop();
    if (restart)
        system::relaunch_process(false);
    system::quit_application(1, false);
    return false;
}

namespace detail {
void set_policy_exit(std::function<void(bool restart)> exit_fn) { policy_exit() = std::move(exit_fn); }
void reset_exception_count() { g_exception_count.store(0); }
} // namespace detail

} // namespace kesa
