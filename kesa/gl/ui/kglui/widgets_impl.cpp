#include "kesa/gl/ui/kglui/widgets.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::kglui {

widget::widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position)
    : container(name, id, visible, title_bar_visible, fixed, position)
{
}

tab_widget* widget::tab_owner() const
{
    return static_cast<tab_widget*>(tab_owner_.get());
}

void widget::set_tab_owner(tab_widget* owner)
{
    tab_owner_ = item_ref(owner);
}

pop_up_widget::pop_up_widget(const std::string& name, int id) : widget(name, id, false, false, true, {0, 0}) {}

menu::menu(const std::string& name, int id) : container(name, id, true, false, true, {0, 0}) {}

contextual_menu::contextual_menu(const std::string& name, int id) : pop_up_widget(name, id) {}

void contextual_menu::set_caller(int id, const std::string& name)
{
    caller_id_ = id;
    caller_name_ = name;
    for (item* child : children_)
        if (child->get_type() == 26)
            static_cast<contextual_menu*>(child)->set_caller(id, name);
}

void contextual_menu::on_open()
{
    event e;
    e.event_type = event_types::menu_opened;
    e.id = id_;
    e.type = get_type();
    e.caller_id = caller_id_;
    e.caller_string_id = caller_name_;
    fill_event(std::move(e));
}

status_bar::status_bar(const std::string& name, int id) : container(name, id, true, false, true, {0, 0}) {}

message_box::message_box(const std::string& title, int id, bool modal)
    : widget(title, id, true, true, false, {0, 0}), modal_(modal)
{
}

tab_widget::tab_widget(const std::string& name, int id) : container(name, id, true, false, true, {0, 0}) {}

void tab_widget::add_tab(widget* page)
{
    if (!page)
        return;
    page->set_visible(false);
    page->set_title_bar_visible(false);
    page->set_tab_owner(this);
    pages_.push_back(page);
    add_item(page);
}

void tab_widget::remove_child(item* it, bool destroy)
{
    pages_.erase(std::remove(pages_.begin(), pages_.end(), it), pages_.end());
    container::remove_child(it, destroy);
}

list::list(const std::string& name, int id) : container(name, id, true, false, true, {0, 0}) {}

slider::slider(const std::string& name, int id, double value, double minimum, double maximum)
    : item(name, id), value_(value), minimum_(minimum), maximum_(maximum)
{
    style_ = 4;
    refresh_value_text();
}

void slider::set_value_silent(double v)
{
    value_ = v;
    refresh_value_text();
}

void slider::refresh_value_text()
{
    double shown = value_;
    if (precision_ == 0 && shown > -0.5 && shown < 0)
        shown = 0;
    std::ostringstream os;
    os << std::fixed << std::setprecision(std::clamp(precision_, 0, 17)) << shown;
    value_text_ = label_.empty() ? os.str() : label_ + ": " + os.str();
}

slider_2d::slider_2d(const std::string& name, int id) : item(name, id) {}

toggle::toggle(const std::string& name, int id, bool state) : item(name, id), state_(state) {}

combo::combo(const std::string& name, int id) : item(name, id) {}

void combo::add_entry(const std::string& text, int value)
{
    entries_.emplace_back(text, value);
}

bool combo::select_value(int value)
{
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].second == value) {
            set_current_index(static_cast<int>(i));
            return true;
        }
    }
    set_current_index(-1);
    return false;
}

void combo::set_current_index(int index)
{
    previous_index_ = current_index_;
    current_index_ = index;
    if (index >= 0 && index < static_cast<int>(entries_.size()))
        set_text(entries_[static_cast<std::size_t>(index)].first);
    else if (!editable_)
        set_text("");
}

int combo::valid_index() const
{
    return current_index_ >= 0 && current_index_ < static_cast<int>(entries_.size()) ? current_index_ : -1;
}

} // namespace kesa::kglui
