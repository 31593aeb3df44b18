// The active displays split into frames: a display two, three or four
// times as wide as a usual aspect ratio carries that many outputs side by
// side. The output windows and views size and place themselves on them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa {

/// One frame of a display; all frames of one display carry the same values.
struct display_frame {
    std::int32_t width = 0;  ///< display width divided by the number of frames
    std::int32_t height = 0;
    std::int32_t x = 0;      ///< the display's position on the desktop
    std::int32_t y = 0;
    std::int32_t monitor_width = 0;
    std::int32_t monitor_height = 0;
    std::int32_t monitor_left = 0;
    std::int32_t monitor_top = 0;
};

/// One active display.
struct display_split {
    /// 0 one frame, 1 two, 2 three, 4 four frames.
    std::int32_t split_kind = 0;
    std::vector<display_frame> frames;
};

/// The current mode of one display; width and height 0 mean no display.
struct display_mode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    /// The part of it left to windows.
    std::int32_t work_x = 0;
    std::int32_t work_y = 0;
    std::int32_t work_width = 0;
    std::int32_t work_height = 0;
};

/// Stateless: every call asks the window system again.
class display_layout : public singleton<display_layout>, public noncopyable {
public:
    /// Where the displays come from: the window system's display bounds
    /// unless replaced (tests describe displays of their own; empty: back to
    /// the window system).
    using display_source = std::function<std::vector<display_mode>()>;
    static void set_display_source(display_source source);

    /// Clears `out` and fills it with one entry per active display.
    void list_displays(std::vector<display_split>& out) const;
    /// The current mode of display `n` (1-based); all zero past the last.
    void get_display_mode(display_mode& out, std::int32_t n) const;
    /// k x width of the frame with flat index `n` (k its place inside its
    /// display); 0 past the last frame.
    static std::int32_t frame_x_offset(const std::vector<display_split>& displays, std::int32_t n);

    /// 1.25 <= r <= 4/3 or 1.5625 <= r <= 16/9.
    static bool is_usual_ratio(double ratio);
    /// The split kind of a display of that size (0, 1, 2 or 4).
    static std::int32_t split_kind_of(std::int32_t width, std::int32_t height);

private:
    friend class singleton<display_layout>;
    display_layout() = default;
    ~display_layout() = default;
};

namespace win32 {
/// Dispatches every message waiting for the calling thread and returns how
/// many; never blocks. A quit request it meets stays queued for the loop.
int pump_messages();
} // namespace win32

} // namespace kesa
