// The process-wide store of log messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/log_record.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa {

/// Accepts every message of the log call from any thread, numbers it, roots
/// its channel under "global" and keeps a bounded display list per level.
class log_manager : public singleton<log_manager>, public noncopyable {
public:
    static void set_log_folder(const std::string& folder);
    static std::string get_log_folder();

    void add_message(const std::string& text, std::int32_t level, const std::string& channel,
                     const timing::date_time& time, const std::string& server_name);

    /// Refuses further messages.
    void stop();

    /// The quit value: false when the program is being ended without a clean
    /// quit (set by `system::quit_application` before the quit slots run).
    void set_graceful_quit(bool graceful) { graceful_quit_.store(graceful); }
    bool is_graceful_quit() const { return graceful_quit_.load(); }

    /// "INFO", "WARNING", ... for 0 to 5; empty for any other value.
    static std::string get_level_name(std::int32_t level);
    /// The file line of a record, without the line end.
    static std::string format_line(const log_record& record);

    /// Records with id >= lowest_id (all when lowest_id < 0) whose module
    /// starts with `module_prefix` and whose level bit is set, oldest first.
    std::vector<log_record> get_messages(const std::string& module_prefix, std::uint32_t level_bits,
                                         std::int64_t lowest_id = -1) const;
    std::vector<std::string> get_modules() const;

    /// The level bits; bit 5 lets VERBOSE messages in.
    std::uint32_t get_level_filter() const { return level_filter_.load(); }
    void set_level_filter(std::uint32_t bits);
    /// Cheap test used by the log call before it formats a VERBOSE message.
    static bool verbose_enabled();

    /// The id the next accepted message will get.
    std::int64_t next_id() const { return next_id_.load(); }

private:
    friend class singleton<log_manager>;
    log_manager();
    ~log_manager();

    std::int32_t max_num_messages_per_log_level_ = 500;
    std::list<log_record> messages_;
    std::int32_t num_messages_per_log_level_[log_level_all] = {};
    std::string root_module_ = "global";
    std::vector<std::string> modules_;
    std::atomic<std::int64_t> next_id_{0};
    mutable std::recursive_mutex messages_mutex_;
    std::atomic<bool> closed_{false};
    std::atomic<bool> graceful_quit_{true};
    std::atomic<std::uint32_t> level_filter_{31};
};

} // namespace kesa
