// The process-wide entry point for named timing sections.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::monitoring {

/// Forwards section brackets to the current section store. While profiling
/// is disabled a begin or an end costs a load and a test.
class profiler_manager {
public:
    static profiler_manager& instance();

    std::uint32_t begin(const std::string& name, bool gpu = false);
    std::uint32_t begin(const char* name, bool gpu = false);
    void end(const std::string& name);
    void end(const char* name);

    bool is_enabled() const;
    void set_enabled(bool enabled);

    /// Called when a framework thread starts, with its OS thread id and name.
    void set_thread_name(std::uint32_t thread_id, const std::string& name);

private:
    profiler_manager() = default;
    bool enabled_ = false;
};

/// Opens a section for the lifetime of the scope when profiling is enabled.
class profile_scope {
public:
    explicit profile_scope(std::string name, bool gpu = false);
    ~profile_scope();
    profile_scope(const profile_scope&) = delete;
    profile_scope& operator=(const profile_scope&) = delete;

private:
    std::string name_;
    bool active_ = false;
};

} // namespace kesa::monitoring
