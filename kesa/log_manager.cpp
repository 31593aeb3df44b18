#include "kesa/log_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

#include "kesa/build_info.h"
#include "kesa/config_singleton.h"
#include "kesa/kesa_utils.h"
#include "kesa/network_log_manager.h"
#include "kesa/string_utils.h"
#include "kesa/system/file_structure.h"
#include "kesa/system/path.h"
#include "kesa/system/quit.h"
#include "kesa/system/system_info.h"
#include "kesa/timing/clock.h"

namespace kesa {

namespace {

std::mutex& folder_mutex()
{
    static auto* m = new std::mutex();
    return *m;
}

std::string& log_folder()
{
    static auto* s = new std::string();
    return *s;
}

std::atomic<bool> g_verbose_enabled{false};

const std::string& local_host_name()
{
    static const std::string name = string_utils::to_lower(system::get_host_name());
    return name;
}

/// "_2025-07-10_14h05m09s"
std::string time_suffix(const timing::date_time& t)
{
    return string_utils::format_string("_%d-%02d-%02d_%02dh%02dm%02ds", t.year, t.month, t.day, t.hour, t.minute,
                                       t.second);
}

/// The file text of a line: every line feed becomes CR LF.
void append_file_text(std::string& out, const std::string& line)
{
    std::size_t from = 0;
    for (auto lf = line.find('\n'); lf != std::string::npos; lf = line.find('\n', from)) {
        out.append(line, from, lf - from);
        out += "\r\n";
        from = lf + 1;
    }
    out.append(line, from, std::string::npos);
    out += "\r\n";
}

void print_open_error(const std::string& path)
{
    std::cout << "Error: " << '\n' << "unable to open log file : " << path << std::endl;
}

/// The date `days` before `now`, at the same time of day; never before the
/// first day the date type holds.
timing::date_time days_before(const timing::date_time& now, std::int64_t days)
{
    const double first_day = timing::date_time(1, 1, 1).to_day_number();
    const double now_day = now.to_day_number();
    const double back = static_cast<double>(std::max<std::int64_t>(days, 0));
    return timing::date_time(std::max(now_day - back, first_day));
}

void stop_at_exit()
{
    if (!log_manager::has_instance())
        return;
    auto& manager = log_manager::instance();
    manager.stop();
    if (threading::get_current_thread_id() != manager.get_thread_id())
        manager.join();
}

} // namespace

log_manager::log_manager(const std::string& file_name, std::int32_t max_num_messages_per_log_level,
                         std::int32_t write_period_ms)
    : thread("log_file: " + file_name), max_num_messages_per_log_level_(max_num_messages_per_log_level),
      write_period_ms_(write_period_ms), file_name_(file_name), network_log_(std::make_unique<network_log_manager>())
{
    // Writer threads must be done with the log files before the process goes.
    static std::once_flag at_exit;
    std::call_once(at_exit, [] { std::atexit(stop_at_exit); });

    set_level_filter(0x3F & ~(1u << log_level_verbose));
    network_change_token_ = network_log_->on_change.connect([this] { servers_changed_.store(true); });
    quit_token_ = system::quit_signal().connect([this] { stop(); });
    modules_.push_back(root_module_);
    init_log_file();

    // Set before the thread exists, so that a stop racing the thread's start
    // still waits for the final flush.
    running_.store(true);
    writer_finished_.store(false);
    start();
    if (!has_handle())
        writer_finished_.store(true); // no writer: stop writes the queue itself
}

log_manager::~log_manager()
{
    // Disconnected first, so that a quit cannot reach a manager being destroyed.
    quit_token_.reset();
    network_change_token_.reset();
    stop();
    join();
}

void log_manager::set_log_folder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(folder_mutex());
    log_folder() = folder;
}

std::string log_manager::get_log_folder()
{
    std::lock_guard<std::mutex> lock(folder_mutex());
    return log_folder();
}

void log_manager::set_level_filter(std::uint32_t bits)
{
    level_filter_.store(bits);
    update_verbose_flag();
}

void log_manager::update_verbose_flag() const
{
    // Only the process-wide manager decides what the log call formats.
    if (has_instance() && &instance() == this)
        g_verbose_enabled.store((level_filter_.load() & (1u << log_level_verbose)) != 0);
}

bool log_manager::verbose_enabled()
{
    return g_verbose_enabled.load(std::memory_order_relaxed);
}

void log_manager::set_rotation(std::uint64_t max_file_size, std::int64_t check_period_ms)
{
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    max_file_size_ = max_file_size;
    size_check_period_ms_ = check_period_ms;
}

void log_manager::set_check_clock(std::function<std::int64_t()> clock)
{
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    check_clock_ = clock ? std::move(clock) : std::function<std::int64_t()>(timing::get_monotonic_ms);
}

void log_manager::set_expiry_scan_period(std::int64_t period_ms)
{
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    expiry_scan_period_ms_ = period_ms;
}

void log_manager::add_message(const std::string& text, std::int32_t level, const std::string& channel,
                              const timing::date_time& time, const std::string& server_name)
{
    if (level == log_level_debug || closed_.load() || level < 0 || level > log_level_verbose)
        return;
    if (level == log_level_verbose && (level_filter_.load() & (1u << log_level_verbose)) == 0)
        return;

    log_record record;
    record.id = next_id_.fetch_add(1);
    record.time = time;
    record.level = level;
    record.message = text;
    if (channel.empty())
        record.module = root_module_;
    else if (channel.compare(0, root_module_.size(), root_module_) != 0)
        record.module = root_module_ + "." + channel;
    else
        record.module = channel;
    record.server_name = server_name.empty() ? local_host_name() : server_name;

    {
        std::lock_guard<std::recursive_mutex> lock(messages_mutex_);
        // Tested again under the lock: once stop has closed the manager, the
        // writer's final flush must find every record that got in.
        if (closed_.load())
            return;
        pending_messages_.push_back(record);
        messages_.push_back(record);
    }

    if (server_name.empty())
        network_log_->send(record);

    std::lock_guard<std::recursive_mutex> lock(messages_mutex_);
    auto at = std::lower_bound(modules_.begin(), modules_.end(), record.module);
    if (at == modules_.end() || *at != record.module) {
        modules_.insert(at, record.module);
        std::string name = record.module;
        for (auto dot = name.rfind('.'); dot != std::string::npos; dot = name.rfind('.')) {
            name.resize(dot);
            at = std::lower_bound(modules_.begin(), modules_.end(), name);
            if (at != modules_.end() && *at == name)
                break;
            modules_.insert(at, name);
        }
    }

    if (++num_messages_per_log_level_[level] > max_num_messages_per_log_level_) {
        auto oldest = std::find_if(messages_.begin(), messages_.end(),
                                   [level](const log_record& r) { return r.level == level; });
        if (oldest != messages_.end())
            messages_.erase(oldest);
    }
    report_assertion(messages_.size() <= static_cast<std::size_t>(log_level_all * max_num_messages_per_log_level_),
                     "messages_.size() <= log_level_all * max_num_messages_per_log_level_", "kesa/log_manager_impl",
                     326);
}

std::list<log_record> log_manager::take_pending()
{
    std::list<log_record> batch;
    std::lock_guard<std::recursive_mutex> lock(messages_mutex_);
    batch.swap(pending_messages_);
    return batch;
}

void log_manager::stop()
{
    {
        std::lock_guard<std::recursive_mutex> lock(messages_mutex_);
        closed_.store(true);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(file_mutex_);
        running_.store(false);
    }
    {
        std::unique_lock<std::mutex> lock(wake_mutex_);
        wake_cv_.notify_all();
        // On the writer's own thread (a crash report relaunching the program)
        // there is nobody to wait for.
        if (threading::get_current_thread_id() != get_thread_id())
            wake_cv_.wait(lock, [this] { return writer_finished_.load(); });
    }
    // A writer that ended early (an exception escaped it) left records behind.
    // Best effort: stop runs on the quit path and in the destructor.
    try {
        const auto rest = take_pending();
        if (!rest.empty()) {
            std::lock_guard<std::recursive_mutex> lock(file_mutex_);
            write_messages(rest);
        }
    } catch (...) {
    }
}

void log_manager::on_start() {}

void log_manager::finish_writer()
{
    {
        std::lock_guard<std::recursive_mutex> lock(file_mutex_);
        writer_finished_.store(true);
    }
    std::lock_guard<std::mutex> lock(wake_mutex_);
    wake_cv_.notify_all();
}

void log_manager::run(void*)
{
    // However the writer ends, stop must not wait for it forever.
    struct finish_on_exit {
        log_manager& self;
        ~finish_on_exit() { self.finish_writer(); }
    } finish{*this};

    network_log_->start();
    for (;;) {
        const auto batch = take_pending();
        if (!batch.empty()) {
            std::lock_guard<std::recursive_mutex> lock(file_mutex_);
            write_messages(batch);
        }
        delete_files();
        if (!running_.load())
            break;
        std::unique_lock<std::mutex> lock(wake_mutex_);
        wake_cv_.wait_for(lock, std::chrono::milliseconds(write_period_ms_), [this] { return !running_.load(); });
    }

    const auto rest = take_pending();
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    if (!rest.empty())
        write_messages(rest);
    delete_files();
    if (graceful_quit_.load())
        network_log_->stop();
}

std::string log_manager::current_file_name() const
{
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    return system::join_path(log_folder_, system::get_file_name(file_name_, false) + file_suffix_, ".txt");
}

void log_manager::init_log_file()
{
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    log_folder_ = get_log_folder();
    tmp_file_path_ = system::join_path(log_folder_, "__tmp_" + file_name_, "");
    const timing::date_time now;
    expiration_date_ = days_before(now, config_singleton::instance().get_log_file_expiration());
    file_suffix_ = time_suffix(now);

    const std::string path = current_file_name();
    std::cout << "Initializing Log File : " << path << std::endl;
    // Opened for appending: a file of the same name (started within the same
    // second) keeps what it holds instead of being truncated.
    std::ofstream file(path, std::ios::binary | std::ios::app);
    if (!file) {
        print_open_error(path);
        return;
    }
    file.close();

    // The two header lines open the new file even when other records were
    // queued meanwhile: they go to the front of the queue.
    std::lock_guard<std::recursive_mutex> messages_lock(messages_mutex_);
    const std::size_t queued = pending_messages_.size();
    add_message(build::product_and_version, log_level_info, "", now, "");
    add_message("Beginning of log file.", log_level_info, "", now, "");
    if (pending_messages_.size() == queued + 2)
        pending_messages_.splice(pending_messages_.begin(), pending_messages_, std::prev(pending_messages_.end(), 2),
                                 pending_messages_.end());
}

void log_manager::write_messages(const std::list<log_record>& batch)
{
    std::string text;
    const bool console = get_allow_console_output();
    for (const auto& record : batch) {
        const std::string line = format_line(record);
        if (console)
            std::cout << line << '\n';
        append_file_text(text, line);
    }
    if (console)
        std::cout.flush();

    // Each cycle's batch goes to the temporary file, and the same bytes are
    // then appended to the current log file.
    {
        std::ofstream tmp(tmp_file_path_, std::ios::binary | std::ios::trunc);
        if (!tmp) {
            print_open_error(tmp_file_path_);
            return;
        }
        tmp.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::string path = current_file_name();
    std::ofstream log(path, std::ios::binary | std::ios::app);
    if (!log) {
        print_open_error(path);
        return;
    }
    log.write(text.data(), static_cast<std::streamsize>(text.size()));
    log.close();
    check_size();
}

void log_manager::check_size()
{
    const std::int64_t now = check_clock_();
    if (last_size_check_ms_ >= 0 && now - last_size_check_ms_ < size_check_period_ms_)
        return;
    last_size_check_ms_ = now;
    // A missing or unreadable file measures 0 and is left alone.
    if (system::get_file_size(current_file_name()) <= max_file_size_)
        return;
    if (time_suffix(timing::date_time()) == file_suffix_) {
        // A file started this very second would have the same name: try
        // again at the next cycle.
        last_size_check_ms_ = -1;
        return;
    }
    init_log_file();
}

bool log_manager::is_own_log_file_name(const std::string& name) const
{
    // <stem>_<year>-<MM>-<DD>_<hh>h<mm>m<ss>s.txt
    const std::string stem = system::get_file_name(file_name_, false) + "_";
    if (name.compare(0, stem.size(), stem) != 0)
        return false;
    std::size_t at = stem.size();
    auto digits = [&](std::size_t count) {
        std::size_t n = 0;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && (count == 0 || n < count)) {
            ++at;
            ++n;
        }
        return count == 0 ? n > 0 : n == count;
    };
    auto literal = [&](const char* text) {
        const std::string t(text);
        if (name.compare(at, t.size(), t) != 0)
            return false;
        at += t.size();
        return true;
    };
    return digits(0) && literal("-") && digits(2) && literal("-") && digits(2) && literal("_") && digits(2) &&
           literal("h") && digits(2) && literal("m") && digits(2) && literal("s.txt") && at == name.size();
}

void log_manager::check_expired_files()
{
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    const std::int64_t now = check_clock_();
    if (last_expiry_scan_ms_ >= 0 && now - last_expiry_scan_ms_ < expiry_scan_period_ms_)
        return;
    last_expiry_scan_ms_ = now;

    auto root = std::make_shared<system::file_structure>();
    system::list_folder(root, log_folder_.empty() ? std::string(".") : log_folder_, 1, system::list_files_and_folders,
                        false);
    const auto entries = root->children();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto& entry = **it;
        // Only this program's own log files: never a folder, never a foreign file.
        if (entry.is_folder() || !is_own_log_file_name(entry.name()))
            continue;
        if (entry.last_write_date() < expiration_date_)
            files_to_delete_.push_back(entry.full_path());
    }
}

void log_manager::delete_files()
{
    check_expired_files();
    std::vector<std::string> paths;
    {
        std::lock_guard<std::recursive_mutex> lock(messages_mutex_);
        paths.swap(files_to_delete_);
    }
    for (const auto& path : paths)
        std::remove(path.c_str()); // a file that cannot be removed is left alone
}

std::string log_manager::get_level_name(std::int32_t level)
{
    static const char* const names[log_level_all] = {"INFO", "WARNING", "ERROR", "DEBUG", "ANDROID", "VERBOSE"};
    if (level < 0 || level >= log_level_all)
        return {};
    return names[level];
}

std::string log_manager::format_line(const log_record& r)
{
    std::string line = r.time.format_year() + " - " + r.time.format_hour() + " - ";
    if (!r.server_name.empty())
        line += r.server_name + " - ";
    line += "[" + r.module + "] - " + get_level_name(r.level) + " : " + r.message;
    return line;
}

std::vector<log_record> log_manager::get_messages(const std::string& module_prefix, std::uint32_t level_bits,
                                                  std::int64_t lowest_id) const
{
    std::vector<log_record> out;
    std::lock_guard<std::recursive_mutex> lock(messages_mutex_);
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (lowest_id >= 0 && it->id < lowest_id)
            break;
        if (it->module.compare(0, module_prefix.size(), module_prefix) != 0)
            continue;
        if (it->level < 0 || it->level >= 32 || (level_bits & (1u << it->level)) == 0)
            continue;
        out.push_back(*it);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

std::vector<std::string> log_manager::get_modules() const
{
    std::lock_guard<std::recursive_mutex> lock(messages_mutex_);
    return modules_;
}

} // namespace kesa
