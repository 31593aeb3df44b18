// Docking of top-level widgets: a widget with a maximise button fills one of
// the application's display areas (left half, whole window, right half) and
// goes back to its saved geometry when undocked.
#include <limits>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

namespace {

// Saves the geometry of every container below `c` that is not auto-sized.
void save_subtree(container& c)
{
    for (item* child : c.get_children()) {
        auto* sub = dynamic_cast<container*>(child);
        if (!sub)
            continue;
        if (!sub->get_auto_size())
            sub->save_geometry();
        save_subtree(*sub);
    }
}

void restore_subtree(container& c, bool self)
{
    if (self || !c.get_auto_size())
        c.restore_geometry();
    for (item* child : c.get_children())
        if (auto* sub = dynamic_cast<container*>(child))
            restore_subtree(*sub, false);
}

event size_event(const container& c)
{
    event e;
    e.event_type = event_types::resized;
    e.id = c.get_id();
    e.string_id = c.get_string_id();
    const point size = c.get_size();
    e.a_data = size.x;
    e.b_data = size.y;
    return e;
}

} // namespace

void container::save_geometry()
{
    old_size_ = {get_size(), true};
    old_container_size_ = {content_size_, true};
}

void container::restore_geometry()
{
    if (old_size_.has)
        size_ = old_size_.value;
    if (old_container_size_.has)
        content_size_ = old_container_size_.value;
    maximized_ = false;
    geometry_dirty_ = true;
}

bool kglui_interface::choose_display_area(const container* c, int direction, rect& out) const
{
    if (display_areas_.empty() || !c)
        return false;
    int chosen = 0;
    if (direction == 0) {
        long long best = -1;
        for (std::size_t i = 0; i < display_areas_.size(); ++i) {
            const rect& a = display_areas_[i];
            const long long area = static_cast<long long>(a.width) * a.height;
            if (area > best) {
                best = area;
                chosen = static_cast<int>(i);
            }
        }
    } else {
        const point size = c->get_size();
        const point centre = to_screen({c->position_.x + size.x / 2, c->position_.y + size.y / 2});
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < display_areas_.size(); ++i) {
            const rect& a = display_areas_[i];
            const double dx = a.x + a.width / 2.0 - centre.x;
            const double dy = a.y + a.height / 2.0 - centre.y;
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                chosen = static_cast<int>(i);
            }
        }
        chosen += direction;
    }
    if (chosen < 0 || chosen >= static_cast<int>(display_areas_.size()))
        return false;
    const rect& a = display_areas_[static_cast<std::size_t>(chosen)];
    const point top_left = from_screen({a.x, a.y}, true);
    const point bottom_right = from_screen({a.x + a.width, a.y + a.height}, true);
    out = {top_left.x, top_left.y, bottom_right.x - top_left.x, bottom_right.y - top_left.y};
    return true;
}

bool kglui_interface::dock_widget(container* c, int direction)
{
    return change_docking(c, direction, true);
}

bool kglui_interface::undock_widget(container* c, int direction)
{
    return change_docking(c, direction, false);
}

bool kglui_interface::change_docking(container* c, int direction, bool dock)
{
    if (!c || !c->maximize_button_)
        return false;
    rect area;
    if (!choose_display_area(c, direction, area))
        return false;
    const bool auto_size = c->get_auto_size();
    if (dock) {
        c->old_position_ = {c->position_, true};
        c->save_geometry();
        save_subtree(*c);
        const int menu_height = main_menu_ ? main_menu_->get_height() : 0;
        const int status_height = status_bar_ ? status_bar_->get_height() : 0;
        c->position_ = {area.x, area.y + menu_height};
        c->placement_ = 0;
        c->set_size(area.width, area.height - status_height - menu_height);
        c->maximized_ = true;
    } else {
        // Undocking uses the area only to check that there is one.
        if (c->old_position_.has) {
            c->position_ = c->old_position_.value;
            c->placement_ = 0;
        }
        c->maximized_ = false;
        restore_subtree(*c, true);
    }
    dispatch_event(size_event(*c));
    // The flag alone: the setter would refit an auto-sized widget at once.
    c->auto_size_ = auto_size;
    return true;
}

} // namespace kesa::kglui
