#include "kesa/gl/ui/kglui/timeline_widget.h"

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {
constexpr std::uint32_t arrow_cursor = 32512;
}

void timeline_widget::remove_drag_items()
{
    for (item* ghost : temporary_items)
        if (container* parent = ghost->get_parent())
            parent->remove_child(ghost, true);
    temporary_items.clear();
}

item* timeline_widget::end_drag()
{
    if (moving || resizing) {
        remove_drag_items();
        system::set_cursor(system::get_mouse(), arrow_cursor);
    }
    moving = false;
    resizing = false;
    drag_count_x = 0;
    drag_count_y = 0;
    drop_target_highlighted = false;
    redraw_requested = true;
    hovered = nullptr;
    return drop_target;
}

void timeline_widget::reset_interaction()
{
    end_drag();
    layer_rows.clear();
    selected_items.clear();
    other_items.clear();
    temporary_items.clear();
    hovered = nullptr;
    ++layouts;
}

bool timeline_widget::clamp_drag_delta(std::int32_t edge, double& offset) const
{
    const double l = static_cast<double>(length);
    const double before = offset;
    for (const clip_span& item : selected_items) {
        const double s = static_cast<double>(item.start);
        const double e = static_cast<double>(item.end);
        const double n = e - s;
        double& d = offset;
        switch (edge) {
        case whole_clip:
            if (s + d < 0.0)
                d = -s;
            else if (e + d > l && n != 0.0)
                d = l - e;
            else if (s + d > l)
                d = l - s;
            break;
        case in_point:
            if (n - d <= 0.0 && n != 0.0)
                d = n;
            else if (s + d > l)
                d = l - s;
            else if (s + d < 0.0)
                d = -s;
            break;
        case out_point:
            if (n + d <= 0.0 && n != 0.0)
                d = -n;
            else if (s - d > l)
                d = s - l;
            else if (e + d > l && n != 0.0)
                d = l - e;
            break;
        default:
            return false;
        }
    }
    return offset != before;
}

} // namespace kesa::kglui
