// Notices for the system log (shutdown lines, threads that died).
#pragma once

#include <string>

namespace kesa::win32 {

/// Event types as the callers pass them; -1 also means information.
enum event_type : int {
    event_information_default = -1,
    event_error = 0x0001,
    event_warning = 0x0002,
    event_information = 0x0004,
    event_audit_success = 0x0008,
    event_audit_failure = 0x0010,
};

/// Adds one entry to the system log (syslog, with `source_name` as the
/// ident); true when it was handed over.
bool write_to_event_log(const std::string& source_name, const std::string& message, int type = -1);

} // namespace kesa::win32
