// Error texts over errno and strerror.
#include "kesa/win32/error_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kesa::win32 {

std::string get_error_text(std::uint32_t code)
{
    char prefix[64];
    // Signed decimal as the log lines have always shown it.
    std::snprintf(prefix, sizeof prefix, "err=%d (0x%X) ", static_cast<int>(code), code);
    std::string text = prefix;
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be `buffer`.
    const char* message = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    if (message && *message && std::strncmp(message, "Unknown error", 13) != 0)
        text += message;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string get_last_error_text()
{
    return get_error_text(static_cast<std::uint32_t>(errno));
}

} // namespace kesa::win32
