#include "kesa/gl/ui/kglui/pointer_drag.h"

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui::pointer_drag {

namespace {
struct state {
    item_ref owner;
    std::function<void()> interrupted;
    bool hidden = false;
    std::optional<point> placed;
};

state& current()
{
    static state s;
    return s;
}

void place(point window)
{
    current().placed = window;
    if (kglui_interface::has_instance())
        kglui_interface::instance().warp_pointer(window);
}

void show()
{
    state& s = current();
    s.owner = item_ref();
    s.interrupted = nullptr;
    if (s.hidden)
        system::show_cursor(system::get_mouse());
    s.hidden = false;
}
} // namespace

point to_window(const item& owner, point p)
{
    if (!kglui_interface::has_instance())
        return p;
    auto& ui = kglui_interface::instance();
    return owner.is_zoomable() ? ui.to_screen(p) : ui.to_screen_fixed(p);
}

void begin(const item& owner, std::function<void()> interrupted)
{
    // Another control's gesture still open (its release never came) is
    // closed by its own interruption, so it sends its final event and
    // forgets its drag before this one starts.
    if (!held_by(owner))
        end_any();
    show();
    state& s = current();
    s.owner = owner.ref();
    s.interrupted = std::move(interrupted);
    s.hidden = true;
    system::hide_cursor(system::get_mouse());
}

void pin(const item& owner, point p)
{
    if (held_by(owner))
        place(to_window(owner, p));
}

void end(const item& owner, std::optional<point> at)
{
    if (!held_by(owner))
        return;
    if (at)
        place(to_window(owner, *at));
    show();
}

void end_any()
{
    state& s = current();
    // Taken out first: the interruption ends the gesture through `end`.
    std::function<void()> interrupted = std::move(s.interrupted);
    s.interrupted = nullptr;
    if (interrupted && s.owner.get())
        interrupted();
    show();
}

bool held_by(const item& owner)
{
    return current().owner.get() == &owner;
}

bool pointer_hidden()
{
    state& s = current();
    // A holder that died no longer keeps the pointer hidden.
    if (s.hidden && !s.owner.get())
        show();
    return s.hidden;
}

std::optional<point> last_placement()
{
    return current().placed;
}

} // namespace kesa::kglui::pointer_drag
