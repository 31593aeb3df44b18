#include "kesa/monitoring/profiler_repository_v2.h"

namespace kesa::monitoring {

profiler_repository_v2::profiler_repository_v2() : repository_version("profiler_repository_v2") {}

profiler_repository_v2::~profiler_repository_v2() = default;

bool profiler_repository_v2::begin_section_by_id(std::uint32_t)
{
    return false;
}

std::uint32_t profiler_repository_v2::begin_section(const std::string&, bool)
{
    return 0;
}

void profiler_repository_v2::end_section_by_id(std::uint32_t) {}

void profiler_repository_v2::end_section(const std::string&) {}

void profiler_repository_v2::end_frame() {}

} // namespace kesa::monitoring
