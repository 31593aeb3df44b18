#include "kesa/monitoring/profiler.h"

namespace kesa::monitoring {

// Until the section stores exist, profiling stays disabled and every
// bracket is a no-op.

profiler_manager& profiler_manager::instance()
{
    static profiler_manager* manager = new profiler_manager();
    return *manager;
}

std::uint32_t profiler_manager::begin(const std::string&, bool)
{
    return 0;
}

std::uint32_t profiler_manager::begin(const char*, bool)
{
    return 0;
}

void profiler_manager::end(const std::string&) {}

void profiler_manager::end(const char*) {}

bool profiler_manager::is_enabled() const
{
    return false;
}

void profiler_manager::set_enabled(bool enabled)
{
    enabled_ = enabled;
}

void profiler_manager::set_thread_name(std::uint32_t, const std::string&) {}

profile_scope::profile_scope(std::string name, bool gpu) : name_(std::move(name))
{
    auto& manager = profiler_manager::instance();
    if (manager.is_enabled()) {
        active_ = true;
        manager.begin(name_, gpu);
    }
}

profile_scope::~profile_scope()
{
    if (active_)
        profiler_manager::instance().end(name_);
}

} // namespace kesa::monitoring
