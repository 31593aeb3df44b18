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

/// "INFO", "WARNING", ... for 0 to 5; empty for any other value.
const char* level_name_of(std::int32_t level)
{
    static const char* const names[log_level_all] = {"INFO", "WARNING", "ERROR", "DEBUG", "ANDROID", "VERBOSE"};
    return level >= 0 && level < log_level_all ? names[level] : "";
}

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
    // An immediate quit ends the process right after the slots: everything
    // accepted must be in the file. A graceful quit ends the main loop and
    // the shutdown that follows still logs (and stops the writer at its end).
    quit_token_ = system::quit_signal().connect([this] {
        if (graceful_quit_.load())
            flush();
        else
            stop();
    });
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

void log_manager::set_rotation(std::uint64_t max_file_size)
{
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    max_file_size_ = max_file_size;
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
    add_message(std::string(text), level, channel, time, server_name);
}

void log_manager::add_message(std::string&& text, std::int32_t level, const std::string& channel,
                              const timing::date_time& time, const std::string& server_name)
{
    if (closed_.load())
        return;
    auto record = make_record(std::move(text), level, channel, time, server_name);
    if (!record || !accept(record, queue_at::back))
        return;
    if (server_name.empty())
        network_log_->send(*record);
}

std::shared_ptr<log_record> log_manager::make_record(std::string&& text, std::int32_t level,
                                                     const std::string& channel, const timing::date_time& time,
                                                     const std::string& server_name) const
{
    if (level == log_level_debug || level < 0 || level > log_level_verbose)
        return nullptr;
    if (level == log_level_verbose && (level_filter_.load() & (1u << log_level_verbose)) == 0)
        return nullptr;

    // Everything but the id is filled in before the lock is taken.
    auto record = std::make_shared<log_record>();
    record->time = time;
    record->level = level;
    record->message = std::move(text);
    if (channel.empty())
        record->module = root_module_;
    else if (channel.compare(0, root_module_.size(), root_module_) != 0)
        record->module = root_module_ + "." + channel;
    else
        record->module = channel;
    record->server_name = server_name.empty() ? local_host_name() : server_name;
    return record;
}

bool log_manager::accept(const std::shared_ptr<log_record>& record, queue_at where)
{
    // The record that leaves the display list is released after the lock:
    // when the writer is done with it, that frees its strings.
    record_ptr dropped;
    std::lock_guard<std::mutex> lock(messages_mutex_);
    // Tested again under the lock: once stop has closed the manager, the
    // writer's final flush must find every record that got in. The header
    // lines of a file the writer starts during that flush still go in.
    if (closed_.load() && where != queue_at::none)
        return false;
    // Numbered under the lock, so that the queue, the display lists and the
    // file all hold records in the order of their ids.
    record->id = next_id_.fetch_add(1);
    if (where == queue_at::back)
        pending_messages_.push_back(record);
    else if (where == queue_at::front)
        pending_messages_.insert(pending_messages_.begin(), record);

    auto& shown = messages_[static_cast<std::size_t>(record->level)];
    shown.push_back(record);
    // Only the newest records of each level are kept for display.
    if (shown.size() > static_cast<std::size_t>(std::max(max_num_messages_per_log_level_, 0))) {
        dropped = std::move(shown.front());
        shown.pop_front();
    }
    add_module(record->module);
    return true;
}

void log_manager::add_module(const std::string& module)
{
    auto at = std::lower_bound(modules_.begin(), modules_.end(), module);
    if (at != modules_.end() && *at == module)
        return;
    modules_.insert(at, module);
    std::string name = module;
    for (auto dot = name.rfind('.'); dot != std::string::npos; dot = name.rfind('.')) {
        name.resize(dot);
        at = std::lower_bound(modules_.begin(), modules_.end(), name);
        if (at != modules_.end() && *at == name)
            break;
        modules_.insert(at, name);
    }
}

log_manager::record_batch log_manager::take_pending()
{
    record_batch batch;
    std::lock_guard<std::mutex> lock(messages_mutex_);
    batch.swap(pending_messages_);
    return batch;
}

void log_manager::stop()
{
    {
        std::lock_guard<std::mutex> lock(messages_mutex_);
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

void log_manager::flush()
{
    std::lock_guard<std::recursive_mutex> lock(file_mutex_);
    if (closed_.load() && writer_finished_.load())
        return;
    const auto batch = take_pending();
    if (!batch.empty())
        write_messages(batch);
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
    // The queue the callers fill is the writer's previous batch, emptied but
    // with its room: callers then rarely grow it while they hold the lock.
    record_batch batch;
    constexpr std::size_t kept_room = 65536;
    for (;;) {
        {
            // Taken under the file lock, so that a flush on another thread
            // cannot write later records before this batch.
            std::lock_guard<std::recursive_mutex> lock(file_mutex_);
            {
                std::lock_guard<std::mutex> messages_lock(messages_mutex_);
                batch.swap(pending_messages_);
            }
            if (!batch.empty())
                write_messages(batch);
        }
        // Released outside every lock; a flood's room is not kept for ever.
        if (batch.capacity() > kept_room)
            record_batch().swap(batch);
        else
            batch.clear();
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

log_manager::record_batch log_manager::init_log_file(bool for_writer)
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
        return {};
    }
    file.close();
    file_size_ = system::get_file_size(path);

    // The two header lines open the new file even when other records were
    // queued meanwhile: they go to the front of the queue, or straight to
    // the writer that started the file.
    record_batch header;
    for (const char* text : {build::product_and_version, "Beginning of log file."}) {
        auto record = make_record(text, log_level_info, "", now, "");
        if (record && accept(record, for_writer ? queue_at::none : queue_at::front))
            header.push_back(record);
    }
    // Queued at the front one after the other: put them back in their order.
    if (!for_writer && header.size() == 2) {
        std::lock_guard<std::mutex> messages_lock(messages_mutex_);
        if (pending_messages_.size() >= 2 && pending_messages_[0] == header[1] && pending_messages_[1] == header[0])
            std::swap(pending_messages_[0], pending_messages_[1]);
    }
    for (const auto& record : header)
        network_log_->send(*record);
    return for_writer ? header : record_batch{};
}

void log_manager::write_messages(const record_batch& batch)
{
    std::string text;
    std::vector<std::size_t> line_ends;
    line_ends.reserve(batch.size());
    const bool console = get_allow_console_output();
    for (const auto& record : batch) {
        const std::string line = format_line(*record);
        if (console)
            std::cout << line << '\n';
        append_file_text(text, line);
        line_ends.push_back(text.size());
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

    // The size bound is checked line by line as the batch is written, so a
    // flood cannot grow a file far past it: the file is cut after the line
    // that passes the bound.
    bool can_rotate = rotate_if_full();
    std::size_t from = 0;
    for (const std::size_t end : line_ends) {
        if (!can_rotate || file_size_ + (end - from) <= max_file_size_)
            continue;
        append_to_file(text.data() + from, end - from);
        from = end;
        can_rotate = rotate_if_full();
    }
    if (from < text.size())
        append_to_file(text.data() + from, text.size() - from);
    rotate_if_full();
}

void log_manager::append_to_file(const char* data, std::size_t size)
{
    const std::string path = current_file_name();
    std::ofstream log(path, std::ios::binary | std::ios::app);
    if (!log) {
        print_open_error(path);
        return;
    }
    log.write(data, static_cast<std::streamsize>(size));
    log.close();
    file_size_ += size;
}

bool log_manager::rotate_if_full()
{
    if (file_size_ <= max_file_size_)
        return true;
    // A file started this very second would have the same name: the writer
    // tries again with its next batch.
    if (time_suffix(timing::date_time()) == file_suffix_)
        return false;
    const auto header = init_log_file(true);
    std::string text;
    for (const auto& record : header)
        append_file_text(text, format_line(*record));
    if (!text.empty())
        append_to_file(text.data(), text.size());
    return true;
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
        std::lock_guard<std::recursive_mutex> lock(file_mutex_);
        paths.swap(files_to_delete_);
    }
    for (const auto& path : paths)
        std::remove(path.c_str()); // a file that cannot be removed is left alone
}

std::string log_manager::get_level_name(std::int32_t level)
{
    return level_name_of(level);
}

const std::string& log_manager::local_server_name()
{
    return local_host_name();
}

namespace {

/// Set when a thread's cached second is destroyed: a write at exit (after
/// the main thread's own objects are gone) formats without it.
thread_local bool second_cache_gone = false;

/// Appends "<date> - <time> - " of a record's second. A flood brings
/// thousands of records stamped with the same second: each thread formats
/// the text of a second once and reuses it while its records keep that second.
void append_time_prefix(std::string& line, const timing::date_time& t)
{
    struct cached_second {
        std::int16_t year = -1, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        std::string date_separator, time_separator, text;
        ~cached_second() { second_cache_gone = true; }
    };
    if (second_cache_gone) {
        line += t.format_year() + " - " + t.format_hour() + " - ";
        return;
    }
    thread_local cached_second cache;
    if (t.year != cache.year || t.month != cache.month || t.day != cache.day || t.hour != cache.hour ||
        t.minute != cache.minute || t.second != cache.second || t.date_separator != cache.date_separator ||
        t.time_separator != cache.time_separator) {
        cache.text = t.format_year() + " - " + t.format_hour() + " - ";
        cache.year = t.year;
        cache.month = t.month;
        cache.day = t.day;
        cache.hour = t.hour;
        cache.minute = t.minute;
        cache.second = t.second;
        cache.date_separator = t.date_separator;
        cache.time_separator = t.time_separator;
    }
    line += cache.text;
}

} // namespace

std::string log_manager::format_line(const log_record& r)
{
    const char* level_name = level_name_of(r.level);
    // One allocation per line: the writer formats every record of a flood.
    std::string line;
    line.reserve(r.time.date_separator.size() * 2 + r.time.time_separator.size() * 2 + r.server_name.size() +
                 r.module.size() + r.message.size() + 48);
    append_time_prefix(line, r.time);
    if (!r.server_name.empty()) {
        line += r.server_name;
        line += " - ";
    }
    line += '[';
    line += r.module;
    line += "] - ";
    line += level_name;
    line += " : ";
    line += r.message;
    return line;
}

std::vector<log_record> log_manager::get_messages(const std::string& module_prefix, std::uint32_t level_bits,
                                                  std::int64_t lowest_id) const
{
    std::vector<log_record> out;
    std::lock_guard<std::mutex> lock(messages_mutex_);
    for (std::size_t level = 0; level < messages_.size(); ++level) {
        if (level >= 32 || (level_bits & (1u << level)) == 0)
            continue;
        for (const auto& record : messages_[level]) {
            if (lowest_id >= 0 && record->id < lowest_id)
                continue;
            if (record->module.compare(0, module_prefix.size(), module_prefix) == 0)
                out.push_back(*record);
        }
    }
    std::sort(out.begin(), out.end(), [](const log_record& a, const log_record& b) { return a.id < b.id; });
    return out;
}

std::vector<std::string> log_manager::get_modules() const
{
    std::lock_guard<std::mutex> lock(messages_mutex_);
    return modules_;
}

} // namespace kesa
