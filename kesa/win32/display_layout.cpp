#include "kesa/win32/display_layout.h"

#include <mutex>

#include "kesa/gl/gl_window.h"
#include "kesa/gl/platform/gl_platform.h"

namespace kesa {

namespace {

std::mutex& source_mutex()
{
    static auto* m = new std::mutex();
    return *m;
}

display_layout::display_source& source()
{
    static auto* s = new display_layout::display_source();
    return *s;
}

std::vector<display_mode> active_displays()
{
    display_layout::display_source custom;
    {
        std::lock_guard<std::mutex> lock(source_mutex());
        custom = source();
    }
    if (custom)
        return custom();
    std::vector<display_mode> out;
    auto* platform = gl::platform::gl_platform::get();
    if (!platform)
        return out;
    for (const auto& d : platform->displays()) {
        // A display with no area is not attached to the desktop.
        if (d.width <= 0 || d.height <= 0)
            continue;
        out.push_back({d.width, d.height, d.x, d.y, d.usable_x, d.usable_y, d.usable_width, d.usable_height});
    }
    return out;
}

std::size_t frames_of_kind(std::int32_t kind)
{
    switch (kind) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 4;
    default: return 1;
    }
}

} // namespace

void display_layout::set_display_source(display_source s)
{
    std::lock_guard<std::mutex> lock(source_mutex());
    source() = std::move(s);
}

bool display_layout::is_usual_ratio(double r)
{
    return (r >= 1.25 && r <= 4.0 / 3.0) || (r >= 1.5625 && r <= 16.0 / 9.0);
}

std::int32_t display_layout::split_kind_of(std::int32_t width, std::int32_t height)
{
    if (height <= 0)
        return 0;
    const double r = static_cast<double>(width) / static_cast<double>(height);
    if (is_usual_ratio(r))
        return 0;
    if (is_usual_ratio(r * 0.5))
        return 1;
    if (is_usual_ratio(r / 3.0))
        return 2;
    if (is_usual_ratio(r * 0.25))
        return 4;
    return 0;
}

void display_layout::list_displays(std::vector<display_split>& out) const
{
    out.clear();
    // One enumeration for both passes: a display that comes or goes in
    // between cannot shift the frames onto another display's kind.
    const std::vector<display_mode> modes = active_displays();
    for (const display_mode& m : modes) {
        display_split split;
        split.split_kind = split_kind_of(m.width, m.height);
        const std::size_t count = frames_of_kind(split.split_kind);
        display_frame frame;
        frame.width = m.width / static_cast<std::int32_t>(count);
        frame.height = m.height;
        frame.x = m.x;
        frame.y = m.y;
        // The monitor nearest to the display's position is the display itself.
        frame.monitor_width = m.width;
        frame.monitor_height = m.height;
        frame.monitor_left = m.x;
        frame.monitor_top = m.y;
        split.frames.assign(count, frame);
        out.push_back(std::move(split));
    }
}

void display_layout::get_display_mode(display_mode& out, std::int32_t n) const
{
    out = display_mode{};
    const std::vector<display_mode> modes = active_displays();
    if (n >= 1 && static_cast<std::size_t>(n) <= modes.size())
        out = modes[static_cast<std::size_t>(n - 1)];
}

std::int32_t display_layout::frame_x_offset(const std::vector<display_split>& displays, std::int32_t n)
{
    if (n < 0)
        return 0;
    for (const display_split& d : displays) {
        const auto count = static_cast<std::int32_t>(d.frames.size());
        if (n < count)
            return n * d.frames[static_cast<std::size_t>(n)].width;
        n -= count;
    }
    return 0;
}

namespace win32 {

int pump_messages()
{
    int count = 0;
    gl::window_message message;
    while (gl::peek_message(message)) {
        if (message.message == gl::wm_quit) {
            // The main loop ends on it: put it back rather than swallow it.
            gl::post_quit_message(static_cast<int>(message.wparam));
            break;
        }
        gl::dispatch_message(message);
        ++count;
    }
    return count;
}

} // namespace win32

} // namespace kesa
