#include "kesa/kesa_utils.h"

#include <cstdlib>
#include <string>

#include "kesa/log_stream.h"

namespace kesa {

bool report_assertion(bool condition, const char* expression, const char* file, unsigned line,
                      const char* message) noexcept
{
    if (condition)
        return true;
    try {
        std::string text = "File: ";
        text += file ? file : "";
        text += "\nLine: ";
        text += std::to_string(line);
        text += "\nAssertion: ";
        text += expression ? expression : "";
        if (message) {
            text += "\nMsg: ";
            text += message;
        }
        text += "\n";
        log_stream report(log_level_error, "");
        report << "KESA_ASSERT\n" << text;
        report.flush();
    } catch (...) {
        // A report that cannot be built (out of memory) is lost; the check
        // itself must never throw.
    }
    return false;
}

void* kesa_malloc(std::uint32_t size) noexcept
{
    void* p = std::malloc(size);
    if (p)
        return p;
    const std::string msg = "kesa_malloc : failed to allocate consecutive memory of size : " + std::to_string(size);
    report_assertion(false, "false", "kesa/kesa_utils", 88, msg.c_str());
    return nullptr;
}

} // namespace kesa
