// Log levels and the stored form of one logged message.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/timing/date_time.h"

namespace kesa {

enum log_level : std::int32_t {
    log_level_info = 0,
    log_level_warning = 1,
    log_level_error = 2,
    log_level_debug = 3,   ///< accepted by the log call, always discarded by the manager
    log_level_android = 4, ///< named only; nothing logs at it
    log_level_verbose = 5, ///< stored only while the verbose filter is on
    log_level_all = 6,     ///< number of levels
};

/// One logged message, copied by value between queue, display list, network and panel.
struct log_record {
    std::int64_t id = -1;
    timing::date_time time;
    std::string module;
    std::int32_t level = 0;
    std::string message;
    std::string server_name;
};

} // namespace kesa
