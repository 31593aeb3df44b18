// The version 2 section store: sections with ids from their full paths,
// shared with other hosts. For now it takes part in the switching of stores,
// keeps thread names and reports thread usage; it enters no section yet.
#pragma once

#include "kesa/monitoring/repository_version.h"

namespace kesa::monitoring {

class profiler_repository_v2 : public repository_version {
public:
    profiler_repository_v2();
    ~profiler_repository_v2() override;

    bool begin_section_by_id(std::uint32_t id) override;
    std::uint32_t begin_section(const std::string& name, bool gpu) override;
    void end_section_by_id(std::uint32_t id) override;
    void end_section(const std::string& name) override;
    /// The statistics period of this store is driven by its own resets.
    void end_frame() override;
};

} // namespace kesa::monitoring
