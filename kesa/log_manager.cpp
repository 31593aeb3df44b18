#include "kesa/log_manager.h"

#include <algorithm>

#include <unistd.h>

#include "kesa/kesa_utils.h"
#include "kesa/string_utils.h"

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

std::string local_host_name()
{
    char buf[256] = {};
    if (gethostname(buf, sizeof(buf) - 1) != 0 || buf[0] == '\0')
        return "localhost";
    return string_utils::to_lower(buf);
}

} // namespace

log_manager::log_manager()
{
    modules_.push_back(root_module_);
    set_level_filter(31);
}

log_manager::~log_manager() = default;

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
    g_verbose_enabled.store((bits & (1u << log_level_verbose)) != 0);
}

bool log_manager::verbose_enabled()
{
    return g_verbose_enabled.load(std::memory_order_relaxed);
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
    static const std::string host = local_host_name();
    record.server_name = server_name.empty() ? host : server_name;

    std::lock_guard<std::recursive_mutex> lock(messages_mutex_);
    messages_.push_back(record);

    if (std::find(modules_.begin(), modules_.end(), record.module) == modules_.end()) {
        modules_.push_back(record.module);
        std::string name = record.module;
        for (auto dot = name.rfind('.'); dot != std::string::npos; dot = name.rfind('.')) {
            name.resize(dot);
            if (std::find(modules_.begin(), modules_.end(), name) != modules_.end())
                break;
            modules_.push_back(name);
        }
        std::sort(modules_.begin(), modules_.end());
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

void log_manager::stop()
{
    closed_.store(true);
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
