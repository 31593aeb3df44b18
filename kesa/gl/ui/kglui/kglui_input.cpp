// Window input into the toolkit: pointer, key and character entry, focus,
// hover, pop-ups, menu drop-downs, drags, the view gesture and shortcuts.
// Handlers may destroy the item they run for (a close button, a choice in a
// pop-up): every walk up a parent chain checks that the item it just called
// is still alive before it looks at its parent.
#include <algorithm>
#include <cstdlib>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/system/desktop.h"
#include "kesa/timing/clock.h"

namespace kesa::kglui {

namespace {
constexpr int no_item_id = -999999998;
constexpr int max_chain = 4096;

bool inside(const container* c, const item* it)
{
    return c && it && c->contains(it);
}
} // namespace

// ---- focus, pop-ups, menus ----

void kglui_interface::apply_focus(item* it)
{
    item* old = focused_item_;
    if (old == it)
        return;
    const item_ref target(it);
    if (old)
        old->on_focus_lost(it);
    // A focus-lost handler may have destroyed the new item.
    it = target.get();
    focused_item_ = it;
    if (it)
        it->on_focus_gained(it);
}

void kglui_interface::set_focus(item* it)
{
    if (it == focused_item_ || (!it && modal_open_))
        return;
    apply_focus(it);
}

void kglui_interface::set_pop_up(pop_up_widget* p)
{
    if (pop_up_ == p)
        return;
    if (pop_up_) {
        pop_up_widget* old = pop_up_;
        const item_ref alive(old);
        old->hide();
        if (alive.get())
            old->emit_event(event_types::hidden);
    }
    pop_up_ = p;
    if (p) {
        apply_focus(p);
        p->show();
    }
}

void kglui_interface::set_open_menu(menu* m)
{
    open_menu_ = m;
    menu_open_ = m != nullptr;
}

void kglui_interface::close_menu()
{
    menu_open_ = false;
    if (open_menu_)
        open_menu_->show();
    open_menu_ = nullptr;
}

void kglui_interface::open_context_menu(contextual_menu* m)
{
    if (!m)
        return;
    point p = mouse_.position;
    const point s = m->get_size();
    const int right = static_cast<int>(screen_size_.x / ui_scale_);
    int bottom = static_cast<int>(screen_size_.y / ui_scale_);
    if (status_bar_)
        bottom -= status_bar_->get_height();
    p.x = std::min(p.x, right - s.x);
    p.y = std::min(p.y, bottom - s.y);
    m->position_ = p;
    m->placement_ = 0;
    if (focused_item_)
        m->set_caller(focused_item_->id_, focused_item_->str_id_);
    else
        m->set_caller(invalid_id, "");
    m->on_open();
    set_pop_up(m);
    menu_open_ = true;
    open_menu_ = nullptr;
}

bool kglui_interface::start_drag(const drag_payload& payload)
{
    if (drag_active_)
        return false;
    drag_payload_ = payload;
    drag_active_ = true;
    drop_accepted_ = false;
    return true;
}

// ---- the item under the pointer ----

item* kglui_interface::item_at_pointer(const hit_options& o, bool raise)
{
    const point ui = mouse_.position;
    const point fixed = screen_fixed_position_;
    auto ask = [&o](container* c, point at) {
        return c->item_at({at.x - c->position_.x, at.y - c->position_.y}, o);
    };
    auto covers = [](container* c, point at) {
        return c->visible_ && c->hit_test({at.x - c->position_.x, at.y - c->position_.y});
    };
    if (pop_up_)
        if (item* hit = ask(pop_up_, pop_up_->zoomable_ ? ui : fixed))
            return hit;
    for (int i = static_cast<int>(message_boxes_.size()) - 1; i >= 0; --i) {
        message_box* box = message_boxes_[static_cast<std::size_t>(i)];
        const bool top = i == static_cast<int>(message_boxes_.size()) - 1;
        if (!modal_open_ || top) {
            if (item* hit = ask(box, ui)) {
                if (raise) {
                    message_boxes_.erase(message_boxes_.begin() + i);
                    message_boxes_.push_back(box);
                }
                return hit;
            }
        }
        if (covers(box, ui))
            return nullptr;
    }
    if (main_menu_ && !modal_open_)
        if (item* hit = ask(main_menu_, fixed))
            return hit;
    if (status_bar_) {
        if (modal_open_)
            return nullptr;
        if (item* hit = ask(status_bar_, fixed))
            return hit;
    }
    if (modal_open_)
        return nullptr;
    for (int layer = 2; layer >= 0; --layer) {
        for (auto w = widgets_.rbegin(); w != widgets_.rend(); ++w) {
            container* c = *w;
            if (c->layer_ != layer)
                continue;
            if (item* hit = ask(c, ui)) {
                if (raise)
                    set_foreground_container(c);
                return hit;
            }
            if (covers(c, ui))
                return nullptr;
        }
    }
    return nullptr;
}

// ---- handlers up the parent chain ----

bool kglui_interface::call_mouse_handlers(item* start, bool forward_only)
{
    bool handled = false;
    int guard = 0;
    for (item* it = start; it && guard < max_chain; ++guard) {
        const item_ref alive(it);
        bool result = false;
        if (it->enabled_) {
            mouse_event e = mouse_;
            if (!it->zoomable_) {
                e.position = screen_fixed_position_;
                e.press_position = screen_fixed_press_;
            }
            const point abs = it->get_absolute_position();
            e.local = {e.position.x - abs.x, e.position.y - abs.y};
            e.press_local = {e.press_position.x - abs.x, e.press_position.y - abs.y};
            result = it->on_mouse_event(e);
            if (!alive.get())
                return true; // the handler destroyed its own item (and maybe its panel)
        }
        handled = handled || result;
        const bool go_on = forward_only ? it->forward_mouse_ : (!result || it->forward_mouse_);
        if (!go_on)
            break;
        it = it->get_parent();
    }
    return handled;
}

void kglui_interface::update_hover(const hit_options& o)
{
    item* h = item_at_pointer(o, false);
    if (h && h == hovered_item_) {
        // Controls follow the pointer over their parts (menu titles and
        // entries, scroll-bar zones, knobs): every move reaches them.
        const point abs = h->get_absolute_position();
        const point at = h->zoomable_ ? mouse_.position : screen_fixed_position_;
        h->on_mouse_enter({at.x - abs.x, at.y - abs.y});
        return;
    }
    if (h == hovered_item_)
        return;
    const item_ref next(h);
    if (hovered_item_)
        hovered_item_->on_mouse_leave();
    h = next.get();
    if (h && h->enabled_) {
        hovered_item_ = h;
        const point abs = h->get_absolute_position();
        const point at = h->zoomable_ ? mouse_.position : screen_fixed_position_;
        h->on_mouse_enter({at.x - abs.x, at.y - abs.y});
    } else {
        hovered_item_ = nullptr;
    }
}

// ---- pointer entry ----

bool kglui_interface::on_mouse(int x, int y, int button, int kind)
{
    const auto mods = system::get_modifier_keys();
    mouse_.ctrl = mods.control;
    mouse_.alt = mods.alt;
    mouse_.shift = mods.shift;
    previous_mouse_ = mouse_;
    mouse_signal.emit(mouse_data(x, y, screen_size_.x, screen_size_.y, button, kind, 0, "", false, mods.control,
                                 mods.alt, mods.shift));

    const point window{x, y};
    const point ui = ui_position(window);
    if (std::abs(ui.x - mouse_.position.x) > 1 || std::abs(ui.y - mouse_.position.y) > 1) {
        last_motion_time_ = ui_now_ms();
        tooltip_shown_ = false;
    }
    screen_fixed_position_ = screen_fixed_position(window);
    mouse_.position = ui;

    int new_button = mouse_.button;
    if (button >= 0 && kind != 5 && kind != 6)
        new_button = button;
    if (mouse_.state != 1 && mouse_.state != 2 && new_button != mouse_.button)
        return false;
    mouse_.button = new_button;

    switch (kind) {
    case 0:
        mouse_.state = 0;
        mouse_.press_position = ui;
        press_window_ = {x - window_origin_.x, y - window_origin_.y};
        screen_fixed_press_ = screen_fixed_position_;
        break;
    case 4:
        mouse_.state = 4;
        mouse_.press_position = ui;
        screen_fixed_press_ = screen_fixed_position_;
        break;
    case 1:
    case 5:
    case 6: mouse_.state = kind; break;
    case 3:
    case -1: mouse_.state = 3; break;
    default: break;
    }
    const int state = mouse_.state;
    const int btn = mouse_.button;
    const bool alt = mouse_.alt;

    if (!ui_shown_) {
        queue_mouse_data(mouse_data(ui.x, ui.y, screen_size_.x, screen_size_.y, btn, state, no_item_id, "", false,
                                    mouse_.ctrl, alt, mouse_.shift));
        return false;
    }
    if (state == 1) {
        system::show_cursor(system::get_mouse());
        update_hover(normal_hit);
    }

    bool handled = false;
    bool through_f = false;
    if ((state == 5 || state == 6) && alt && wheel_zoom_) {
        const float next = zoom_ + (state == 6 ? 0.1f : -0.1f);
        if (next >= 0.5f && next <= 4.0f) {
            const point before = ui_position(window);
            zoom_ = next;
            zooming_ = true;
            const point after = ui_position(window);
            pan_.x += after.x - before.x;
            pan_.y += after.y - before.y;
            if (std::abs(zoom_ - 1.0f) < 0.1f) {
                zoom_ = 1.0f;
                zooming_ = false;
            }
        }
        handled = true;
    } else if (state == 5 || state == 6) {
        item* h = item_at_pointer(normal_hit, false);
        if (h && (!pop_up_ || pop_up_->contains(h))) {
            handled = call_mouse_handlers(h, false);
        } else {
            queue_mouse_data(mouse_data(ui.x, ui.y, screen_size_.x, screen_size_.y, btn, state, no_item_id, "", false,
                                        false, false, false));
        }
    } else if (drag_active_) {
        if (state == 3) {
            item* target = nullptr;
            for (item* it = item_at_pointer(normal_hit, false); it; it = it->get_parent()) {
                if (it->accepts_drop(drag_payload_)) {
                    target = it;
                    break;
                }
            }
            drop_accepted_ = target != nullptr;
            item* previous = drop_target_;
            drop_target_ = target;
            if (previous && previous != target)
                previous->on_drag_leave();
            if (target && target->enabled_ && drop_target_ == target) {
                const point abs = target->get_absolute_position();
                target->on_drag_over(drag_payload_, {ui.x - abs.x, ui.y - abs.y});
            }
        } else if (state == 1) {
            if (item* target = drop_target_) {
                const point abs = target->get_absolute_position();
                target->on_drop(drag_payload_, {ui.x - abs.x, ui.y - abs.y});
            }
            drop_target_ = nullptr;
            drag_active_ = false;
            drop_accepted_ = false;
        }
    } else if (zoom_enabled_ && alt && state == 0 && (btn == 1 || btn == 2)) {
        set_focus(get_item(0, 0));
        set_pop_up(nullptr);
        close_menu();
        saved_pan_ = pan_;
        saved_zoom_ = zoom_;
        zooming_ = true;
        handled = true;
    } else if (zooming_) {
        if (alt) {
            const point win{x - window_origin_.x, y - window_origin_.y};
            if (btn == 1) {
                const float z = static_cast<float>(win.y - press_window_.y) / 200.0f + saved_zoom_;
                if (z >= 0.5f && z <= 4.0f)
                    zoom_ = z;
            } else if (btn == 2) {
                pan_ = {saved_pan_.x + win.x - press_window_.x, saved_pan_.y + win.y - press_window_.y};
            }
            handled = true;
        }
        if (state == 1)
            zooming_ = false;
    } else {
        through_f = true;
        if (state == 0) {
            const hit_options& o = alt && !mouse_.ctrl ? alternative_hit : normal_hit;
            item* h = item_at_pointer(o, true);
            if (pop_up_ && !pop_up_->contains(h)) {
                set_pop_up(nullptr);
                execute_queued_events();
                h = item_at_pointer(o, true);
            } else {
                execute_queued_events();
            }
            set_focus(h);
            focus_after_press_ = focused_item_ != nullptr;
        }
        if (focused_item_ && (!menu_open_ || focused_item_->get_type() == 4)) {
            handled = call_mouse_handlers(focused_item_, true);
        } else if (menu_open_) {
            if (state == 3) {
                item* h = item_at_pointer(normal_hit, false);
                if (inside(open_menu_, h) || inside(pop_up_, h))
                    update_hover(normal_hit);
            } else if (state == 1) {
                item* h = item_at_pointer(normal_hit, false);
                bool keep_open = false;
                if (inside(open_menu_, h) || inside(pop_up_, h)) {
                    handled = call_mouse_handlers(h, true);
                    keep_open = !handled;
                }
                if (!keep_open) {
                    if (open_menu_)
                        open_menu_->show();
                    set_pop_up(nullptr);
                    menu_open_ = false;
                }
            } else if (state == 0 || state == 4) {
                if (!focused_item_ || !(inside(open_menu_, focused_item_) || inside(pop_up_, focused_item_))) {
                    if (open_menu_)
                        open_menu_->show();
                    menu_open_ = false;
                }
                if (focused_item_)
                    handled = call_mouse_handlers(focused_item_, true);
            }
        } else {
            queue_mouse_data(mouse_data(ui.x, ui.y, screen_size_.x, screen_size_.y, btn, state, no_item_id, "", false,
                                        false, false, false));
        }
    }

    if (through_f && state == 1 && btn == 2 && std::abs(ui.x - mouse_.press_position.x) < 4 &&
        std::abs(ui.y - mouse_.press_position.y) < 4) {
        if (focused_item_) {
            if (auto m = focused_item_->contextual_menu_)
                open_context_menu(m.get());
        } else if (!focus_after_press_ && background_menu_) {
            open_context_menu(background_menu_);
        }
    }
    execute_queued_events();
    return handled;
}

bool kglui_interface::on_mouse_move(int x, int y)
{
    const auto mods = system::get_modifier_keys();
    mouse_.ctrl = previous_mouse_.ctrl = mods.control;
    mouse_.alt = previous_mouse_.alt = mods.alt;
    mouse_.shift = previous_mouse_.shift = mods.shift;
    mouse_signal.emit(mouse_data(x, y, screen_size_.x, screen_size_.y, -1, 2, 0, "", false, mods.control, mods.alt,
                                 mods.shift));
    const point window{x, y};
    const point ui = ui_position(window);
    if (std::abs(ui.x - mouse_.position.x) > 1 || std::abs(ui.y - mouse_.position.y) > 1) {
        last_motion_time_ = ui_now_ms();
        tooltip_shown_ = false;
    }
    mouse_.position = ui;
    screen_fixed_position_ = screen_fixed_position(window);
    mouse_.state = 2;
    update_hover(normal_hit);
    return execute_queued_events();
}

// ---- key entry ----

void kglui_interface::fire_shortcut(const shortcut& s, int key, const std::string& name)
{
    event e;
    e.id = s.event_id;
    e.event_type = event_types::shortcut_fired;
    e.i_value = key;
    e.a_data = s.ctrl ? 1.0 : 0.0;
    e.b_data = s.alt ? 1.0 : 0.0;
    e.c_data = s.shift ? 1.0 : 0.0;
    e.string_id = name;
    queue_event(e);
}

bool kglui_interface::key_chain(int key)
{
    const auto mods = system::get_modifier_keys();
    item* it = focused_item_;
    for (int guard = 0; it && guard < max_chain; ++guard) {
        const item_ref alive(it);
        if (it->on_key(key, key_phase_))
            return true;
        if (!alive.get())
            return true;
        if (auto found = item_shortcuts_.find(it->id_); found != item_shortcuts_.end()) {
            for (const shortcut& s : found->second) {
                if (s.matches(key, mods.control, mods.alt, mods.shift, key_phase_)) {
                    fire_shortcut(s, key, it->str_id_);
                    return true;
                }
            }
        }
        if (it->get_parent()) {
            it = it->get_parent();
        } else if (it->get_type() == 39) {
            it = static_cast<pop_up_widget*>(it)->owner();
        } else if (auto* w = dynamic_cast<widget*>(it)) {
            it = w->tab_owner();
        } else {
            it = nullptr;
        }
    }
    return false;
}

bool kglui_interface::on_key(int key, int state)
{
    key_signal_.emit(key, state);
    if (key == 16)
        mouse_.shift = state == 1;
    else if (key == 18)
        mouse_.alt = state == 1;
    else if (key == 17)
        mouse_.ctrl = state == 1;
    if (state == 3)
        key_phase_ = 3;
    else if (state == 1)
        key_phase_ = key == last_key_ && (key_phase_ == 1 || key_phase_ == 2) ? 2 : 1;
    last_key_ = key;

    if (drag_active_) {
        if (item* target = drop_target_; target && target->enabled_) {
            const point abs = target->get_absolute_position();
            target->on_drag_over(drag_payload_, {mouse_.position.x - abs.x, mouse_.position.y - abs.y});
        }
        execute_queued_events();
        return false;
    }

    const auto mods = system::get_modifier_keys();
    const bool all_three = mods.control && mods.alt && mods.shift;
    bool handled = false;
    if (state == 1 && key == 120 && all_three) {
        reload_skin(skin_.folder);
        handled = true;
    } else if (state == 1 && key == 114) {
        fit_widgets_on_screen();
        handled = true;
    } else if (state == 1 && (key == 37 || key == 38 || key == 39) && all_three) {
        if (container* front = last_widget())
            dock_widget(front, key - 38);
        handled = true;
    } else if (state == 1 && key == 115 && mods.control && mods.alt) {
        take_screenshots(mods.shift);
        handled = true;
    } else {
        handled = key_chain(key);
        if (!handled) {
            container* front = last_widget();
            if (front && front->visible_ && front->enabled_) {
                const item_ref alive(front);
                handled = front->on_key(key, key_phase_);
                if (!handled && alive.get()) {
                    if (auto found = item_shortcuts_.find(front->id_); found != item_shortcuts_.end()) {
                        for (const shortcut& s : found->second) {
                            if (!s.matches(key, mods.control, mods.alt, mods.shift, key_phase_))
                                continue;
                            if (!modal_open_ || s.active_when_modal) {
                                fire_shortcut(s, key, front->str_id_);
                                handled = true;
                            }
                            break;
                        }
                    }
                }
            }
        }
        if (!handled) {
            for (const shortcut& s : global_shortcuts_) {
                if (!s.matches(key, mods.control, mods.alt, mods.shift, key_phase_))
                    continue;
                if (!modal_open_ || s.active_when_modal) {
                    fire_shortcut(s, key, "");
                    handled = true;
                }
                break;
            }
        }
        if (!handled && key == 27 && state == 1 && pop_up_) {
            set_pop_up(nullptr);
            handled = true;
        }
    }
    execute_queued_events();
    return handled;
}

bool kglui_interface::on_char(int character)
{
    bool taken = false;
    if (!drag_active_) {
        const int c = character & 0xFF;
        item* it = focused_item_;
        for (int guard = 0; it && guard < max_chain; ++guard) {
            const item_ref alive(it);
            if (it->on_char(c)) {
                taken = true;
                break;
            }
            if (!alive.get())
                break;
            it = it->get_parent();
        }
    }
    execute_queued_events();
    return taken;
}

} // namespace kesa::kglui
