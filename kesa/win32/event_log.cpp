// The event log is syslog: openlog takes the source as ident for one entry.
#include "kesa/win32/event_log.h"

#include <mutex>

#include <syslog.h>

#include "kesa/kesa_utils.h"

namespace kesa::win32 {

namespace {

int priority_of(int type)
{
    switch (type) {
    case event_error:
    case event_audit_failure:
        return LOG_ERR;
    case event_warning:
        return LOG_WARNING;
    case event_audit_success:
        return LOG_NOTICE;
    default:
        return LOG_INFO;
    }
}

} // namespace

bool write_to_event_log(const std::string& source_name, const std::string& message, int type)
{
    // openlog keeps the ident pointer and is process-wide: one entry at a
    // time, the ident alive until closelog.
    static std::mutex mutex;
    // An entry needs a source to be filed under.
    const int h = source_name.empty() ? 0 : 1;
    if (!KESA_ASSERT(h != 0))
        return false;
    std::lock_guard<std::mutex> lock(mutex);
    ::openlog(source_name.c_str(), LOG_PID, LOG_USER);
    ::syslog(priority_of(type), "%s", message.c_str());
    ::closelog();
    return true;
}

} // namespace kesa::win32
