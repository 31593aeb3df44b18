// Message boxes: their forms, message label, row of push buttons, buttons
// pressed by click or key, and the interface's ready-made information and
// confirmation boxes, showing a box and centring a widget on the screen.
#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

message_box::message_box(const std::string& title, int id, point position, bool modal)
    : widget(title, id, true, true, false, position), modal_(modal)
{
    open_ = true;
    set_edge_offset(10);
    set_item_spacing(10);
    minimizable_ = false;
    restore();
    closable_ = false;
}

message_box::message_box(const std::string& title, const std::string& message, int id, point position, bool modal,
                         std::vector<message_box_button> buttons, widget* content)
    : message_box(title, id, position, modal)
{
    message_ = message;
    for (std::size_t i = 0; i < buttons.size() && i < 4; ++i)
        buttons_[i] = std::move(buttons[i]);
    build_message_label();
    if (content) {
        content_ = content;
        add_item(content);
    }
    build_button_row(this);
}

void message_box::build_message_label()
{
    if (message_.empty())
        return;
    label text("", invalid_id);
    text.set_text_mode(label_text_mode::multi_line);
    text.set_text(message_);
    add_item(new label(text));
}

void message_box::set_button(int index, const message_box_button& b)
{
    if (index >= 0 && index < 4)
        buttons_[index] = b;
}

const message_box_button& message_box::get_button(int index) const
{
    return buttons_[std::clamp(index, 0, 3)];
}

widget* message_box::build_button_row(message_box* box)
{
    auto* row = new widget("", invalid_id, true, false, true, {0, 0});
    row->set_layout_mode(1);
    row->update_size();
    if (!box)
        return row;
    bool any = false;
    for (const auto& b : box->buttons_)
        any = any || !b.caption.empty();
    if (!any)
        box->buttons_[0] = message_box_button{"Ok", 0, event(), -1};
    for (int i = 0; i < 4; ++i) {
        if (box->buttons_[i].caption.empty())
            continue;
        auto* b = new button(box->buttons_[i].caption, invalid_id);
        const item_ref alive(box);
        b->set_callback([alive, i](event e) {
            if (auto* target = static_cast<message_box*>(alive.get()))
                target->press(i, std::move(e));
        });
        row->add_item(b);
    }
    box->add_item(row);
    return row;
}

void message_box::press(int index, event e)
{
    switch (index) {
    case 0: on_button_0(std::move(e)); break;
    case 1: on_button_1(std::move(e)); break;
    case 2: on_button_2(std::move(e)); break;
    default: on_button_3(std::move(e)); break;
    }
}

bool message_box::on_key(int key, const int& phase)
{
    const bool handled = widget::on_key(key, phase);
    if (phase != 1)
        return handled;
    for (int i = 0; i < 4; ++i) {
        if (buttons_[i].key_code == -1 || buttons_[i].key_code != key)
            continue;
        static const event empty;
        press(i, empty);
        return true;
    }
    return handled;
}

void message_box::on_button(int index)
{
    if (!open_)
        return;
    const message_box_button& b = buttons_[index];
    if (!(b.e.event_type == -1 && b.e.type == 0))
        fill_event(b.e);
    fill_event(event(get_type(), id_, b.result));
    open_ = false;
    hide();
}

// ---- the interface's boxes ----

void kglui_interface::show_message_box(message_box* box, bool center)
{
    if (!box)
        return;
    if (!ui_shown_)
        box->set_fade(0);
    if (focused_item_ != box)
        set_focus(box);
    set_pop_up(nullptr);
    close_menu();
    modal_open_ = box->is_modal();
    if (center)
        center_widget(box);
    message_boxes_.push_back(box);
}

void kglui_interface::show_information_box(const std::string& text, bool fixed, bool modal)
{
    auto* box = new message_box("Information Box", text, invalid_id, {0, 0}, modal, {{"OK", 0, event(), 13}});
    box->set_fixed(fixed);
    show_message_box(box, true);
}

void kglui_interface::show_confirmation_box(int id, const std::string& name, const std::string& text,
                                            int confirm_value, int cancel_value, const std::string& confirm_caption,
                                            const std::string& cancel_caption, bool fixed)
{
    event confirm;
    confirm.event_type = 0;
    confirm.id = id;
    confirm.string_id = name;
    confirm.i_value = confirm_value;
    confirm.b_value = true;
    event cancel = confirm;
    cancel.i_value = cancel_value;
    cancel.b_value = false;
    auto* box = new message_box("Confirmation Box", text, invalid_id, {0, 0}, true,
                                {{confirm_caption, 1, confirm, 13}, {cancel_caption, 0, cancel, 27}});
    box->set_fixed(fixed);
    show_message_box(box, true);
}

void kglui_interface::center_widget(container* w)
{
    if (!w)
        return;
    const int sw = screen_size_.x;
    const int sh = screen_size_.y;
    // A desktop of two screens side by side centres on its left half; no
    // ratio before the first resize.
    const double r = sh > 0 ? static_cast<double>(sw) / sh : 0.0;
    const bool double_wide =
        std::abs(r - 32.0 / 9.0) <= 0.1 || std::abs(r - 3.2) <= 0.1 || std::abs(r - 8.0 / 3.0) <= 0.1;
    const int target_x = double_wide ? sw / 4 : sw / 2;
    const double s = std::max(0.1, static_cast<double>(zoom_) * ui_scale_);
    int x = static_cast<int>((target_x - sw / 2) / s + sw / 2);
    int y = sh / 2;
    x -= pan_.x + scale_offset_.x;
    y -= pan_.y + scale_offset_.y;
    const point size = w->get_size();
    w->set_position(x - size.x / 2, y - size.y / 2);
    w->set_placement(0);
}

} // namespace kesa::kglui
