// What a table does with the user's input: the selection record, the click
// rules over cells and headers, Up, Down and Ctrl+A, sort clicks, splitter
// drags and fitting, dragging the selection out, reordering rows by
// dragging them inside the table, and the events that report all of it.
#include <GL/glew.h>

#include <algorithm>

#include "kesa/font/font_manager.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {
// The table whose selection is being dragged (one drag at a time): a row
// reorder is only taken from the table it started in.
item_ref& drag_source()
{
    static item_ref ref;
    return ref;
}
} // namespace

// ---- the selection record ----

void table_selection::set_mode(int mode)
{
    mode_ = mode;
    changed_ = true;
}

void table_selection::empty_maps()
{
    by_row_.clear();
    by_column_.clear();
}

void table_selection::insert(int row, int column)
{
    by_row_[row].insert(column);
    by_column_[column].insert(row);
}

void table_selection::clear()
{
    empty_maps();
    current_ = {0, 0};
    changed_ = true;
}

void table_selection::add(int row, int column)
{
    if (mode_ == 1 || mode_ == 3 || mode_ == 5)
        clear();
    insert(row, column);
    current_ = {row, column};
    changed_ = true;
}

void table_selection::add_list(const std::vector<cell_position>& pairs)
{
    for (const auto& [r, c] : pairs)
        add(r, c);
}

void table_selection::set_list(const std::vector<cell_position>& pairs)
{
    empty_maps();
    changed_ = true;
    add_list(pairs);
}

void table_selection::select_only(int row, int column)
{
    empty_maps();
    insert(row, column);
    current_ = {row, column};
    changed_ = true;
}

void table_selection::remove(int row, int column)
{
    auto erase_from = [](std::map<int, std::set<int>>& map, int key, int value) {
        auto it = map.find(key);
        if (it == map.end())
            return;
        it->second.erase(value);
        if (it->second.empty())
            map.erase(it);
    };
    auto erase_everywhere = [](std::map<int, std::set<int>>& map, int value) {
        for (auto it = map.begin(); it != map.end();) {
            it->second.erase(value);
            it = it->second.empty() ? map.erase(it) : std::next(it);
        }
    };
    if (mode_ == 1 || mode_ == 2) {
        by_row_.erase(row);
        erase_everywhere(by_column_, row);
    } else if (mode_ == 3 || mode_ == 4) {
        by_column_.erase(column);
        erase_everywhere(by_row_, column);
    } else {
        erase_from(by_row_, row, column);
        erase_from(by_column_, column, row);
    }
    current_ = {row, column};
    changed_ = true;
}

namespace {
std::vector<int> keys_of(const std::map<int, std::set<int>>& map)
{
    std::vector<int> out;
    out.reserve(map.size());
    for (const auto& entry : map)
        out.push_back(entry.first);
    return out;
}
} // namespace

std::vector<int> table_selection::rows() const { return keys_of(by_row_); }
std::vector<int> table_selection::columns() const { return keys_of(by_column_); }

std::vector<cell_position> table_selection::cells() const
{
    std::vector<cell_position> out;
    for (const auto& [r, set] : by_row_)
        for (int c : set)
            out.emplace_back(r, c);
    return out;
}

bool table_selection::contains_cell(int row, int column) const
{
    auto it = by_row_.find(row);
    return it != by_row_.end() && it->second.count(column) != 0;
}

bool table_selection::is_selected(int row, int column) const
{
    switch (mode_) {
    case 1:
    case 2: return by_row_.count(row) != 0;
    case 3:
    case 4: return by_column_.count(column) != 0;
    case 5:
    case 6: return contains_cell(row, column);
    default: return false;
    }
}

// ---- click rules ----

void table::build_click_rules()
{
    using a = click_action;
    const a only = &table::select_only;
    const a add = &table::select_add;
    const a remove = &table::select_remove;
    struct rule {
        int et, mods;
        bool was_selected, empty;
        int button;
        a action;
    };
    const a range_replace = &table::select_range_replacing;
    const a range_extend = &table::select_range_extending;
    const rule rules[] = {
        {1, 0, false, true, 0, only},         {1, 1, false, true, 0, only},
        {1, 2, false, true, 0, range_replace}, {1, 3, false, true, 0, range_replace},
        {1, 0, false, false, 0, only},        {1, 1, false, false, 0, add},
        {1, 2, false, false, 0, range_replace}, {1, 3, false, false, 0, range_extend},
        {1, 2, true, false, 0, range_replace}, {1, 3, true, false, 0, range_extend},
        {2, 0, true, false, 0, only},         {2, 1, true, false, 0, remove},
        {1, 0, false, true, 2, only},         {1, 0, false, false, 2, only},
    };
    for (const rule& r : rules)
        click_rules_[{r.et, r.mods, r.was_selected, r.empty, r.button}] = r.action;
}

std::vector<cell_position> table::targets(int row, int column, int kind) const
{
    std::vector<cell_position> out;
    if (kind == 1) {
        for (int c = 0; c < column_count(); ++c)
            out.emplace_back(row, c);
    } else if (kind == 2) {
        for (int r = 0; r < row_count(); ++r)
            out.emplace_back(r, column);
    } else {
        out.emplace_back(row, column);
    }
    return out;
}

void table::on_cell_mouse(int row, int column, int kind, const event& e)
{
    if (click_rules_.empty())
        build_click_rules();
    const auto& k = e.key_modifiers_state;
    const int mods = k.ctrl && k.shift ? 3 : k.shift ? 2 : k.ctrl ? 1 : 0;
    if (e.event_type == 1) {
        press_selection_empty_ = selection_.by_row_.empty();
        const int mode = selection_.mode_;
        if ((mode == 5 || mode == 6) && (kind == 1 || kind == 2)) {
            bool all = true;
            for (const auto& [r, c] : targets(row, column, kind))
                all = all && selection_.contains_cell(r, c);
            press_on_selected_ = all;
        } else {
            press_on_selected_ = selection_.is_selected(row, column);
        }
    }
    const auto rule = click_rules_.find({e.event_type, mods, press_on_selected_, press_selection_empty_, e.i_value});
    if (rule != click_rules_.end())
        (this->*(rule->second))(row, column, kind);
    if (e.event_type == 5 && mods == 0)
        raise_selection_event(5);
    else if (e.event_type == 34)
        start_drag();
}

void table::on_column_header_event(int column, const event& e)
{
    const int mode = selection_.mode_;
    if (mode >= 3 && mode <= 6)
        on_cell_mouse(-1, column, 2, e);
}

void table::on_row_header_event(int row, const event& e)
{
    const int mode = selection_.mode_;
    if (mode == 1 || mode == 2 || mode == 5 || mode == 6)
        on_cell_mouse(row, -1, 1, e);
}

void table::select_only(int row, int column, int kind)
{
    selection_.set_list(targets(row, column, kind));
    layout_dirty_ = true;
    raise_selection_event(13);
}

void table::select_add(int row, int column, int kind)
{
    selection_.add_list(targets(row, column, kind));
    layout_dirty_ = true;
    raise_selection_event(13);
}

void table::select_remove(int row, int column, int kind)
{
    for (const auto& [r, c] : targets(row, column, kind))
        selection_.remove(r, c);
    layout_dirty_ = true;
    raise_selection_event(13);
}

void table::select_range(int row, int column, int, bool extend)
{
    const cell_position c = selection_.current_;
    std::vector<cell_position> pairs;
    for (int r = std::min(c.first, row); r <= std::max(c.first, row); ++r)
        for (int k = std::min(c.second, column); k <= std::max(c.second, column); ++k)
            pairs.emplace_back(r, k);
    pairs.emplace_back(row, column); // the clicked pair ends current
    if (extend)
        selection_.add_list(pairs);
    else
        selection_.set_list(pairs);
    layout_dirty_ = true;
    raise_selection_event(13);
}

void table::select_range_replacing(int row, int column, int kind) { select_range(row, column, kind, false); }
void table::select_range_extending(int row, int column, int kind) { select_range(row, column, kind, true); }

// ---- events ----

event table::make_selection_event(int event_type) const
{
    event e;
    e.type = get_type();
    e.id = id_;
    e.string_id = str_id_;
    e.event_type = event_type;
    const auto [r, c] = selection_.current_;
    const auto* current_text = dynamic_cast<const table_cell*>(cell_at(r, c));
    if (current_text)
        e.event_name = current_text->label_->get_text();
    e.a_data = r;
    e.b_data = c;
    const int mode = selection_.mode_;
    if (mode == 1 || mode == 2 || mode == 3 || mode == 4) {
        const bool by_rows = mode <= 2;
        for (int index : by_rows ? selection_.rows() : selection_.columns()) {
            e.l_value.push_back(index);
            const table_header* h = by_rows ? row_header_at(index) : column_header_at(index);
            e.l_value_ids.push_back(h ? h->cell_id_ : invalid_id);
            e.s_data += (h ? h->get_string_id() : std::string()) + "|";
        }
        const table_header* h = by_rows ? row_header_at(r) : column_header_at(c);
        e.caller_id = h ? h->cell_id_ : invalid_id;
        e.caller_string_id = h ? h->get_string_id() : std::string();
        e.value_type = 2;
        e.i_value = by_rows ? r : c;
        e.s_value = h ? (by_rows ? h->get_string_id() : h->label_->get_text()) : std::string();
    } else if (mode == 5 || mode == 6) {
        for (const auto& [row, column] : selection_.cells()) {
            e.l_value.push_back(row);
            e.l_value.push_back(column);
            const table_cell_base* cell = cell_at(row, column);
            e.l_value_ids.push_back(cell ? cell->cell_id_ : invalid_id);
            if (const auto* t = dynamic_cast<const table_cell*>(cell))
                e.s_data += t->label_->get_text() + "|";
        }
        const table_cell_base* cell = cell_at(r, c);
        e.caller_id = cell ? cell->cell_id_ : invalid_id;
        e.caller_string_id = cell ? cell->get_string_id() : std::string();
        e.value_type = 2;
        e.i_value = -1;
        if (current_text)
            e.s_value = current_text->label_->get_text();
    }
    if (!e.s_data.empty())
        e.s_data.pop_back();
    return e;
}

void table::raise_selection_event(int event_type) { fill_event(make_selection_event(event_type)); }

void table::on_child_event(const event& e)
{
    if (e.event_type != 7)
        return;
    event out;
    out.type = e.type;
    out.event_type = e.event_type;
    out.id = id_;
    out.string_id = e.string_id.empty() ? str_id_ : e.string_id;
    out.a_data = selection_.current_.first;
    out.b_data = selection_.current_.second;
    out.s_value = e.s_value;
    out.s_data = e.s_data;
    fill_event(std::move(out));
}

// ---- keys and scrolling ----

bool table::on_key(int key, const int& phase)
{
    const bool taken = container::on_key(key, phase);
    if (phase != 1)
        return taken;
    const auto mods = system::get_modifier_keys();
    const int mode = selection_.mode_;
    if ((key == 38 || key == 40) && mode == 2) {
        auto [r, c] = selection_.current_;
        if (key == 38 && r > 0)
            --r;
        else if (key == 40 && r + 1 < row_count())
            ++r;
        if (mods.shift)
            selection_.add(r, c);
        else
            selection_.select_only(r, c);
        layout_dirty_ = true;
        raise_selection_event(13);
        scroll_to_row(r);
        return true;
    }
    if (key == 65 && mods.control && !mods.shift && !mods.alt) {
        std::vector<cell_position> all;
        if (mode == 2)
            for (int r = 0; r < row_count(); ++r)
                all.emplace_back(r, 0);
        else if (mode == 4)
            for (int c = 0; c < column_count(); ++c)
                all.emplace_back(0, c);
        else if (mode == 6)
            for (int r = 0; r < row_count(); ++r)
                for (int c = 0; c < column_count(); ++c)
                    all.emplace_back(r, c);
        if (!all.empty()) {
            selection_.set_list(all);
            layout_dirty_ = true;
            raise_selection_event(13);
            return true;
        }
    }
    return taken;
}

void table::scroll_to_row(int row)
{
    const slider* bar = body_->get_vertical_scroll_bar();
    const table_header* h = row_header_at(row);
    if (!bar || !body_->vertical_bar_shown() || !h)
        return;
    const int range = body_->get_content_size().y - body_->get_height();
    if (range <= 0)
        return;
    const double height = h->get_height();
    const double s = item_spacing_;
    const double o = range * bar->value();
    const double v = body_->get_height();
    double next = o;
    if (o + v < height * (row + 1) + row * s)
        next = o + height + s;
    else if (row * (height + s) < o)
        next = o - height - s;
    else
        return;
    body_->set_scroll_value(next / range);
}

// ---- sorting, splitters, fitting ----

void table::clear_sort_indicators()
{
    for (item* h : column_headers_->get_children())
        static_cast<table_header*>(h)->set_sort_direction(0);
    for (item* h : row_headers_->get_children())
        static_cast<table_header*>(h)->set_sort_direction(0);
    layout_dirty_ = true;
}

event table::header_event(int event_type, int index, const table_header& h) const
{
    event e;
    e.type = get_type();
    e.id = id_;
    e.string_id = str_id_;
    e.event_type = event_type;
    e.value_type = 2;
    e.i_value = index;
    e.s_value = h.label_->get_text();
    return e;
}

void table::on_header_sort_click(int index, bool is_column)
{
    table_header* h = is_column ? column_header_at(index) : row_header_at(index);
    if (!h)
        return;
    const int before = h->sort_state_;
    clear_sort_indicators();
    h->set_sort_direction(before == 1 ? 2 : 1);
    event e = header_event(38, index, *h);
    e.b_value = h->sort_state_ == 1;
    fill_event(std::move(e));
}

void table::on_splitter_event(int index, bool is_column, const event& e)
{
    table_header* h = is_column ? column_header_at(index) : row_header_at(index);
    if (!h)
        return;
    if (e.event_type == 8) {
        int size = 0;
        // Sized directly: a splitter may take a column below its text width, down to 0.
        if (is_column) {
            size = std::max(0, static_cast<int>(h->get_width() + e.a_data));
            h->set_size(size, h->get_height());
        } else {
            size = std::max(0, static_cast<int>(h->get_height() + e.b_data));
            h->set_size(h->get_width(), size);
        }
        h->mark_changed();
        event out = header_event(9, index, *h);
        out.d_value = size;
        out.b_value = is_column;
        fill_event(std::move(out));
        layout_dirty_ = true;
    } else if (e.event_type == 5) {
        fit_to_content(index, is_column);
    }
}

void table::fit_to_content(int index, bool is_column)
{
    table_header* h = is_column ? column_header_at(index) : row_header_at(index);
    if (!h) {
        update_layout();
        return;
    }
    auto& fonts = font_manager::instance();
    int best = 0;
    auto consider = [&](const table_cell_base* base) {
        const auto* c = dynamic_cast<const table_cell*>(base);
        if (!c || !c->label_ || !c->item_container_)
            return;
        const font_description& font = c->label_->get_font();
        const int need = is_column ? c->item_container_->get_position().x + 2 * 4 +
                                         fonts.text_width(c->label_->get_text(), font)
                                   : c->item_container_->get_position().y + 2 * 2 + fonts.get_line_height(font);
        const int have = is_column ? c->get_width() : c->get_height();
        if (have < need)
            best = std::max(best, need);
    };
    if (is_column) {
        for (int r = 0; r < row_count(); ++r)
            consider(cell_at(r, index));
    } else {
        for (int k = 0; k < column_count(); ++k)
            consider(cell_at(index, k));
    }
    if (best > 0) {
        if (is_column)
            h->set_size(best, h->get_height());
        else
            h->set_size(h->get_width(), best);
        h->mark_changed();
    }
    update_layout();
}

// ---- dragging the selection out ----

void table::start_drag()
{
    auto& ui = kglui_interface::instance();
    if (ui.drag_active())
        return;
    drag_payload d;
    d.source_id = id_;
    d.source_name = str_id_;
    d.picture = selection_.cells().size() < 2 ? 65 : 66;
    const int mode = selection_.mode_;
    const auto [r, c] = selection_.current_;
    d.second_id = invalid_id;
    if (mode >= 1 && mode <= 4) {
        const bool by_rows = mode <= 2;
        for (int index : by_rows ? selection_.rows() : selection_.columns()) {
            const table_header* h = by_rows ? row_header_at(index) : column_header_at(index);
            d.indices.push_back(index);
            d.ids.push_back(h ? h->cell_id_ : invalid_id);
            d.second_name += (h ? h->get_string_id() : std::string()) + "|";
        }
        const table_header* h = by_rows ? row_header_at(r) : column_header_at(c);
        d.second_id = h ? h->cell_id_ : invalid_id;
    } else if (mode == 5 || mode == 6) {
        for (const auto& [row, column] : selection_.cells()) {
            const table_cell_base* cell = cell_at(row, column);
            d.indices.push_back(row);
            d.indices.push_back(column);
            d.ids.push_back(cell ? cell->cell_id_ : invalid_id);
            d.second_name += (cell ? cell->get_string_id() : std::string()) + "|";
        }
        const table_cell_base* cell = cell_at(r, c);
        d.second_id = cell ? cell->cell_id_ : invalid_id;
    }
    if (!d.second_name.empty())
        d.second_name.pop_back();
    if (ui.start_drag(d))
        drag_source() = ref();
}

// ---- reordering rows ----

bool table::is_reorder_drag(const drag_payload& drag) const
{
    const int mode = selection_.mode_;
    return rows_reorderable_ && (mode == 1 || mode == 2) && drag.source_list == nullptr &&
           drag_source().get() == this && drag.source_id == id_;
}

namespace {
/// The first visible row whose middle lies at or below `y` (body
/// coordinates, scroll shift included); the row count when none does.
int drop_row_at(const std::vector<table::table_row*>& rows, int y)
{
    int index = 0;
    for (const table::table_row* r : rows) {
        if (r->is_visible() && r->get_position().y + r->get_offset().y + r->get_height() / 2 >= y)
            return index;
        ++index;
    }
    return static_cast<int>(rows.size());
}
} // namespace

bool table::accepts_drop(const drag_payload& drag) const
{
    if (!is_reorder_drag(drag))
        return item::accepts_drop(drag);
    const point at = get_absolute_position();
    const point mouse = kglui_interface::instance().mouse_position();
    drop_row_ = drop_row_at(rows(), mouse.y - at.y - column_header_height_);
    return drop_row_ >= 0 && drop_row_ <= row_count();
}

void table::on_drag_over(const drag_payload& drag, const point& position)
{
    if (!is_reorder_drag(drag)) {
        item::on_drag_over(drag, position);
        return;
    }
    drop_row_ = drop_row_at(rows(), position.y - column_header_height_);
    drop_indicator_ = true;
    drop_hover_ = true;
}

void table::on_drag_leave()
{
    item::on_drag_leave();
    drop_indicator_ = false;
    drop_row_ = -1;
}

void table::on_drop(const drag_payload& drag, const point& position)
{
    if (!is_reorder_drag(drag)) {
        item::on_drop(drag, position);
        return;
    }
    drop_row_ = drop_row_at(rows(), position.y - column_header_height_);
    if (drop_row_ >= 0 && drop_row_ <= row_count())
        move_selected_rows(drop_row_);
    on_drag_leave();
}

void table::move_selected_rows(int target)
{
    const int count = row_count();
    if (count == 0)
        return;
    std::vector<table_row*> moved;
    for (int r : selection_.rows())
        if (auto* w = dynamic_cast<table_row*>(r >= 0 && r < static_cast<int>(body_->child_count())
                                                   ? body_->child_at(r)
                                                   : nullptr))
            moved.push_back(w);
    auto position_of = [](const container* c, const item* it) {
        const auto children = c->get_children();
        return static_cast<int>(std::find(children.begin(), children.end(), it) - children.begin());
    };
    suspend_parts();
    int b = target;
    for (table_row* w : moved) {
        const int p = position_of(body_, w);
        if (w->index_ < target)
            --b;
        const int dest = std::clamp(b, 0, count - 1);
        body_->remove_child(w, false);
        body_->insert_item(dest, w);
        if (p < static_cast<int>(row_headers_->child_count())) {
            item* h = row_headers_->child_at(p);
            row_headers_->remove_child(h, false);
            row_headers_->insert_item(std::min(dest, static_cast<int>(row_headers_->child_count())), h);
        }
        ++b;
    }
    selection_.clear();
    int i = 0;
    for (table_row* r : rows()) {
        if (r->index_ != i) {
            r->index_ = i;
            r->update_colors();
        }
        ++i;
    }
    for (table_row* w : moved)
        selection_.add(position_of(body_, w), 0);
    // A drop after the last row leaves the last row current, not one past it.
    selection_.current_ = {std::min(target, count - 1), 0};
    // Headers moved with their rows answer for the position they now hold.
    int position = 0;
    for (item* h : row_headers_->get_children()) {
        auto* header = static_cast<table_header*>(h);
        wire_header(*header, position++, false);
        header->mark_changed();
    }
    resume_parts(false);
    event moved_event = make_selection_event(14);
    moved_event.a_data = drop_row_;
    fill_event(std::move(moved_event));
    raise_selection_event(13);
    layout_dirty_ = true;
}

void table::autoscroll_drag()
{
    const slider* bar = body_->get_vertical_scroll_bar();
    const int count = row_count();
    if (!bar || !body_->vertical_bar_shown() || count == 0)
        return;
    const point at = body_->get_absolute_position();
    const int y = kglui_interface::instance().mouse_position().y;
    const int m = column_header_height_;
    const double step = 0.1 / count;
    double v = bar->value();
    if (y <= at.y + m)
        v -= step;
    else if (y >= at.y + body_->get_height() - m)
        v += step;
    v = std::clamp(v, 0.0, 1.0);
    if (v != bar->value())
        body_->set_scroll_value(v);
}

void table::draw_children(const point& p, double alpha)
{
    container::draw_children(p, alpha);
    if (!drop_indicator_)
        return;
    const int count = row_count();
    if (drop_row_ < 0 || drop_row_ > count || count == 0)
        return;
    autoscroll_drag();
    const auto list = rows();
    if (list.empty())
        return;
    const table_row* row = list[static_cast<std::size_t>(std::min(drop_row_, static_cast<int>(list.size()) - 1))];
    const int base = p.y + body_->get_position().y + row->get_position().y + row->get_offset().y;
    const int y = drop_row_ == count ? base + row->get_height() - 2 : base + 1;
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
