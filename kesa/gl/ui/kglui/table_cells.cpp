// Table cells and headers: text and custom cells arranged to the size the
// table gives them, their tints, the mouse records they turn into cell
// events, and the header's sort arrow.
#include <algorithm>
#include <cstdlib>

#include "kesa/font/font_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {
constexpr int arrow_cursor = 32512;

/// The size of a skin picture in its free state; (0, 0) when there is none.
point skin_size(int style)
{
    const gl::texture* t = draw::skin_picture(style, 1);
    if (t && t->width() > 0 && t->height() > 0)
        return {t->width(), t->height()};
    return {0, 0};
}
} // namespace

point& small_button_size()
{
    static point size{14, 14};
    return size;
}

// ---- the common cell ----

table_cell_base::table_cell_base() : widget("", invalid_id, true, false, true, {0, 0})
{
    lock_update();
    edge_offset_ = 0;
    item_spacing_ = 0;
    set_scroll_modes(1, 1);
    min_size_ = {0, 0};
    use_theme_colors_ = false;
    unlock_update(true);
}

void table_cell_base::mark_changed()
{
    changed_ = true;
    geometry_dirty_ = true;
}

void table_cell_base::set_background_color(const rgba& c)
{
    base_color_ = c;
    mark_changed();
}

void table_cell_base::set_cell_id(int id)
{
    cell_id_ = id;
    mark_changed();
}

void table_cell_base::set_drawn_colors(const rgba& drawn)
{
    // Panels keep their background at ten times the drawn intensity.
    const rgba stored{drawn[0] * 10, drawn[1] * 10, drawn[2] * 10, drawn[3]};
    color_ = stored;
    pressed_color_ = stored;
    use_theme_colors_ = false;
}

void table_cell_base::update_colors()
{
    rgba c = base_color_;
    if (highlight_enabled_) {
        const double tint = (selected_ ? 0.2 : 0.0) + (hovered_ ? 0.1 : 0.0);
        for (int k = 0; k < 3; ++k)
            c[static_cast<std::size_t>(k)] += tint;
    }
    set_drawn_colors(c);
}

bool table_cell_base::cell_mouse(const mouse_event& e)
{
    int et = -1;
    switch (e.state) {
    case 0: et = 1; break;
    case 1: et = 2; break;
    case 4: et = 5; break;
    case 2:
    case 3: et = 4; break;
    default: return false; // the wheel scrolls the container
    }
    auto send = [&](int type) {
        event out;
        out.type = 0;
        out.id = -1;
        out.string_id = str_id_;
        out.event_type = type;
        out.value_type = 2;
        out.i_value = e.button;
        fill_event(std::move(out));
    };
    send(et);
    if (e.state == 3 && draggable_ &&
        (std::abs(e.position.x - e.press_position.x) > 2 || std::abs(e.position.y - e.press_position.y) > 2))
        send(34);
    return true;
}

bool table_cell_base::on_mouse_event(const mouse_event& e) { return cell_mouse(e); }

void table_cell_base::hover_changed(bool entered, const point& local)
{
    if (entered)
        widget::on_mouse_enter(local);
    else
        widget::on_mouse_leave();
    if (parent_) {
        if (entered)
            parent_->on_mouse_enter(local);
        else
            parent_->on_mouse_leave();
    }
    update_colors();
    event out;
    out.type = 0;
    out.id = -1;
    out.event_type = entered ? 39 : 40;
    fill_event(std::move(out));
}

void table_cell_base::on_mouse_enter(const point& local) { hover_changed(true, local); }
void table_cell_base::on_mouse_leave() { hover_changed(false, {}); }

// ---- custom cell ----

void table_cell_custom::arrange(int width, int height)
{
    lock_update();
    set_max_size(width, height);
    set_size(width, height);
    update_colors();
    unlock_update(true);
}

// ---- text cell ----

table_cell::cell_item_container::cell_item_container() : widget("", invalid_id, true, false, true, {0, 0})
{
    set_placement(0);
    set_layout_mode(1);
    set_item_spacing(0);
    set_edge_offset(0);
    set_scroll_modes(1, 1);
    min_size_ = {0, 0};
}

void table_cell::cell_item_container::on_mouse_enter(const point& local)
{
    widget::on_mouse_enter(local);
    if (parent_)
        parent_->on_mouse_enter(local);
}

void table_cell::cell_item_container::on_mouse_leave()
{
    widget::on_mouse_leave();
    if (parent_)
        parent_->on_mouse_leave();
}

table_cell::table_cell() : table_cell(invalid_id) {}

table_cell::table_cell(int id)
{
    lock_update();
    layout_mode_ = 1;
    text_alignment_ = {0, 0};
    item_container_ = new cell_item_container();
    icon_ = new icon("", id);
    icon_->set_placement(0);
    icon_->set_pointer_target(false);
    icon_->set_flip_vertical(true);
    icon_->set_keep_aspect(true);
    icon_->set_size(0, 0);
    add_item(icon_);
    label_ = new label("", id);
    label_->set_pointer_target(false);
    label_->set_text_alignment(0, 0);
    item_container_->add_item(label_);
    add_item(item_container_);
    unlock_update(true);
    mark_changed();
    update_colors();
}

void table_cell::set_text(const std::string& text)
{
    if (label_->get_text() == text)
        return;
    label_->set_text(text);
    mark_changed();
}

void table_cell::set_text_alignment(const int& horizontal, const int& vertical)
{
    text_alignment_ = {horizontal, vertical};
    mark_changed();
}

void table_cell::set_label_style(int style)
{
    label_->set_style(style);
    mark_changed();
}

void table_cell::set_editable(bool on)
{
    label_->set_editable(on);
    mark_changed();
}

void table_cell::set_icon_offset(int inset)
{
    text_inset_ = inset;
    mark_changed();
}

void table_cell::set_panel_enabled(bool on)
{
    if (item_container_)
        item_container_->set_enabled(on);
}

void table_cell::set_icon_texture(const gl::texture_ui* picture)
{
    if (picture && picture->is_valid())
        icon_->set_texture(*picture, false);
    else
        icon_->release_texture();
    mark_changed();
}

void table_cell::arrange(int width, int height)
{
    lock_update();
    int x = text_inset_;
    const int a = text_alignment_.x;
    const int v = text_alignment_.y;
    if (icon_) {
        const int m = std::min(width, height);
        icon_->set_size(m, m);
        const int e = icon_->get_width();
        if (e >= 1)
            icon_->set_position(a == 0 ? x + (width - e) / 2 : a == 2 ? x + width - e : x, 0);
        const gl::texture_ui* t = icon_->texture();
        const bool valid = t && t->is_valid();
        icon_->set_visible(valid || always_show_icon_);
        icon_->set_flip_vertical(t ? t->is_flipped() : false);
        if (valid || always_show_icon_)
            x += height;
    }
    if (label_) {
        item_container_->set_visible(!label_->get_text().empty() || label_->is_editable());
        const int room = std::max(0, width - x);
        label_->set_max_size(room, label_->get_max_size().y);
        // A plain label lets the pointer through to its cell; an editable one takes it.
        label_->set_pointer_target(label_->is_editable());
        if (label_->get_style() != 46 && item_container_->child_count() == 1) {
            label_->set_size(room, height);
            label_->set_text_alignment(a, v);
        }
        auto& ui = kglui_interface::instance();
        if (label_->is_editing() && ui.focused_item() != label_)
            ui.set_focus(label_);
    }
    if (item_container_) {
        item_container_->set_contextual_menu(get_contextual_menu());
        item_container_->set_tooltip(get_tooltip());
        item_container_->update_size();
        const int w = item_container_->get_width();
        const int h = item_container_->get_height();
        item_container_->set_position(a == 0 ? x + (width - w) / 2 : a == 2 ? x + width - w : x,
                                      v == 0 ? (height - h) / 2 : 0);
    }
    set_size(width, height);
    update_colors();
    unlock_update(true);
}

// ---- header ----

table_header::sort_button::sort_button() : button("default button", invalid_id)
{
    visible_ = false;
    show_text_ = false;
    style_ = 73;
    const point skin = skin_size(73);
    if (skin.x > 0 && skin.y > 0)
        set_size(skin);
    else
        set_size(small_button_size());
}

void table_header::sort_button::on_mouse_enter(const point& local)
{
    hovered_ = true;
    if (cursor_ != arrow_cursor) {
        system::set_cursor(system::get_mouse(), static_cast<std::uint32_t>(cursor_));
        changed_cursor_ = true;
    }
    if (parent_)
        parent_->on_mouse_enter(local);
}

void table_header::sort_button::on_mouse_leave()
{
    hovered_ = false;
    if (changed_cursor_) {
        system::set_cursor(system::get_mouse(), arrow_cursor);
        changed_cursor_ = false;
    }
    if (parent_)
        parent_->on_mouse_leave();
}

table_header::table_header(int id) : table_cell(id)
{
    lock_update();
    sort_button_ = new sort_button();
    item_container_->lock_update();
    item_container_->remove_child(label_, false);
    item_container_->add_item(sort_button_);
    item_container_->add_item(label_);
    item_container_->unlock_update(true);
    // The arrow itself sorts too, like a press on the rest of the header.
    sort_button_->set_callback([this](event) {
        if (sortable_ && sort_callback_)
            sort_callback_(mouse_event{});
    });
    unlock_update(true);
    update_size();
}

table_header::~table_header() { sort_callback_ = nullptr; }

bool table_header::on_mouse_event(const mouse_event& e)
{
    if (e.state == 0 && e.button == 0 && sortable_ && sort_callback_) {
        sort_callback_(e);
        return true;
    }
    return cell_mouse(e);
}

void table_header::set_width(int width)
{
    const font_description arial{"arial", 16, 1.0f, false};
    const int text = font_manager::instance().text_width(label_->get_text(), arial);
    set_size(std::max(width, text + 14 + 8), get_height());
    mark_changed();
}

void table_header::update_colors()
{
    rgba c = base_color_;
    if ((sortable_ || highlight_enabled_) && hovered_)
        for (int k = 0; k < 3; ++k)
            c[static_cast<std::size_t>(k)] += 0.1;
    set_drawn_colors(c);
}

void table_header::update_sort_icon()
{
    if (sort_state_ != 1 && sort_state_ != 2) {
        sort_button_->set_visible(false);
        return;
    }
    const int style = sort_state_ == 1 ? 73 : 74;
    sort_button_->set_style_id(style);
    const point skin = skin_size(style);
    if (skin.x > 0 && skin.y > 0)
        sort_button_->set_size(skin);
    sort_button_->set_visible(sortable_);
}

void table_header::set_sort_direction(int state)
{
    sort_state_ = state;
    mark_changed();
}

void table_header::set_column_flag(int value)
{
    column_flag_ = value;
    mark_changed();
}

} // namespace kesa::kglui
