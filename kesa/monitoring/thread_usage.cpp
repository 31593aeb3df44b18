#include "kesa/monitoring/thread_usage.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include <dirent.h>

#include "kesa/log_stream.h"
#include "kesa/threading/thread.h"

namespace kesa::monitoring {

namespace {

struct os_thread {
    std::uint32_t id;
    long priority;
};

// The threads of this process with their scheduling priority, ascending by
// id; nullopt when the thread list cannot be read.
std::optional<std::vector<os_thread>> list_process_threads()
{
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return std::nullopt;
    std::vector<os_thread> threads;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const unsigned long id = std::strtoul(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        os_thread thread{static_cast<std::uint32_t>(id), 0};
        std::ifstream stat("/proc/self/task/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (std::getline(stat, line)) {
            // The name in parentheses may hold spaces; the fields after it
            // start with the state, and the priority is the 16th of them.
            const std::size_t close = line.rfind(')');
            if (close != std::string::npos) {
                std::istringstream fields(line.substr(close + 1));
                std::string field;
                for (int i = 0; i < 16 && fields >> field; ++i)
                    if (i == 15)
                        thread.priority = std::strtol(field.c_str(), nullptr, 10);
            }
        }
        threads.push_back(thread);
    }
    closedir(dir);
    std::sort(threads.begin(), threads.end(), [](const os_thread& a, const os_thread& b) { return a.id < b.id; });
    return threads;
}

// CPU time (user and system) of a thread of this process in 100-ns units;
// nullopt when the thread is gone. The kernel's per-thread CPU clock is
// addressed by the thread id (the encoding pthread_getcpuclockid uses), which
// gives nanoseconds where /proc only gives scheduler ticks.
std::optional<std::int64_t> thread_cpu_time(std::uint32_t thread_id)
{
    const clockid_t clock = static_cast<clockid_t>((~thread_id << 3) | 6u);
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return std::nullopt;
    return (static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec) / 100;
}

} // namespace

std::uint32_t current_thread_id()
{
    // Sections are looked up on every begin and end: ask the system once.
    thread_local const std::uint32_t id = threading::get_current_thread_id();
    return id;
}

void thread_usage_table::set_thread_name(std::uint32_t thread_id, const std::string& name)
{
    thread_names_[thread_id] = name;
}

std::string thread_usage_table::get_thread_name(std::uint32_t thread_id) const
{
    auto it = thread_names_.find(thread_id);
    return it == thread_names_.end() ? std::string() : it->second;
}

void thread_usage_table::report(const char* owner)
{
    const std::string prefix = std::string(owner) + "::get_thread_usage() :";
    const std::optional<std::vector<os_thread>> threads = list_process_threads();
    if (!threads) {
        log_error("thread") << prefix << " Cannot take a snapshot of all running threads.";
        return;
    }
    if (threads->empty()) {
        log_error("thread") << prefix << " Cannot retrieve information about the first thread.";
        return;
    }
    log_info("thread") << prefix << "\n";

    std::vector<entry> updated;
    for (const os_thread& thread : *threads) {
        const std::optional<std::int64_t> cpu_time = thread_cpu_time(thread.id);
        if (!cpu_time)
            continue;
        const std::int32_t id = static_cast<std::int32_t>(thread.id);
        auto previous = std::find_if(thread_usage_.begin(), thread_usage_.end(),
                                     [id](const entry& e) { return e.thread_id == id; });
        std::int64_t delta = *cpu_time;
        if (previous != thread_usage_.end()) {
            delta = *cpu_time - previous->cpu_time;
            log_info() << thread.priority << " thread id : " << thread.id;
        } else {
            log_info() << thread.priority << " NEW thread id : " << thread.id;
        }
        updated.push_back({id, *cpu_time});
        auto name = thread_names_.find(thread.id);
        if (name != thread_names_.end())
            log_info() << " (" << name->second << ")";
        log_info() << " - " << delta * 100 << " ns - " << delta / 10000 << " ms\n";
    }
    thread_usage_ = std::move(updated);
    log_info().flush();
}

} // namespace kesa::monitoring
