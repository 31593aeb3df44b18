// The status bar: three text sections between two separators along the
// bottom of the window, faded while the pointer is elsewhere; a double click
// reports the section.
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_record.h"

namespace kesa::kglui {

status_bar::status_bar(const std::string& name, int id) : container(name, id, true, false, true, {0, 0})
{
    set_layout_mode(1);
    set_child_alignment(1);
    set_draw_background(true);
    set_scroll_modes(1, 1);
    set_edge_offset(0);
    set_item_spacing(5);
    label section("", invalid_id);
    section.set_pointer_target(false);
    line separator(2, 14, 2.0f, true, invalid_id);
    separator.set_pointer_target(false);
    separator.set_placement(0);
    separator.set_position(0, 1);
    for (int i = 0; i < 3; ++i) {
        labels_[i] = new label(section);
        labels_[i]->set_placement(0);
    }
    for (line*& l : lines_) {
        l = new line(separator);
        l->set_placement(0);
        l->set_position(0, 1);
    }
    add_item(labels_[0]);
    add_item(lines_[0]);
    add_item(labels_[1]);
    add_item(lines_[1]);
    add_item(labels_[2]);
    set_size(get_width(), 16);
}

label* status_bar::section_label(int index) const
{
    return index >= 0 && index < 3 ? labels_[index] : nullptr;
}

line* status_bar::separator(int index) const
{
    return index >= 0 && index < 2 ? lines_[index] : nullptr;
}

void status_bar::set_size(int width, int height)
{
    container::set_size(width, height);
    layout_sections();
}

void status_bar::layout_sections()
{
    // Sizing a section asks the bar to lay out again.
    if (laying_out_)
        return;
    laying_out_ = true;
    const float sum = weights_[0] + weights_[1] + weights_[2];
    const float room = static_cast<float>(get_width() - 20);
    int x = get_edge_offset();
    for (int i = 0; i < 3; ++i) {
        label* l = labels_[i];
        if (!l)
            continue;
        l->set_size(static_cast<int>(weights_[i] / sum * room), 12);
        l->set_position(x, l->get_position().y);
        x += l->get_width() + get_item_spacing();
        if (i < 2 && lines_[i])
            lines_[i]->set_position(x, lines_[i]->get_position().y);
    }
    laying_out_ = false;
}

void status_bar::set_left_text(const std::string& text)
{
    if (labels_[0])
        labels_[0]->set_text(text);
}

void status_bar::set_center_text(const std::string& text)
{
    if (labels_[1])
        labels_[1]->set_text(text);
}

void status_bar::set_right_text(const std::string& text)
{
    if (labels_[2])
        labels_[2]->set_text(text);
}

int status_bar::section_at(int x) const
{
    for (int i = 0; i < 3; ++i) {
        const label* l = labels_[i];
        if (l && x >= l->get_position().x && x <= l->get_position().x + l->get_width())
            return i;
    }
    return -1;
}

bool status_bar::on_mouse_event(const mouse_event& e)
{
    if (e.state != 4 || e.button != 0)
        return false;
    event out(get_type(), id_, section_at(e.local.x));
    out.event_type = 0;
    fill_event(std::move(out));
    return true;
}

void status_bar::draw_container(const point& position, double alpha)
{
    container::draw_container(position, alpha * opacity_factor_);
}

void status_bar::on_mouse_enter(const point& local)
{
    container::on_mouse_enter(local);
    opacity_factor_ = 1.0f;
}

void status_bar::on_mouse_leave()
{
    container::on_mouse_leave();
    opacity_factor_ = fade_when_away_ ? 0.3f : 1.0f;
}

void status_bar::show_log_record(const log_record& record)
{
    message_ = record.message;
    message_level_ = record.level;
}

} // namespace kesa::kglui
