#include "kesa/gl/ui/kglui/widgets.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_record.h"

namespace kesa::kglui {

widget::widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position)
    : container(name, id, visible, title_bar_visible, fixed, position)
{
    update_title_width();
    set_panel_min_size();
}

widget::~widget()
{
    if (tab_widget* owner = tab_owner())
        owner->forget_page(this);
}

void widget::add_item(item* it)
{
    if (it)
        container::add_item(it);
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

pop_up_widget::pop_up_widget(item* owner) : widget("", invalid_id, true, false, true, {0, 0})
{
    set_owner(owner);
}

menu::menu(const std::string& name, int id)
    : container(name, id, true, false, true, {0, 0}), title_(std::make_unique<label>("", invalid_id))
{
    set_layout_mode(1);
    set_child_alignment(1);
    set_edge_offset(1);
    set_item_spacing(1);
    set_draw_background(true);
    set_scroll_modes(1, 1);
    set_height(14);
}

menu::~menu()
{
    clear_children(false);
    sub_menus_.clear();
    // No open menu is left behind, whichever menu it was.
    if (kglui_interface::has_instance())
        kglui_interface::instance().set_open_menu(nullptr);
}

contextual_menu::contextual_menu(const std::string& name, int id, item* owner) : contextual_menu(name, id)
{
    set_owner(owner);
}

contextual_menu::contextual_menu(const std::string& name, int id) : pop_up_widget(name, id)
{
    set_edge_offset(0);
    set_item_spacing(0);
    // Nested menus lie outside the menu's own rectangle.
    set_unclipped(true);
    reset();
}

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

tab_widget::tab_widget(const std::string& name, int id) : tab_widget(name, id, true, false, true, {0, 0}, false) {}

tab_widget::tab_widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed,
                       point position, bool flag)
    : container(name, id, visible, title_bar_visible, fixed, position), caller_flag_(flag)
{
    tab_mode_ = 0;
    set_edge_offset(0);
    set_item_spacing(0);
    compute_layout();
}

slider::slider(const std::string& name, int id, double value, double minimum, double maximum)
    : item(name, id), value_(value), minimum_(minimum), maximum_(maximum)
{
    style_ = 4;
    text_alignment_ = {1, 0};
    default_value_ = value;
    press_value_ = value;
    refresh_value_text();
}

slider_ltc::slider_ltc(const std::string& name, int id, double value, double minimum, double maximum)
    : slider(name, id, value, std::max(minimum, 0.0), std::max(maximum, std::max(minimum, 0.0)))
{
    style_ = 15;
    set_size(120, 20);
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

slider_2d::slider_2d(const std::string& name, int id) : slider_2d(name, id, {0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}) {}

slider_2d::slider_2d(const std::string& name, int id, std::pair<double, double> value,
                     std::pair<double, double> minimum, std::pair<double, double> maximum)
    : item(name, id), value_(value), minimum_(minimum), maximum_(maximum)
{
    default_value_ = value;
    press_value_ = value;
    style_ = 15;
    set_size(120, 40);
    refresh_value_text();
}

toggle::toggle(const std::string& name, int id, bool state) : item(name, id), state_(state)
{
    // Flat toggles start with the darker off grey (0.1 rather than 0.16).
    dark_ = true;
    style_ = 15;
    auto_size_ = false;
}

check_box::check_box(const std::string& name, int id, bool state) : toggle(name, id, state)
{
    style_ = 113;
    auto_size_ = true;
}

combo::combo(const std::string& text, int id) : item("", id)
{
    tooltip_ = text;
    style_ = 3;
    text_alignment_ = {1, 0};
    gl::texture* box = nullptr;
    int h = 0;
    if (kglui_interface::instance().get_skin().get_texture(74, 1, 0, box) && box)
        h = box->height();
    set_height(h);
}

} // namespace kesa::kglui

namespace kesa::kglui {

// ---- add-copy helpers and list rows ----

namespace {
template <class Control>
Control* add_copy(container& c, const Control& source)
{
    auto* copy = new Control(source);
    c.add_item(copy);
    return copy;
}
} // namespace

button* container::add_button_copy(const button& b) { return add_copy(*this, b); }
label* container::add_label_copy(const label& l) { return add_copy(*this, l); }
line* container::add_line_copy(const line& l) { return add_copy(*this, l); }
slider_2d* container::add_slider_2d_copy(const slider_2d& s) { return add_copy(*this, s); }
slider_ltc* container::add_slider_ltc_copy(const slider_ltc& s) { return add_copy(*this, s); }
toggle* container::add_toggle_copy(const toggle& t) { return add_copy(*this, t); }
combo* container::add_combo_copy(const combo& c) { return add_copy(*this, c); }
slider* container::add_slider_copy(const slider& s) { return add_copy(*this, s); }

void container::insert_list_item(list* target, list_item* row, int index, int level)
{
    if (target)
        target->insert_list_item(row, index, level);
}

void container::append_list_item(list_item* row)
{
    if (!KESA_ASSERT(get_type() == 13, "append_list_item : not a list")) {
        delete row;
        return;
    }
    static_cast<list*>(this)->append_list_item(row);
}

// ---- contextual menus ----

void contextual_menu::clear_entries()
{
    clear_children(true);
    inner_panel_ = nullptr;
    sub_menus_.clear();
    sub_menu_toggles_.clear();
    entry_width_ = 0;
    entries_.clear();
    second_entries_.clear();
}

void contextual_menu::reset()
{
    clear_children(true);
    entries_.clear();
    second_entries_.clear();
    entry_count_ = 0;
    selection_ = -1;
    sub_menus_.clear();
    sub_menu_toggles_.clear();
    entry_width_ = 0;
    auto* panel = new widget("", invalid_id, true, false, false, {0, 0});
    panel->set_draw_background(true);
    // The menu takes the pointer over its entries, not the panel holding them.
    panel->set_pointer_target(false);
    panel->set_edge_offset(0);
    panel->set_item_spacing(0);
    panel->set_position(0, 0);
    add_item(panel);
    inner_panel_ = panel;
}

} // namespace kesa::kglui
