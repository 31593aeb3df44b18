// What the program does with an exception nobody caught: count it against
// the "-max_exception" maximum and go on, or end (or restart) the program.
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

/// Logs `text` and counts one more exception when `counted`. Below the
/// maximum it logs how many are left and returns true; at the maximum it logs
/// the end, writes the event-log entry and ends the program (restarting it
/// when the restart-after-crash setting is on): it does not return then.
bool exception_policy(const std::string& text, bool counted);

/// The lock shared by the unhandled-exception paths of all threads.
std::recursive_mutex& exception_policy_mutex();

/// Whether the program restarts itself when the policy ends it.
void set_restart_after_crash(bool on);

namespace detail {
/// Replaces the end of the program (tests); an empty function restores it.
void set_policy_exit(std::function<void(bool restart)> exit_fn);
/// Resets the counter (tests).
void reset_exception_count();
} // namespace detail

} // namespace kesa
