// What a container does with the pointer and the keyboard: title-bar
// buttons, moving by the title bar with snapping, resizing by the grip,
// wheel scrolling, grip cursors, hiding on focus loss and Ctrl+F4.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {
constexpr int arrow = 32512;
} // namespace

bool container::in_title_bar(const point& p) const
{
    return title_bar_visible_ && p.y >= 0 && p.y <= title_bar_size_.y && p.x >= 0 && p.x <= title_bar_size_.x;
}

int container::title_button_at(const point& p) const
{
    if (!title_bar_visible_ || p.y < 0 || p.y > title_bar_size_.y)
        return 0;
    const bool present[] = {closable_, maximize_button_, minimizable_, help_button_, foldable_};
    const int gw = grip_size_.x;
    const int tw = title_bar_size_.x;
    int i = 0;
    for (int b = 0; b < 5; ++b) {
        if (!present[b])
            continue;
        ++i;
        if (tw - i * gw < p.x && p.x < tw - (i - 1) * gw)
            return b + 1;
    }
    return 0;
}

void container::start_move()
{
    moving_ = true;
    old_position_ = {position_, true};
}

void container::toggle_minimized()
{
    if (minimized_) {
        restore();
        emit_event(event_types::restored);
    } else {
        minimize();
        emit_event(event_types::minimized);
    }
}

void container::clear_top_maximized()
{
    container* top = this;
    while (top->parent_)
        top = top->parent_;
    top->maximized_ = false;
}

bool container::on_mouse_event(const mouse_event& e)
{
    if (!item::is_shown(this))
        return false;
    if (e.state == 5 || e.state == 6)
        return scroll_by_wheel(e.state);
    const point p = e.local;
    bool handled = false;
    if (e.state == 0 && e.button == 0) {
        if (!e.alt) {
            if (const int b = title_button_at(p)) {
                bool* flags[] = {&close_pressed_, &maximize_pressed_, &minimize_pressed_, &help_pressed_,
                                 &fold_pressed_};
                *flags[b - 1] = true;
                handled = true;
            } else if (!fixed_ && in_title_bar(p)) {
                start_move();
                handled = true;
            }
        } else {
            start_move();
            handled = true;
        }
        if (!moving_ && !minimized_ && resizable_ && grip_hit(p)) {
            resizing_ = true;
            old_size_ = {size_, true};
            handled = true;
        }
    } else if (e.state == 4 && e.button == 0) {
        if (e.alt) {
            start_move();
            handled = true;
        } else if (in_title_bar(p) && title_editable_) {
            start_title_edit();
            handled = true;
        } else if (in_title_bar(p) && minimizable_) {
            toggle_minimized();
            handled = true;
        }
    } else if (e.state == 3 && e.button == 0) {
        if (!fixed_ && title_bar_visible_ && moving_) {
            drag_move(e);
            handled = true;
        } else if (!minimized_ && resizable_ && resizing_) {
            resize_drag(e);
            handled = true;
        } else {
            handled = moving_ || resizing_ || close_pressed_ || minimize_pressed_ || help_pressed_ || fold_pressed_;
        }
    } else if (e.state == 1 && e.button == 0) {
        handled = moving_ || resizing_ || close_pressed_ || minimize_pressed_ || help_pressed_ || fold_pressed_;
        const int b = title_button_at(p);
        close_pressed_ = maximize_pressed_ = minimize_pressed_ = help_pressed_ = fold_pressed_ = false;
        moving_ = false;
        const bool was_resizing = resizing_;
        resizing_ = false;
        const item_ref alive(this);
        switch (b) {
        case 1:
            hide();
            emit_event(event_types::closed);
            break;
        case 2: {
            event request;
            request.id = id_;
            request.string_id = str_id_;
            request.type = get_type();
            request.event_type = maximized_ ? event_types::undock : event_types::dock;
            request.a_data = e.press_position.x;
            request.b_data = e.press_position.y;
            fill_event(std::move(request));
            break;
        }
        case 3: toggle_minimized(); break;
        case 4: emit_event(21); break;
        case 5:
            toggle_fold();
            emit_event(42);
            break;
        default: break;
        }
        if (!alive.get())
            return true;
        if (!handled && !was_resizing && id_ != invalid_id) {
            kglui_interface::instance().queue_mouse_data(mouse_data(p.x, p.y, get_width(), get_height(), e.button,
                                                                    e.state, id_, str_id_, false, false, false,
                                                                    false));
        }
        return handled;
    }
    if (!handled && !resizing_ && id_ != invalid_id) {
        kglui_interface::instance().queue_mouse_data(
            mouse_data(p.x, p.y, get_width(), get_height(), e.button, e.state, id_, str_id_, false, false, false, false));
    }
    return handled;
}

void container::resize_drag(const mouse_event& e)
{
    const int dx = e.position.x - e.press_position.x;
    const int dy = e.position.y - e.press_position.y;
    const point base = old_size_.has ? old_size_.value : size_;
    point next = base;
    switch (grip_corner_) {
    case 10: next = {base.x + dx, base.y + dy}; break;
    case 8: next = {base.x - dx, base.y + dy}; break;
    case 2: next = {base.x - dx, base.y - dy}; break;
    case 4: next = {base.x + dx, base.y - dy}; break;
    default: break;
    }
    // The ratio needs a current width and height; without them the size goes unchanged in shape.
    if ((e.shift || keep_aspect_ratio_) && size_.x > 0 && size_.y > 0) {
        const double r = static_cast<double>(size_.y) / size_.x;
        if (dy < dx)
            next.y = static_cast<int>(next.x * r);
        else
            next.x = static_cast<int>(next.y / r);
    }
    set_size(next.x, next.y);
    clear_top_maximized();
    emit_event(event_types::resized);
}

void container::drag_move(const mouse_event& e)
{
    if (e.state != 3)
        return;
    const point start = old_position_.has ? old_position_.value : position_;
    int x = start.x + e.position.x - e.press_position.x;
    int y = start.y + e.position.y - e.press_position.y;
    position_ = {x, y};
    clear_top_maximized();
    geometry_dirty_ = true;

    auto& ui = kglui_interface::instance();
    const auto& widgets = ui.widgets();
    const int s = ui.snap_distance();
    if (s <= 0 || std::find(widgets.begin(), widgets.end(), this) == widgets.end())
        return;
    const point size = get_size();
    const int w = size.x;
    const int h = size.y;
    int bx = s + 1;
    int by = s + 1;
    auto take = [s](int& best, int candidate) {
        if (std::abs(candidate) < s && std::abs(candidate) < std::abs(best))
            best = candidate;
    };
    for (container* other : widgets) {
        if (other == this || !item::is_shown(other))
            continue;
        const point o = other->position_;
        const point os = other->get_size();
        if (o.y - s < y + h && y < o.y + os.y + s) {
            take(bx, x - o.x);
            take(bx, x + w - (o.x + os.x));
            take(bx, x + w - o.x);
            take(bx, x - (o.x + os.x));
        }
        if (o.x - s < x + w && x < o.x + os.x + s) {
            take(by, y - (o.y + os.y));
            take(by, y + h - o.y);
            take(by, y - o.y);
            take(by, y + h - (o.y + os.y));
        }
    }
    const int sw = ui.screen_width();
    const int sh = ui.screen_height();
    if (!(std::abs(bx) <= std::abs(x)))
        bx = x;
    if (!(std::abs(bx) <= std::abs(x + w - sw)))
        bx = x + w - sw;
    if (std::abs(y) < std::abs(by))
        by = y;
    if (menu* m = ui.main_menu(); m && std::abs(y - m->get_height()) < std::abs(by))
        by = y - m->get_height();
    if (!(std::abs(by) <= std::abs(y + h - sh)))
        by = y + h - sh;
    if (status_bar* bar = ui.get_status_bar(); bar && std::abs(y + h + bar->get_height() - sh) < std::abs(by))
        by = y + h + bar->get_height() - sh;
    if (std::abs(bx) <= s)
        x -= bx;
    if (std::abs(by) <= s)
        y -= by;
    position_ = {x, y};
}

void container::on_mouse_enter(const point& local)
{
    if (!minimized_ && resizable_ && grip_hit(local)) {
        cursor_ = grip_corner_ == 2 || grip_corner_ == 10 ? 32642 : 32643;
        grip_hovered_ = true;
    } else if (grip_hovered_) {
        cursor_ = arrow;
        system::set_cursor(system::get_mouse(), arrow);
        grip_hovered_ = false;
    }
    hovered_ = true;
    if (cursor_ != arrow)
        system::set_cursor(system::get_mouse(), static_cast<std::uint32_t>(cursor_));
}

void container::on_mouse_leave()
{
    hovered_ = false;
    if (cursor_ != arrow)
        system::set_cursor(system::get_mouse(), arrow);
    if (grip_hovered_) {
        cursor_ = arrow;
        system::set_cursor(system::get_mouse(), arrow);
        grip_hovered_ = false;
    }
}

void container::on_focus_lost(item* next)
{
    if (hide_on_focus_loss_ && !contains(next)) {
        pop_up_widget* pop = kglui_interface::instance().pop_up();
        item* opener = pop ? pop->owner() : nullptr;
        bool hide_it = !pop || !pop->contains(next) || !opener;
        if (!hide_it && opener != this && !contains(opener))
            hide_it = true;
        if (hide_it) {
            const item_ref alive(this);
            set_visible(false);
            emit_event(event_types::hidden);
            if (!alive.get())
                return;
        }
    }
    focused_ = false;
    const item_ref alive(this);
    if (parent_)
        parent_->on_focus_lost(next);
    // A pop-up tells the item it was opened for: the owner's own rules (an
    // edit ending, a gesture closing) follow the focus leaving its pop-up.
    // An owner inside the pop-up, or a chain that leads back to a pop-up
    // already telling its owner, is left alone: the call would come back here.
    auto* pop = alive.get() ? dynamic_cast<pop_up_widget*>(this) : nullptr;
    item* opener = pop ? pop->owner() : nullptr;
    if (!opener || opener == this || contains(opener))
        return;
    static std::vector<const container*> telling;
    if (std::find(telling.begin(), telling.end(), this) != telling.end())
        return;
    telling.push_back(this);
    opener->on_focus_lost(next);
    telling.erase(std::find(telling.begin(), telling.end(), this));
}

bool container::on_key(int key, const int& phase)
{
    if (item::on_key(key, phase))
        return true;
    const auto mods = system::get_modifier_keys();
    if (phase == 1 && closable_ && key == 0x73 && mods.control && !mods.shift && !mods.alt) {
        hide();
        emit_event(event_types::closed);
        return true;
    }
    return false;
}

} // namespace kesa::kglui
