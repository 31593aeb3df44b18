// The show: what the application shell asks of it each frame. The show
// object model fills in the rest.
#pragma once

#include <cstdint>

namespace kesa::show {

/// The root of the show held by the project data.
class show_interface {
public:
    show_interface() = default;
    show_interface(const show_interface&) = delete;
    show_interface& operator=(const show_interface&) = delete;

    /// Advances the show's clock by one frame (once per application frame).
    void update_time() { ++clock_steps_; }
    /// Frames the clock has been stepped.
    std::uint64_t clock_steps() const { return clock_steps_; }

private:
    std::uint64_t clock_steps_ = 0;
};

} // namespace kesa::show
