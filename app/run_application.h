// The program's run: start-up in its fixed order, the main loop, and the
// shutdown that destroys the process-wide services in their fixed order.
#pragma once

#include <string>
#include <vector>

namespace kesa {

class application;

/// Runs start-up, the main loop and shutdown; returns when the process is to
/// end normally (every normal end, early ones included, gives exit code 0).
void run_application(void* module, const std::vector<std::string>& args);

/// Runs until the main thread receives the quit message (or a posted
/// graceful quit): a frame each time no window message waits.
void run_message_loop(application& app);

/// The console event handler (Ctrl+C, Ctrl+Break, close: 0, 1, 2; log-off 5
/// and system shutdown 6 are left to the next handler); true when handled.
bool console_ctrl_handler(int control_type);

/// SIGINT, SIGTERM and SIGHUP are recorded as console events; the main loop
/// turns the first into a graceful quit.
void install_console_signal_handlers();
/// The control type of a recorded signal not yet handled, else -1; a
/// graceful quit is posted for the first one.
int poll_console_signal();

} // namespace kesa
