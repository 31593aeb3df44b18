// The table's structure: its parts, rows and cells kept in step with the
// header counts, the accessors with their shared dummies, the setters, and
// the one layout per frame that sizes headers, splitters and cells.
#include "kesa/gl/ui/kglui/table.h"

#include <algorithm>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::kglui {

namespace {

constexpr int arrow_cursor = 32512;
constexpr int north_south_cursor = 32645;
constexpr int west_east_cursor = 32644;
/// Advanced option that gives default cells' icons and labels the table's id.
constexpr int cell_ids_option = 48;

/// An unnamed part of a table: visible, no title bar, fixed, placed by hand.
widget* make_part(int layout_mode, bool scrolls = false)
{
    auto* w = new widget("", invalid_id, true, false, true, {0, 0});
    w->set_placement(0);
    w->set_layout_mode(layout_mode);
    w->set_edge_offset(0);
    w->set_item_spacing(0);
    if (!scrolls)
        w->set_scroll_modes(1, 1);
    w->set_min_size(0, 0);
    return w;
}

// The shared objects that accessors hand out for missing cells; what is
// written to them is never shown.
table_cell& dummy_cell()
{
    static table_cell* c = new table_cell();
    return *c;
}
table_cell_custom& dummy_custom_cell()
{
    static table_cell_custom* c = new table_cell_custom();
    return *c;
}
table_header& dummy_header()
{
    static table_header* h = new table_header(invalid_id);
    return *h;
}

template <class T>
T* child_as(const container* c, int index)
{
    if (!c || index < 0 || static_cast<std::size_t>(index) >= c->child_count())
        return nullptr;
    return dynamic_cast<T*>(c->child_at(index));
}

} // namespace

// ---- rows ----

table::table_row::table_row(int index) : widget("", invalid_id, true, false, true, {0, 0}), index_(index)
{
    set_edge_offset(0);
    set_item_spacing(0);
    set_layout_mode(1);
    set_scroll_modes(1, 1);
    draw_background_ = true;
    min_size_ = {0, 0};
    update_colors();
}

void table::table_row::update_colors()
{
    const double grey = index_ % 2 == 0 ? 0.1176 : 0.1764;
    const rgba drawn = selected_ ? rgba{0.2313, 0.3686, 0.5372, 1} : rgba{grey, grey, grey, 1};
    base_color_ = {drawn[0] * 10, drawn[1] * 10, drawn[2] * 10, 1};
    color_ = base_color_;
    pressed_color_ = base_color_;
    use_theme_colors_ = false;
}

void table::table_row::on_mouse_enter(const point& local)
{
    widget::on_mouse_enter(local);
    if (!row_mode_)
        return;
    for (int k = 0; k < 3; ++k)
        color_[static_cast<std::size_t>(k)] = base_color_[static_cast<std::size_t>(k)] + 2.0; // 0.2 drawn
    pressed_color_ = color_;
}

void table::table_row::on_mouse_leave()
{
    widget::on_mouse_leave();
    color_ = base_color_;
    pressed_color_ = base_color_;
}

// ---- construction and structure ----

table::table(const std::string& name, int id) : container(name, id, true, false, true, {0, 0})
{
    lock_update();
    set_edge_offset(0);
    set_item_spacing(0);
    set_scroll_modes(1, 1);
    row_header_group_ = make_part(0);
    row_headers_ = make_part(0);
    row_splitters_ = make_part(0);
    column_header_group_ = make_part(0);
    column_headers_ = make_part(0);
    column_splitters_ = make_part(0);
    body_ = make_part(0, true);
    for (widget* w : {row_headers_, column_headers_})
        w->set_draw_background(true);
    row_headers_->set_color({0, 0, 0, 1});
    column_headers_->set_color({0, 0, 0, 1});
    row_headers_->set_use_theme_colors(false);
    column_headers_->set_use_theme_colors(false);
    row_header_group_->add_item(row_headers_);
    row_header_group_->add_item(row_splitters_);
    column_header_group_->add_item(column_headers_);
    column_header_group_->add_item(column_splitters_);
    add_item(row_header_group_);
    add_item(column_header_group_);
    add_item(body_);
    unlock_update(true);
}

int table::row_count() const { return static_cast<int>(row_headers_->child_count()); }
int table::column_count() const { return static_cast<int>(column_headers_->child_count()); }

std::vector<table::table_row*> table::rows() const
{
    std::vector<table_row*> out;
    out.reserve(body_->child_count());
    for (item* child : body_->get_children())
        if (auto* r = dynamic_cast<table_row*>(child))
            out.push_back(r);
    return out;
}

line* table::row_splitter(int row) const { return child_as<line>(row_splitters_, row); }
line* table::column_splitter(int column) const { return child_as<line>(column_splitters_, column); }
table_header* table::column_header_at(int column) const { return child_as<table_header>(column_headers_, column); }
table_header* table::row_header_at(int row) const { return child_as<table_header>(row_headers_, row); }

table_cell_base* table::cell_at(int row, int column) const
{
    auto* r = child_as<table_row>(body_, row);
    return r ? child_as<table_cell_base>(r, column) : nullptr;
}

void table::suspend_parts()
{
    lock_update();
    for (widget* w : {row_header_group_, row_headers_, row_splitters_, column_header_group_, column_headers_,
                      column_splitters_, body_})
        w->lock_update();
}

void table::resume_parts(bool refresh)
{
    for (widget* w : {column_splitters_, column_headers_, column_header_group_, row_splitters_, row_headers_,
                      row_header_group_, body_})
        w->unlock_update(refresh);
    unlock_update(refresh);
}

table_header* table::make_header(int index, bool is_column)
{
    auto* h = new table_header(id_);
    h->set_placement(0);
    h->set_draw_background(true);
    wire_header(*h, index, is_column);
    h->update_colors();
    h->mark_changed();
    return h;
}

void table::wire_header(table_header& h, int index, bool is_column)
{
    h.sort_callback_ = [this, index, is_column](const mouse_event&) { on_header_sort_click(index, is_column); };
    if (is_column)
        h.set_callback([this, index](event e) { on_column_header_event(index, e); });
    else
        h.set_callback([this, index](event e) { on_row_header_event(index, e); });
}

line* table::make_splitter(int index, bool is_column)
{
    auto* l = new line(0, 0, 1.0f, is_column, invalid_id);
    l->set_placement(0);
    l->set_size(0, 0);
    l->set_colors({0.2, 0.2, 0.2, 1.0}, {0.2, 0.2, 0.2, 1.0});
    l->set_callback([this, index, is_column](event e) { on_splitter_event(index, is_column, e); });
    return l;
}

void table::resize(int rows, int columns)
{
    rows = std::max(0, rows);
    columns = std::max(0, columns);
    const int r0 = row_count();
    const int c0 = column_count();
    if (rows == r0 && columns == c0)
        return;
    suspend_parts();
    while (row_count() > rows) {
        row_headers_->remove_child_at(row_count() - 1, true);
        if (row_splitters_->child_count() > 0)
            row_splitters_->remove_child_at(static_cast<int>(row_splitters_->child_count()) - 1, true);
    }
    for (int k = r0; k < rows; ++k) {
        row_headers_->add_item(make_header(k, false));
        row_splitters_->add_item(make_splitter(k, false));
    }
    while (column_count() > columns) {
        column_headers_->remove_child_at(column_count() - 1, true);
        if (column_splitters_->child_count() > 0)
            column_splitters_->remove_child_at(static_cast<int>(column_splitters_->child_count()) - 1, true);
    }
    for (int k = c0; k < columns; ++k) {
        column_headers_->add_item(make_header(k, true));
        column_splitters_->add_item(make_splitter(k, true));
    }
    while (static_cast<int>(body_->child_count()) > rows)
        body_->remove_child_at(static_cast<int>(body_->child_count()) - 1, true);
    for (int k = static_cast<int>(body_->child_count()); k < rows; ++k)
        body_->add_item(new table_row(k));
    sync_cells();
    resume_parts(false);
    layout_dirty_ = true;
}

void table::sync_cells()
{
    const int columns = column_count();
    const bool with_ids = config_singleton::get_toggle(cell_ids_option);
    const int cell_ids = with_ids ? id_ : invalid_id;
    int i = 0;
    for (table_row* row : rows()) {
        row->lock_update();
        for (int j = static_cast<int>(row->child_count()); j < columns; ++j) {
            table_cell_base* c = cell_factory_ ? cell_factory_(i, j) : new table_cell(cell_ids);
            if (!c)
                c = new table_cell(cell_ids); // a factory that makes nothing still gets a cell
            row->add_item(c);
        }
        while (static_cast<int>(row->child_count()) > columns)
            row->remove_child_at(static_cast<int>(row->child_count()) - 1, true);
        row->unlock_update(false);
        ++i;
    }
    layout_dirty_ = true;
}

void table::insert_custom_row(int position, int height)
{
    suspend_parts();
    auto* row = new table_row(-1);
    row->base_color_ = {5, 5, 5, 1};
    row->set_colors(row->base_color_, row->base_color_);
    if (position >= 0 && position < static_cast<int>(body_->child_count()))
        body_->insert_item(position, row);
    else
        body_->add_item(row);
    const int header_index = row_count();
    row_headers_->add_item(make_header(header_index, false));
    row_splitters_->add_item(make_splitter(header_index, false));
    for (int j = 0; j < column_count(); ++j)
        row->add_item(new table_cell_custom());
    if (table_header* h = row_header_at(position))
        h->set_size(h->get_width(), height);
    resume_parts(false);
    layout_dirty_ = true;
}

// ---- accessors ----

table::cell_ref<table_cell> table::cell(int row, int column)
{
    if (row == -1 && column >= 0)
        if (table_header* h = column_header_at(column))
            return {h, this};
    if (column == -1 && row >= 0)
        if (table_header* h = row_header_at(row))
            return {h, this};
    if (auto* c = dynamic_cast<table_cell*>(cell_at(row, column)))
        return {c, this};
    return {&dummy_cell(), nullptr};
}

table::cell_ref<table_cell_custom> table::custom_cell(int row, int column)
{
    if (auto* c = dynamic_cast<table_cell_custom*>(cell_at(row, column)))
        return {c, this};
    return {&dummy_custom_cell(), nullptr};
}

table::cell_ref<table_header> table::header(int column)
{
    if (table_header* h = column_header_at(column))
        return {h, this};
    return {&dummy_header(), nullptr};
}

table::cell_ref<table_header> table::row_header(int row)
{
    if (table_header* h = row_header_at(row))
        return {h, this};
    return {&dummy_header(), nullptr};
}

table::cell_ref<table_selection> table::selection() { return {&selection_, this}; }

// ---- setters ----

void table::set_row_header_width(int width)
{
    row_header_width_ = std::max(0, width);
    layout_dirty_ = true;
}

void table::set_column_header_height(int height)
{
    column_header_height_ = std::max(0, height);
    layout_dirty_ = true;
}

void table::set_selection_mode(int mode)
{
    selection_.set_mode(mode);
    layout_dirty_ = true;
}

void table::set_cells_draggable(bool on)
{
    cells_draggable_ = on;
    layout_dirty_ = true;
}

void table::set_resizable(bool on)
{
    resizable_ = on;
    layout_dirty_ = true;
}

void table::set_sortable(bool on)
{
    sortable_ = on;
    layout_dirty_ = true;
}

void table::set_rows_reorderable(bool on)
{
    rows_reorderable_ = on;
    layout_dirty_ = true;
}

void table::set_row_visible(int row, bool visible)
{
    if (table_header* h = row_header_at(row)) {
        h->set_visible(visible);
        h->mark_changed();
    }
    if (line* s = row_splitter(row))
        s->set_visible(visible);
    if (row >= 0 && row < row_count())
        if (auto* r = child_as<table_row>(body_, row))
            r->set_visible(visible);
    layout_dirty_ = true;
}

void table::set_row_height(int row, int height)
{
    if (table_header* h = row_header_at(row)) {
        h->set_size(h->get_width(), std::max(0, height));
        h->mark_changed();
        layout_dirty_ = true;
    }
}

void table::set_column_width(int column, int width)
{
    if (table_header* h = column_header_at(column)) {
        h->set_width(std::max(0, width));
        layout_dirty_ = true;
    }
}

void table::hold_updates()
{
    suspend_parts();
    for (item* h : row_headers_->get_children())
        h->lock_update();
    for (item* h : column_headers_->get_children())
        h->lock_update();
    for (table_row* r : rows())
        r->lock_update();
}

void table::release_updates()
{
    for (table_row* r : rows())
        r->unlock_update(true);
    for (item* h : column_headers_->get_children())
        h->unlock_update(true);
    for (item* h : row_headers_->get_children())
        h->unlock_update(true);
    resume_parts(true);
}

// ---- layout ----

void table::update_layout()
{
    suspend_parts();
    const int mode = selection_.mode_;
    body_->set_position(row_header_width_, column_header_height_);
    for (widget* w : {row_headers_, row_splitters_, column_headers_, column_splitters_})
        w->set_position(0, 0);
    row_header_group_->set_position(0, column_header_height_);
    row_header_group_->set_visible(row_header_width_ != 0);
    column_header_group_->set_position(row_header_width_, 0);
    column_header_group_->set_visible(column_header_height_ != 0);

    const int rows_n = row_count();
    const int columns_n = column_count();
    if (row_header_group_->is_visible()) {
        int y = 0;
        for (int i = 0; i < rows_n; ++i) {
            table_header* h = row_header_at(i);
            line* s = row_splitter(i);
            if (!h)
                continue;
            if (h->changed_) {
                h->sortable_ = sortable_;
                h->update_sort_icon();
                h->arrange(row_header_width_, h->get_height());
                if (s) {
                    s->set_visible(h->is_visible());
                    s->set_manipulable(resizable_);
                    s->set_cursor(resizable_ ? north_south_cursor : arrow_cursor);
                }
            }
            h->set_position(0, y);
            const bool highlight = mode == 1 || mode == 2 || mode == 5 || mode == 6;
            if (h->highlight_enabled_ != highlight) {
                h->highlight_enabled_ = highlight;
                h->mark_changed();
            }
            if (h->is_visible())
                y += h->get_height();
            if (s) {
                s->set_size(row_header_width_ - 2, 5);
                s->set_position(1, y - 3);
            }
        }
    }
    if (column_header_group_->is_visible()) {
        int x = 0;
        for (int k = 0; k < columns_n; ++k) {
            table_header* h = column_header_at(k);
            line* s = column_splitter(k);
            if (!h)
                continue;
            if (h->changed_) {
                h->sortable_ = sortable_;
                h->update_sort_icon();
                h->arrange(h->get_width(), column_header_height_);
                if (s) {
                    s->set_visible(h->is_visible());
                    s->set_manipulable(resizable_);
                    s->set_cursor(resizable_ ? west_east_cursor : arrow_cursor);
                }
            }
            h->set_position(x, 0);
            const bool highlight = mode >= 3 && mode <= 6;
            if (h->highlight_enabled_ != highlight) {
                h->highlight_enabled_ = highlight;
                h->mark_changed();
            }
            if (h->is_visible())
                x += h->get_width();
            if (s) {
                s->set_size(5, column_header_height_ - 2);
                s->set_position(x - 3, 1);
            }
        }
    }

    const bool row_mode = mode == 1 || mode == 2;
    int j = 0;
    for (table_row* row : rows()) {
        row->lock_update();
        row->row_mode_ = row_mode;
        if (row_mode) {
            const bool selected = selection_.by_row_.count(j) != 0;
            if (selected != row->selected_) {
                row->selected_ = selected;
                row->update_colors();
            }
        } else if (row->selected_) {
            row->selected_ = false;
            row->update_colors();
        }
        table_header* rh = row_header_at(j);
        const int kind = row_mode ? 1 : (mode == 3 || mode == 4) ? 2 : 0;
        int k = 0;
        for (item* child : row->get_children()) {
            auto* c = dynamic_cast<table_cell_base*>(child);
            table_header* ch = column_header_at(k);
            if (!c || !ch || !rh || !c->is_visible()) {
                ++k;
                continue;
            }
            if (c->changed_ || ch->changed_ || rh->changed_) {
                c->arrange(ch->get_width(), rh->get_height());
                c->draggable_ = cells_draggable_;
                c->highlight_enabled_ = mode >= 3 && mode <= 6;
                c->changed_ = false;
            }
            bool selected = false;
            if (mode == 5 || mode == 6) {
                row->set_draw_background(false);
                c->set_draw_background(true);
                selected = selection_.contains_cell(j, k);
            } else if (mode == 3 || mode == 4) {
                row->set_draw_background(false);
                c->set_draw_background(true);
                selected = selection_.by_column_.count(k) != 0;
            }
            if (selected != c->selected_) {
                c->selected_ = selected;
                c->update_colors();
            }
            const int r_index = j;
            const int c_index = k;
            c->set_callback([this, r_index, c_index, kind](event e) { on_cell_mouse(r_index, c_index, kind, e); });
            if (auto* text_cell = dynamic_cast<table_cell*>(c); text_cell && text_cell->label_)
                text_cell->label_->set_callback([this](event e) { on_child_event(e); });
            ++k;
        }
        row->unlock_update(false);
        row->update_size();
        ++j;
    }
    for (item* h : row_headers_->get_children())
        static_cast<table_header*>(h)->changed_ = false;
    for (item* h : column_headers_->get_children())
        static_cast<table_header*>(h)->changed_ = false;
    layout_dirty_ = false;
    selection_.changed_ = false;
    resume_parts(true);
}

void table::compute_layout()
{
    if (body_) {
        if (auto_size_) {
            body_->set_min_size(min_size_.x, body_->get_min_size().y);
            body_->set_max_size(std::max(0, max_size_.x - row_header_width_),
                                std::max(0, max_size_.y - column_header_height_));
        } else {
            body_->set_max_size(std::max(0, size_.x - row_header_width_),
                                std::max(0, size_.y - column_header_height_));
            body_->set_min_size(std::max(0, size_.x - row_header_width_),
                                std::max(0, size_.y - column_header_height_));
        }
    }
    container::compute_layout();
}

void table::on_draw(const point& position, double alpha)
{
    const auto group = gl::push_debug_group("table::on_draw()", 0);
    if (layout_dirty_)
        update_layout();
    // Headers follow the scrolled cells without being laid out again.
    const point shift = body_->scroll_shift();
    column_headers_->set_offset({-shift.x, 0});
    column_splitters_->set_offset({-shift.x, 0});
    row_headers_->set_offset({0, -shift.y});
    row_splitters_->set_offset({0, -shift.y});
    container::on_draw(position, alpha);
}

} // namespace kesa::kglui
