// Texts for system error codes, in the form every system log line uses.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::win32 {

/// "err=" + code + " (0x" + upper-case hex + ") " + the system's message for
/// the code (an errno value here); the prefix alone when there is no message.
std::string get_error_text(std::uint32_t code);

/// `get_error_text` of the calling thread's last error (errno).
std::string get_last_error_text();

} // namespace kesa::win32
