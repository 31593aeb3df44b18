// How an output window drives its context's swap group: group 1 and
// barrier 1 while it draws on its own thread, none otherwise, and the
// group's frame counter each frame.
#pragma once

#include <cstdint>

namespace kesa::gl {

class gl_context_base;

/// The output window's swap-group state.
class output_swap_group {
public:
    static constexpr std::uint32_t group = 1;
    static constexpr std::uint32_t barrier = 1;

    /// Threaded drawing was switched on or off: the next draw applies it.
    void mark_changed() { pending_ = true; }
    bool is_pending() const { return pending_; }

    /// At the start of a draw, with the window's context current: when a
    /// change is pending, joins group 1 and binds it to barrier 1 (threaded
    /// drawing, where the driver offers them), or unbinds and leaves.
    void apply(gl_context_base& context, bool threaded_drawing);

    /// Each frame of threaded drawing: the group's frame count when the
    /// context is in a group, the sync board reports a synced state and the
    /// application asks for it; when the context is in no group, a throttled
    /// warning. True when `count` was read.
    bool read_frame_count(gl_context_base& context, bool board_synced, bool wanted, std::uint32_t& count);

private:
    bool pending_ = false;
};

} // namespace kesa::gl
