// The contextual menu's entries and choice: copies of command and check
// entries stacked at one common width, nested menus opened on hover (to
// the left when the right edge of the window is near, and further left
// all along a chain once one opened left), and the release that chooses.
#include <algorithm>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/menu_entries.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"

namespace kesa::kglui {

namespace {
// The entries' panel's height: its children stacked.
int stacked_height(const container& panel)
{
    int h = 0;
    for (const item* c : panel.get_children())
        if (c->is_visible())
            h += c->get_height();
    return h;
}
} // namespace

void contextual_menu::set_edge_offset(int n)
{
    if (inner_panel_)
        inner_panel_->set_edge_offset(n);
    else
        container::set_edge_offset(n);
}

void contextual_menu::set_item_spacing(int n)
{
    if (inner_panel_)
        inner_panel_->set_item_spacing(n);
    else
        container::set_item_spacing(n);
}

void contextual_menu::add_at_entry_width(item* entry)
{
    if (!inner_panel_)
        reset();
    const int w = entry->get_width();
    if (w < entry_width_) {
        entry->set_size(entry_width_, entry->get_height());
    } else if (w > entry_width_) {
        entry_width_ = w;
        for (item* c : inner_panel_->get_children())
            c->set_size(w, c->get_height());
    }
    const int y = stacked_height(*inner_panel_);
    inner_panel_->add_item(entry);
    entry->set_position(0, y);
    const int h = stacked_height(*inner_panel_);
    inner_panel_->set_size(entry_width_, h);
    set_size(entry_width_, h);
}

menu_button* contextual_menu::add_button(const menu_button& b)
{
    auto* copy = new menu_button(b);
    add_at_entry_width(copy);
    return copy;
}

menu_toggle* contextual_menu::add_toggle(const menu_toggle& t)
{
    auto* copy = new menu_toggle(t);
    add_at_entry_width(copy);
    return copy;
}

void contextual_menu::insert_item(contextual_menu* m)
{
    if (!m)
        return;
    m->set_placement(0);
    m->set_visible(false);
    if (!KESA_ASSERT(m->get_parent() == 0, "contextual_menu::insert_item : contextual menu already have a parent"))
        m->get_parent()->remove_child(m, false);
    add_item(m);
    m->set_position(0, 0);
    m->set_caller(caller_id(), caller_name());
    auto* entry = new sub_contextual_menu_toggle(m->get_text(), invalid_id, false);
    entry->index_ = static_cast<int>(sub_menus_.size());
    add_at_entry_width(entry);
    sub_menus_.push_back(m);
    sub_menu_toggles_.push_back(entry);
}

void contextual_menu::add_separator()
{
    if (!inner_panel_)
        return;
    auto* l = new line("", invalid_id);
    l->set_size(120, 8);
    l->set_size(entry_width_, 6);
    l->set_colors({1, 1, 1, 0.2}, {1, 1, 1, 0.2});
    l->set_use_theme_colors(false);
    l->set_pointer_target(false);
    add_at_entry_width(l);
}

void contextual_menu::set_visible(bool on)
{
    for (contextual_menu* m : sub_menus_)
        m->set_visible(false);
    for (sub_contextual_menu_toggle* t : sub_menu_toggles_)
        t->checked_ = false;
    if (on == visible_)
        return;
    container::set_visible(on);
}

bool contextual_menu::hit_test(const point& p) const
{
    if (inner_panel_) {
        const point ip = inner_panel_->get_position();
        const point is = inner_panel_->get_size();
        if (p.x >= ip.x && p.y >= ip.y && p.x <= ip.x + is.x && p.y <= ip.y + is.y)
            return true;
    }
    for (const contextual_menu* m : sub_menus_) {
        if (!m->is_visible())
            continue;
        const point mp = m->get_position();
        if (m->hit_test({p.x - mp.x, p.y - mp.y}))
            return true;
    }
    return false;
}

item* contextual_menu::entry_at(const point& local) const
{
    if (!inner_panel_)
        return nullptr;
    const point ip = inner_panel_->get_position();
    for (item* c : inner_panel_->get_children()) {
        if (!c->is_visible())
            continue;
        const point p = c->get_position();
        const point s = c->get_size();
        const int x = local.x - ip.x;
        const int y = local.y - ip.y;
        if (x >= p.x && x <= p.x + s.x && y >= p.y && y < p.y + s.y)
            return c;
    }
    return nullptr;
}

bool contextual_menu::on_mouse_event(const mouse_event& e)
{
    if (!KESA_ASSERT(inner_panel_ != 0, "items_w_ != 0"))
        return false;
    switch (e.state) {
    case 0:
    case 4:
    case 3: return true;
    case 1: {
        item* hit = entry_at(e.local);
        if (!hit || !hit->is_enabled())
            return false;
        if (hit->get_type() == 30) {
            auto* t = static_cast<menu_toggle*>(hit);
            t->checked_ = !t->checked_;
            t->raise_event(caller_id(), caller_name());
            return true;
        }
        if (hit->get_type() == 28) {
            static_cast<menu_button*>(hit)->raise_event(caller_id(), caller_name());
            return true;
        }
        return false;
    }
    default: return false;
    }
}

void contextual_menu::open_sub_menu(std::size_t i)
{
    sub_contextual_menu_toggle* e = sub_menu_toggles_[i];
    contextual_menu* m = sub_menus_[i];
    e->checked_ = true;
    const int o = inner_panel_->get_edge_offset();
    const point ep = e->get_position();
    point at{ep.x + e->get_width() + o, ep.y - o};
    opened_left_ = false;
    auto& ui = kglui_interface::instance();
    const point abs = get_absolute_position();
    const point size = m->get_size();
    const point far = ui.to_screen_fixed({abs.x + at.x + size.x, abs.y + at.y + size.y});
    const auto* parent_menu = dynamic_cast<const contextual_menu*>(get_parent());
    if ((parent_menu && parent_menu->opened_left_) || far.x > ui.screen_width()) {
        at.x = ep.x - o - size.x;
        opened_left_ = true;
    }
    const int bottom = ui.screen_height() - (ui.get_status_bar() ? ui.get_status_bar()->get_height() : 0);
    if (far.y > bottom) {
        const float zoom = std::max(1.0f, ui.ui_scale());
        at.y -= static_cast<int>((far.y - bottom) / zoom);
    }
    m->set_position(at);
    m->set_visible(true);
    m->on_open();
}

void contextual_menu::on_mouse_enter(const point& local)
{
    item::on_mouse_enter(local);
    if (!KESA_ASSERT(inner_panel_ != 0, "items_w_ != 0"))
        return;
    item* hit = entry_at(local);
    if (!hit)
        return;
    for (item* c : inner_panel_->get_children()) {
        const bool on = c == hit && c->is_enabled();
        switch (c->get_type()) {
        case 27: {
            auto* t = static_cast<sub_contextual_menu_toggle*>(c);
            t->hovered_entry_ = on;
            const auto i = static_cast<std::size_t>(t->index_);
            if (on && !t->checked_ && i < sub_menus_.size())
                open_sub_menu(i);
            if (!on && t->checked_) {
                t->checked_ = false;
                if (i < sub_menus_.size())
                    sub_menus_[i]->set_visible(false);
            }
            break;
        }
        case 30: static_cast<menu_toggle*>(c)->hovered_entry_ = on; break;
        case 28: static_cast<menu_button*>(c)->hovered_entry_ = on; break;
        default: break;
        }
    }
}

void contextual_menu::on_mouse_leave()
{
    item::on_mouse_leave();
    if (!inner_panel_)
        return;
    for (item* c : inner_panel_->get_children()) {
        if (c->get_type() == 27 || c->get_type() == 30)
            static_cast<menu_toggle*>(c)->hovered_entry_ = false;
        else if (c->get_type() == 28)
            static_cast<menu_button*>(c)->hovered_entry_ = false;
    }
}

} // namespace kesa::kglui
