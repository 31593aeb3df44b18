// The process-wide store of log messages and its writer thread, which
// appends them once a second to rotating log files that expire.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/log_record.h"
#include "kesa/signal.h"
#include "kesa/singleton.h"
#include "kesa/threading/thread.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/date_time.h"

namespace kesa {

class network_log_manager;
namespace kglui {
class container;
class event;
} // namespace kglui

/// Accepts every message of the log call from any thread, numbers it, roots
/// its channel under "global", keeps a bounded display list per level and
/// queues it for its writer thread. The writer appends the queue once per
/// period to the current log file (log_<date>_<time>.txt, CR LF line ends),
/// starts a new file past the size limit and deletes the program's own log
/// files older than the advanced option `log_file_expiration` (days).
class log_manager : public singleton<log_manager>, public threading::thread {
public:
    /// Starts the first log file in the logs folder and the writer thread.
    explicit log_manager(const std::string& file_name = "log.txt", std::int32_t max_num_messages_per_log_level = 500,
                         std::int32_t write_period_ms = 1000);
    /// Stops (everything accepted is written) and joins the writer.
    ~log_manager() override;

    /// The process-wide logs folder used by log files started from now on;
    /// empty means the working directory.
    static void set_log_folder(const std::string& folder);
    static std::string get_log_folder();

    /// Accepts one message; DEBUG, out-of-range levels, VERBOSE while its
    /// filter bit is clear and everything after `stop` are discarded. An
    /// empty server name marks a local record (stamped with this host's name
    /// and handed to the network log).
    void add_message(const std::string& text, std::int32_t level, const std::string& channel,
                     const timing::date_time& time, const std::string& server_name);
    /// The same, taking over the text instead of copying it.
    void add_message(std::string&& text, std::int32_t level, const std::string& channel,
                     const timing::date_time& time, const std::string& server_name);

    /// Refuses further messages and returns once every message accepted
    /// before it is in the current log file.
    void stop();
    /// Writes every message accepted so far into the log file now, on the
    /// calling thread; the writer goes on running.
    void flush();

    /// The quit value: false when the program is being ended without a clean
    /// quit (set by `system::quit_application` before the quit slots run).
    void set_graceful_quit(bool graceful) { graceful_quit_.store(graceful); }
    bool is_graceful_quit() const { return graceful_quit_.load(); }

    /// "INFO", "WARNING", ... for 0 to 5; empty for any other value.
    static std::string get_level_name(std::int32_t level);
    /// The file line of a record, without the line end.
    static std::string format_line(const log_record& record);
    /// The server name stamped on the records logged here (the host name).
    static const std::string& local_server_name();
    /// Full path of the current log file.
    std::string current_file_name() const;

    /// Records with id >= lowest_id (all when lowest_id < 0) whose module
    /// starts with `module_prefix` and whose level bit is set, oldest first.
    std::vector<log_record> get_messages(const std::string& module_prefix, std::uint32_t level_bits,
                                         std::int64_t lowest_id = -1) const;
    /// Every module name seen and its dotted prefixes, sorted.
    std::vector<std::string> get_modules() const;

    /// The level bits; bit 5 lets VERBOSE messages in.
    std::uint32_t get_level_filter() const { return level_filter_.load(); }
    void set_level_filter(std::uint32_t bits);
    /// Cheap test used by the log call before it formats a VERBOSE message.
    static bool verbose_enabled();

    /// The id the next accepted message will get.
    std::int64_t next_id() const { return next_id_.load(); }


    /// A new file is started as soon as the current one grows past this many
    /// bytes (50 MiB): the writer counts what it appends.
    void set_rotation(std::uint64_t max_file_size);
    /// How often the writer looks for expired log files (12 hours).
    void set_expiry_scan_period(std::int64_t period_ms);
    /// The 64-bit millisecond clock that paces the expiry scans (the
    /// monotonic clock; an empty function restores it).
    void set_check_clock(std::function<std::int64_t()> clock);

    network_log_manager& get_network_log() { return *network_log_; }

    // The Logs panel of the in-GL toolkit (UI thread only; log_panel.cpp).
    /// Builds the panel's controls into `panel`, whose id becomes the base of
    /// every control id; null does nothing.
    void build_panel(kglui::container* panel);
    /// Adds the lines of the records that arrived since the last refresh.
    void update_kglui();
    void on_kglui_event(const kglui::event& e);
    /// Shows the records of `module` and below at the levels of `level_bits`.
    void set_filter(const std::string& module, std::uint32_t level_bits);
    void show_panel(bool visible, bool bring_to_front);
    void show_recent_errors(bool visible);
    void fit_lines();
    /// The id of the panel container; -999999999 without a panel.
    std::int32_t get_panel_base_id() const { return panel_base_id_; }

protected:
    void on_start() override;
    void run(void* argument) override;

private:
    using record_ptr = std::shared_ptr<const log_record>;
    using record_batch = std::vector<record_ptr>;

    /// Builds the stored record of an accepted message; null when discarded.
    std::shared_ptr<log_record> make_record(std::string&& text, std::int32_t level, const std::string& channel,
                                            const timing::date_time& time, const std::string& server_name) const;
    /// Where an accepted record goes in the writer's queue: `none` for the
    /// header lines of a file the writer starts, which it writes itself.
    enum class queue_at { back, front, none };
    /// Numbers the record, keeps it for display and queues it, under one
    /// lock; false once the manager is closed.
    bool accept(const std::shared_ptr<log_record>& record, queue_at where);
    void add_module(const std::string& module);
    /// Starts a new log file. From the writer (`for_writer`) its two header
    /// lines are returned to be written at once; otherwise they are queued
    /// first.
    record_batch init_log_file(bool for_writer = false);
    void write_messages(const record_batch& batch);
    void append_to_file(const char* data, std::size_t size);
    record_batch take_pending();
    /// Starts a new file when the current one is past the size bound and a
    /// new name is free; false when the file was kept.
    bool rotate_if_full();
    void check_expired_files();
    void delete_files();
    bool is_own_log_file_name(const std::string& name) const;
    void finish_writer();
    void update_verbose_flag() const;

    const std::int32_t max_num_messages_per_log_level_;
    const std::int32_t write_period_ms_;
    // One record is shared by the display list of its level and the
    // writer's queue: a message is stored once.
    std::array<std::deque<record_ptr>, log_level_all> messages_;
    record_batch pending_messages_;
    std::vector<std::string> files_to_delete_;
    const std::string root_module_ = "global";
    std::vector<std::string> modules_;
    std::string tmp_file_path_;
    const std::string file_name_;
    std::string file_suffix_;
    std::string log_folder_;
    timing::date_time expiration_date_;
    std::atomic<std::int64_t> next_id_{0};
    mutable std::recursive_mutex file_mutex_;
    mutable std::mutex messages_mutex_;
    std::atomic<bool> graceful_quit_{true};
    std::atomic<bool> running_{false};
    std::atomic<bool> writer_finished_{true};
    std::atomic<bool> closed_{false};
    std::atomic<std::uint32_t> level_filter_{31};

    // Wakes the writer early on stop and tells stop that the writer is done.
    std::mutex wake_mutex_;
    std::condition_variable wake_cv_;

    // Guarded by file_mutex_.
    std::uint64_t max_file_size_ = 52428800;
    std::uint64_t file_size_ = 0; // of the current log file, as far as the writer knows
    std::int64_t expiry_scan_period_ms_ = 43200000;
    std::int64_t last_expiry_scan_ms_ = -1;
    std::function<std::int64_t()> check_clock_ = timing::get_monotonic_ms;

    // State of the Logs panel, which the toolkit side of the panel drives.
    std::int32_t panel_base_id_ = -999999999;
    std::int64_t last_shown_id_ = -1;
    std::int64_t last_error_id_ = -1;
    std::int64_t last_warning_id_ = -1;
    std::string module_filter_ = "global";
    bool auto_show_on_error_ = true;
    bool auto_show_on_warning_ = true;
    std::atomic<bool> servers_changed_{true};
    // The other server of each Visibility toggle, by the toggle's name: a
    // server name may hold spaces, so the name cannot be split back.
    std::map<std::string, std::string> visibility_servers_;
    kglui::container* find_panel() const;
    void rebuild_server_column(kglui::container* panel);
    /// Sets a level bit from a toggle and asks for a full rebuild.
    void set_level_bit(int bit, bool on);

    std::unique_ptr<network_log_manager> network_log_;
    signal_token_ptr network_change_token_;
    signal_token_ptr quit_token_;
};

} // namespace kesa
