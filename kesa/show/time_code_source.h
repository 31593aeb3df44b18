// What a sub-sequence's time code chase needs of the show: the time code
// its sources report, and the show's play and pause commands.
#pragma once

#include <cstdint>
#include <functional>

namespace kesa::show {

/// The show's time code sources as the chase reads them.
class time_code_source {
public:
    virtual ~time_code_source() = default;
    /// The packed HHMMSSFF time code that source `id` reports now; false
    /// when there is no such source or it receives no valid time code.
    virtual bool current_time_code(std::int32_t id, std::int64_t& packed) const = 0;
};

/// The show's global play and pause commands; unset until the show
/// registers them.
struct show_transport_commands {
    std::function<void()> play;
    std::function<void()> pause;
    /// Who registered them: only the registering show clears them.
    const void* owner = nullptr;
};
show_transport_commands& show_transport();

} // namespace kesa::show
