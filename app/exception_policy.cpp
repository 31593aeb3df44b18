#include "app/exception_policy.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>

#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/string_utils.h"
#include "kesa/system/process_launch.h"
#include "kesa/system/quit.h"
#include "kesa/win32/event_log.h"

namespace kesa {

namespace {
std::atomic<std::int32_t> g_max_exceptions{0};
std::atomic<std::int32_t> g_exception_count{0};
std::atomic<bool> g_restart_after_crash{false};
std::atomic<bool> g_restart_pending{true};
std::atomic<int> g_last_handler_setting{-1};

constexpr const char* apology = "We are very sorry but Tavin just had an error that it could not recover from.\n"
                                "Please submit a bug report if possible so we can fix this issue in future releases.";

std::function<void(bool)>& policy_exit()
{
    static std::function<void(bool)> fn;
    return fn;
}

/// Relaunches once per process; the launcher's caller ends this one.
void restart_after_crash()
{
    if (!g_restart_pending.exchange(false))
        return;
    log_info() << apology;
    system::relaunch_process(false);
}

extern "C" void on_abort_signal(int)
{
    exception_record record;
    record.code = noncontinuable_exception;
    record.flags = 1;
    top_level_exception_filter(&record);
}

void on_terminate()
{
    // A language exception nobody caught ends here, as an abort would.
    on_abort_signal(SIGABRT);
    std::_Exit(1);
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

bool exception_policy(const std::string& text, bool continuable)
{
    std::lock_guard<std::recursive_mutex> lock(exception_policy_mutex());
    log_info() << text;
    const std::int32_t maximum = g_max_exceptions.load();
    const std::int32_t count = ++g_exception_count;
    if (continuable && (maximum < 0 || count < maximum)) {
        log_info() << "Exception left before quit : " << (maximum < 0 ? -1 : maximum - count);
        return true;
    }
    log_info() << "unhandled exception during timer_update() ";
    win32::write_to_event_log("Sivrel", std::string(build::product_and_version) + " had an unhandled exception, exiting...",
                              win32::event_information);
    // No debugger to wait for on this platform: the switch is noted only.
    if (get_debug_exceptions())
        log_info() << "Waiting for debugger to connect...";
    const bool restart = g_restart_after_crash.load();
    log_info() << (restart ? "Now Restarting" : "Now Exiting");
    if (!restart)
        log_info() << apology;
    if (policy_exit()) {
        policy_exit()(restart);
        return false;
    }
    if (log_manager::has_instance())
        log_manager::instance().stop();
    if (restart)
        restart_after_crash();
    // A crash is no normal end: the exit code says so to whoever started us.
    system::quit_application(1, false);
    return false;
}

std::string exception_name(const exception_record& record)
{
    switch (record.code) {
    case 0x80000001: return "Guard page";
    case 0x80000002: return "Datatype misalignment";
    case 0x80000003: return "Breakpoint";
    case 0x80000004: return "Single step";
    case 0xC0000005:
        return string_utils::format_string("Access violation %s 0x%llX", record.parameters[0] != 0 ? "writing" : "reading",
                                           static_cast<unsigned long long>(record.parameters[1]));
    case 0xC0000006: return "In page error";
    case 0xC0000008: return "Invalid handle";
    case 0xC000001D: return "Illegal instruction";
    case 0xC0000025: return "Noncontinuable exception";
    case 0xC0000026: return "Invalid disposition";
    case 0xC000008C: return "Array bounds exceeded";
    case 0xC000008D: return "FPU denormal operand";
    case 0xC000008E: return "FPU divide by zero";
    case 0xC000008F: return "FPU inexact result";
    case 0xC0000090: return "FPU invalid operation";
    case 0xC0000091: return "FPU overflow";
    case 0xC0000092: return "FPU stack check";
    case 0xC0000093: return "FPU underflow";
    case 0xC0000094: return "Integer divide by zero";
    case 0xC0000095: return "Integer overflow";
    case 0xC0000096: return "Privileged instruction";
    case 0xC00000FD: return "Stack overflow";
    default: return string_utils::format_string("Unknown (0x%08X)", record.code);
    }
}

std::int32_t top_level_exception_filter(const exception_record* record)
{
    std::lock_guard<std::recursive_mutex> lock(exception_policy_mutex());
    std::string text;
    if (record)
        text = "\nException : " + exception_name(*record) + "\nException Code : 0x" +
               string_utils::format_string("%x", record->code);
    const bool continuable = !(record && record->flags == 1);
    exception_policy(text, continuable);
    return 1;
}

void set_abort_handler(bool restart)
{
    if (g_last_handler_setting.exchange(restart ? 1 : 0) == (restart ? 1 : 0))
        return;
    g_restart_after_crash.store(restart);
    std::set_terminate(on_terminate);
    if (std::signal(SIGABRT, on_abort_signal) == SIG_ERR)
        log_error() << "Failed to set abort signal handler";
}

namespace detail {
void set_policy_exit(std::function<void(bool restart)> exit_fn) { policy_exit() = std::move(exit_fn); }
void reset_exception_count() { g_exception_count.store(0); }
} // namespace detail

} // namespace kesa
