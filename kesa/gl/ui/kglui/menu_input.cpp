// The menu bar's drop-downs: a press on a title opens its drop-down under
// it as the interface's pop-up; while a bar is active, moving over another
// title switches to that title's drop-down at once.
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/menu_entries.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

namespace {
bool is_active(const menu* m)
{
    if (!kglui_interface::has_instance())
        return false;
    auto& ui = kglui_interface::instance();
    return ui.menu_open() && ui.open_menu() == m;
}
} // namespace

std::vector<container*> drop_downs_of(const container& c)
{
    std::vector<container*> out;
    if (c.get_type() != 24)
        return out;
    const auto& bar = static_cast<const menu&>(c);
    for (std::size_t i = 0; i < bar.menu_count(); ++i)
        if (contextual_menu* m = bar.drop_down(i))
            out.push_back(m);
    return out;
}

void menu::add_menu(contextual_menu* m)
{
    if (!m)
        return;
    m->set_placement(0);
    m->set_visible(false);
    auto* t = new sub_menu_toggle(m->get_text(), invalid_id, false);
    t->index_ = static_cast<int>(sub_menus_.size());
    t->set_zoomable_flag(zoomable_);
    t->set_size(t->get_size());
    add_item(t);
    sub_menus_.emplace_back(m);
    titles_.push_back(t);
}

void menu::close_titles()
{
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        titles_[i]->checked_ = false;
        if (sub_menus_[i])
            sub_menus_[i]->set_visible(false);
    }
}

void menu::set_visible(bool on)
{
    close_titles();
    if (on == visible_)
        return;
    container::set_visible(on);
}

bool menu::contains(const item* it) const
{
    if (container::contains(it))
        return true;
    for (const auto& m : sub_menus_)
        if (m && m->contains(it))
            return true;
    return false;
}

std::vector<item*> menu::get_children() const
{
    std::vector<item*> out = container::get_children();
    for (const auto& m : sub_menus_)
        if (m)
            out.push_back(m.get());
    return out;
}

int menu::title_at(const point& local) const
{
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        const sub_menu_toggle* t = titles_[i];
        if (!t->is_visible())
            continue;
        const point p = t->get_position();
        const point s = t->get_size();
        if (local.x >= p.x && local.x <= p.x + s.x && local.y >= p.y && local.y <= p.y + s.y)
            return static_cast<int>(i);
    }
    return -1;
}

void menu::open_title(std::size_t i)
{
    if (i >= titles_.size() || !sub_menus_[i])
        return;
    sub_menu_toggle* t = titles_[i];
    contextual_menu* m = sub_menus_[i].get();
    t->checked_ = true;
    const point abs = get_absolute_position();
    const point tp = t->get_position();
    m->set_zoomable_flag(zoomable_);
    m->set_position(abs.x + tp.x - edge_offset_, abs.y + tp.y + edge_offset_ + t->get_height());
    m->set_placement(0);
    m->set_visible(true);
    m->on_open();
    kglui_interface::instance().set_pop_up(m);
}

bool menu::on_mouse_event(const mouse_event& e)
{
    auto& ui = kglui_interface::instance();
    switch (e.state) {
    case 0:
    case 4: {
        if (is_active(this)) {
            close_titles();
            ui.close_menu();
            return true;
        }
        const int i = title_at(e.local);
        if (i < 0 || !titles_[static_cast<std::size_t>(i)]->is_enabled())
            return true;
        const auto index = static_cast<std::size_t>(i);
        titles_[index]->hovered_entry_ = true;
        if (!titles_[index]->checked_)
            open_title(index);
        ui.set_open_menu(this);
        return true;
    }
    case 1:
        // A release over a title keeps its drop-down open.
        return title_at(e.local) < 0;
    case 3: return true;
    default: return false;
    }
}

void menu::on_mouse_enter(const point& local)
{
    item::on_mouse_enter(local);
    const int hit = title_at(local);
    if (hit < 0)
        return;
    const bool active = is_active(this);
    for (std::size_t i = 0; i < titles_.size(); ++i) {
        sub_menu_toggle* t = titles_[i];
        if (static_cast<int>(i) == hit && t->is_enabled()) {
            t->hovered_entry_ = true;
            if (active && !t->checked_)
                open_title(i);
            continue;
        }
        t->hovered_entry_ = false;
        if (active && t->checked_) {
            t->checked_ = false;
            sub_menus_[i]->set_visible(false);
        }
    }
}

void menu::on_mouse_leave()
{
    item::on_mouse_leave();
    for (sub_menu_toggle* t : titles_)
        t->hovered_entry_ = false;
}

} // namespace kesa::kglui
