// What the program does with an exception nobody caught: count it against
// the "-max_exception" maximum and go on, or end (or restart) the program;
// and the last-chance filter for crashes that reach no handler at all.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kesa {

/// The process-wide maximum of unhandled exceptions; 0 by default, so the
/// first one ends the program (0 and 1 behave alike), negative: no limit.
void set_max_exceptions(std::int32_t maximum);
std::int32_t get_max_exceptions();
/// Unhandled exceptions counted so far.
std::int32_t get_exception_count();

/// Logs `text` and counts one more exception. When `continuable` and below
/// the maximum it logs how many are left and returns true; otherwise it logs
/// the end, writes the event-log entry and ends the program (restarting it
/// once when the restart-after-crash setting is on): it does not return then.
bool exception_policy(const std::string& text, bool continuable);

/// The lock shared by the unhandled-exception paths of all threads.
std::recursive_mutex& exception_policy_mutex();

/// Whether the program restarts itself when the policy ends it.
void set_restart_after_crash(bool on);

/// What a crash that reached no handler carries: its exception code (the
/// platform-neutral codes of the table in `exception_name`), its flags
/// (1: not continuable) and up to two parameters.
struct exception_record {
    std::uint32_t code = 0;
    std::uint32_t flags = 0;
    std::uint64_t parameters[2] = {0, 0};
    std::uint32_t parameter_count = 0;
};
/// Not continuable: an abort, or a language exception nobody caught.
inline constexpr std::uint32_t noncontinuable_exception = 0xC0000025;

/// The name of an exception code ("Access violation reading 0x..." for
/// 0xC0000005, "Unknown (0x...)" for a code outside the table).
std::string exception_name(const exception_record& record);
/// The process's last-chance filter: names the exception, hands it to the
/// policy under the crash lock, and returns 1 (the process may end).
/// `record` may be null.
std::int32_t top_level_exception_filter(const exception_record* record);
/// Installs the filter for aborts and uncaught language exceptions when the
/// restart setting changed (so the first call always installs it); the
/// setting chooses between restart and exit when the policy ends the program.
void set_abort_handler(bool restart);

namespace detail {
/// Replaces the end of the program (tests); an empty function restores it.
void set_policy_exit(std::function<void(bool restart)> exit_fn);
/// Resets the counter (tests).
void reset_exception_count();
} // namespace detail

} // namespace kesa
