#include "kesa/gl/ui/kglui/table.h"

#include <GL/glew.h>

#include <algorithm>

#include "kesa/gl/gfx.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::kglui {

namespace {

/// An unnamed part of a table or cell: visible, no title bar, fixed.
widget* make_part(int layout_mode)
{
    auto* w = new widget("", invalid_id, true, false, true, {0, 0});
    w->set_placement(0);
    w->set_layout_mode(layout_mode);
    w->set_edge_offset(0);
    w->set_item_spacing(0);
    return w;
}

/// Scroll bars never shown, followed by a relayout as the setters do.
void no_scroll_bars(container& c)
{
    c.set_scroll_modes(1, 1);
    c.update_size();
}

} // namespace

point& small_button_size()
{
    static point size{14, 14};
    return size;
}

// ---- cells ----

table_cell_base::table_cell_base() : widget("", invalid_id, true, false, true, {0, 0})
{
    lock_update();
    edge_offset_ = 0;
    item_spacing_ = 0;
    forward_mouse_ = true;
    set_scroll_modes(1, 1);
    child_alignment_ = 0;
    min_size_ = {0, 0};
    unlock_update(true);
}

table_cell::cell_item_container::cell_item_container() : widget("", invalid_id, true, false, true, {0, 0})
{
    set_layout_mode(1);
    set_item_spacing(0);
    set_edge_offset(0);
    forward_mouse_ = true;
}

table_cell::table_cell(int id)
{
    lock_update();
    cell_id_ = invalid_id;
    layout_mode_ = 1;
    text_alignment_ = {0, 0};
    panel_ = new cell_item_container();
    icon_ = new icon("", id);
    icon_->set_pointer_target(false);
    icon_->set_flip_vertical(true);
    icon_->set_keep_aspect(true);
    icon_->set_size(0, 0);
    add_item(icon_);
    label_ = new label("", id);
    label_->set_pointer_target(false);
    panel_->add_item(label_);
    add_item(panel_);
    color_ = background_;
    pressed_color_ = background_;
    use_theme_colors_ = false;
    unlock_update(true);
}

table_header::sort_button::sort_button() : button("default button", invalid_id)
{
    visible_ = false;
    show_text_ = false;
    style_ = 73;
    gl::texture* t = draw::skin_picture(73, 1);
    if (t && t->width() > 0 && t->height() > 0)
        set_size(t->width(), t->height());
    set_size(small_button_size());
    forward_mouse_ = true;
}

table_header::table_header(int id) : table_cell(id)
{
    set_layout_mode(0);
    sort_button_ = new sort_button();
    panel_->lock_update();
    panel_->remove_child(label_, false);
    panel_->add_item(sort_button_);
    panel_->add_item(label_);
    panel_->unlock_update(true);
    update_size();
}

// ---- rows ----

table::table_row::table_row(int index) : widget("", invalid_id, true, false, true, {0, 0}), index_(index)
{
    set_edge_offset(0);
    set_item_spacing(0);
    set_layout_mode(1);
    draw_background_ = true;
    no_scroll_bars(*this);
    min_size_ = {0, 0};
    update_colours();
}

void table::table_row::update_colours()
{
    const double grey = index_ % 2 == 0 ? 0.1176 : 0.1764;
    const rgba drawn = selected_ ? rgba{0.2313, 0.3686, 0.5372, 1} : rgba{grey, grey, grey, 1};
    row_color_ = {drawn[0] * 10, drawn[1] * 10, drawn[2] * 10, 1};
    color_ = row_color_;
    pressed_color_ = row_color_;
    use_theme_colors_ = false;
}

// ---- table ----

table::table(const std::string& name, int id) : container(name, id, true, false, true, {0, 0})
{
    set_edge_offset(0);
    set_item_spacing(0);
    set_child_alignment(1);
    no_scroll_bars(*this);
    row_strip_ = make_part(0);
    row_headers_ = make_part(0);
    row_handles_ = make_part(0);
    column_strip_ = make_part(1);
    column_headers_ = make_part(1);
    column_handles_ = make_part(1);
    cell_area_ = make_part(0);
    row_strip_->add_item(row_headers_);
    row_strip_->add_item(row_handles_);
    column_strip_->add_item(column_headers_);
    column_strip_->add_item(column_handles_);
    add_item(row_strip_);
    add_item(column_strip_);
    add_item(cell_area_);
}

std::vector<table::table_row*> table::rows() const
{
    std::vector<table_row*> out;
    for (item* child : cell_area_->get_children())
        if (auto* r = dynamic_cast<table_row*>(child))
            out.push_back(r);
    return out;
}

void table::draw_children(const point& p, double alpha)
{
    container::draw_children(p, alpha);
    if (!drop_hover_ || !accepts_drops_ || (drop_mode_ != 1 && drop_mode_ != 2))
        return;
    const std::vector<table_row*> list = rows();
    const int count = static_cast<int>(list.size());
    if (count == 0 || drop_index_ < 0 || drop_index_ > count)
        return;
    const table_row* row = list[static_cast<std::size_t>(std::min(drop_index_, count - 1))];
    const int base = p.y + row->get_position().y + row->get_offset().y + column_header_height_;
    const int y = drop_index_ == count ? base + row->get_height() - 2 : base + 1;
    auto& ui = kglui_interface::instance();
    auto& gfx = gl::GFX::instance();
    GLfloat kept = 1;
    glGetFloatv(GL_LINE_WIDTH, &kept);
    ui.set_draw_color({1, 1, 1, 1}, 3, static_cast<float>(alpha), 1.0f, false);
    gfx.set_line_width(2 * ui.zoom(true));
    gfx.draw_line(static_cast<float>(p.x), static_cast<float>(y), static_cast<float>(p.x + row->get_width()),
                  static_cast<float>(y));
    gfx.set_line_width(kept);
}

} // namespace kesa::kglui
