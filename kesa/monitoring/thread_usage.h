// Per-thread CPU usage reports of the section stores, and the OS thread id
// under which the stores keep their per-thread sections.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kesa::monitoring {

/// The calling thread's OS thread id, as `threading::get_current_thread_id`
/// gives it, asked once per thread.
std::uint32_t current_thread_id();

/// The thread names a store was given and the CPU times of its last report.
class thread_usage_table {
public:
    void set_thread_name(std::uint32_t thread_id, const std::string& name);
    /// The name given for a thread; empty when none.
    std::string get_thread_name(std::uint32_t thread_id) const;

    /// Logs the CPU time every thread of the process used since the previous
    /// report (its whole CPU time when it is new to the table); threads that
    /// ended are forgotten. `owner` names the store's class in the messages.
    /// The caller holds the store's lock.
    void report(const char* owner);

private:
    struct entry {
        std::int32_t thread_id;
        std::int64_t cpu_time; // 100-ns units
    };

    std::vector<entry> thread_usage_;
    std::map<std::uint32_t, std::string> thread_names_;
};

} // namespace kesa::monitoring
