// The list's rows, selection, tree and events: rows kept in display order
// inside row widgets (arrow, row, column strip), selection in one of three
// modes, expanding and collapsing, and the list's own events.
#include <algorithm>
#include <climits>
#include <cmath>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

/// The widget that carries one row of a list. Its element is the row's own,
/// so that a list read back gets its rows again (the reader makes rows only
/// from row elements found among a list's children).
class list_row_widget : public widget {
public:
    list_row_widget() : widget("", invalid_id, true, false, true, {0, 0}) {}
    list_item* row() const { return children_.size() > 1 ? dynamic_cast<list_item*>(children_[1]) : nullptr; }
    sub_list_button* arrow() const
    {
        return children_.empty() ? nullptr : dynamic_cast<sub_list_button*>(children_[0]);
    }
    std::ostream& write_xml(std::ostream& os) const override
    {
        if (list_item* r = row())
            return r->write_xml(os);
        return widget::write_xml(os);
    }
};

namespace {

list_row_widget* holder_of(const list_item* row)
{
    return row ? dynamic_cast<list_row_widget*>(row->get_parent()) : nullptr;
}

// A row expanded (20) or collapsed (19), named by its text and ids.
event tree_event(int list_id, const list_item& row, int event_type)
{
    event e(13, list_id);
    e.event_type = event_type;
    e.event_name = row.get_text();
    e.caller_id = row.custom_id_;
    e.caller_string_id = row.get_string_id();
    return e;
}

} // namespace

list::list(const std::string& name, int id) : list(name, id, true, false, true, {0, 0}) {}

list::list(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position)
    : container(name, id, visible, title_bar_visible, fixed, position)
{
}

list::~list() = default;

bool list::ctrl_held() const { return system::get_modifier_keys().control; }

// ---- rows ----

void list::renumber()
{
    rows_.clear();
    rows_.reserve(children_.size());
    for (item* child : children_) {
        auto* holder = dynamic_cast<list_row_widget*>(child);
        list_item* row = holder ? holder->row() : nullptr;
        if (!row)
            continue;
        row->row_index_ = static_cast<int>(rows_.size());
        if (sub_list_button* arrow = holder->arrow())
            arrow->row_index_ = row->row_index_;
        rows_.push_back(row);
    }
    KESA_ASSERT(rows_.size() == children_.size(), "list_items.size() == items_.size()");
}

void list::recompute_deepest_level()
{
    deepest_level_ = 0;
    for (const list_item* row : rows_)
        deepest_level_ = std::max(deepest_level_, row->level_);
}

void list::insert_list_item(list_item* row, int index, int level)
{
    if (!row || index < 0)
        return;
    const int n = row_count();
    index = std::min(index, n);
    deepest_level_ = std::max(deepest_level_, level);
    row->row_index_ = index;
    row->level_ = level;
    row->set_placement(0);
    row->editable_ = editable_;
    row->set_callback([this](event e) { on_row_event(e); });
    if (row_menu_)
        row->set_contextual_menu(row_menu_);
    if (auto_size_mode_) {
        if (row->get_width() < widest_row_) {
            row->set_size(widest_row_, row->get_height());
        } else if (row->get_width() > widest_row_) {
            widest_row_ = row->get_width();
            for (list_item* other : rows_)
                other->set_size(widest_row_, other->get_height());
        }
    } else {
        row->set_size(items_size_);
    }

    auto* holder = new list_row_widget();
    holder->set_text(row->get_text());
    holder->set_edge_offset(0);
    holder->set_item_spacing(0);
    holder->set_layout_direction(1);
    holder->set_child_alignment(1);
    holder->set_forward_mouse(true);
    holder->lock_update();
    auto* arrow = new sub_list_button("default button", invalid_id);
    arrow->set_visible(false);
    arrow->set_placement(0);
    arrow->row_index_ = index;
    arrow->set_callback([this](event e) { on_row_event(e); });
    holder->add_item(arrow);
    holder->add_item(row);
    if (!row->sub_items_.empty()) {
        auto* strip = new widget("", invalid_id, true, false, true, {0, 0});
        strip->set_edge_offset(0);
        strip->set_item_spacing(0);
        strip->set_layout_direction(1);
        strip->set_child_alignment(2);
        strip->set_placement(0);
        strip->set_position(column_offset_, 0);
        for (const std::string& text : row->sub_items_) {
            auto* column = new label(text, invalid_id);
            column->set_colors(row->get_color(), row->get_pressed_color());
            column->set_style(row->column_style_);
            column->set_size(column_width_, row->get_height());
            strip->add_item(column);
        }
        holder->add_item(strip);
    }
    holder->unlock_update(false);

    // Indices at or after the insertion point name the same rows one further on.
    for (int& i : multi_selection_)
        if (i >= index)
            ++i;
    if (selected_ >= index)
        ++selected_;
    if (anchor_ >= index)
        ++anchor_;
    const bool appended = index >= row_count() && children_.size() == rows_.size();
    insert_item(index, holder);
    if (appended && !children_.empty() && children_.back() == holder) {
        // A row put at the end takes the next number: long listings fill in
        // linear time instead of renumbering every row per row.
        row->row_index_ = arrow->row_index_ = static_cast<int>(rows_.size());
        rows_.push_back(row);
    } else {
        renumber();
    }
    update_size();
}

void list::append_list_items(const std::vector<list_item*>& rows)
{
    const bool held = update_locked_;
    lock_update();
    for (list_item* row : rows)
        append_list_item(row);
    if (!held)
        unlock_update(true);
}

void list::add_child_item(list_item* parent, list_item* row)
{
    const int p = index_of(parent);
    if (p < 0) {
        insert_list_item(row, row_count(), 0);
        return;
    }
    insert_list_item(row, descendant_end(p), parent->level_ + 1);
}

int list::descendant_end(int index) const
{
    const int level = rows_[static_cast<std::size_t>(index)]->level_;
    int end = index + 1;
    while (end < row_count() && rows_[static_cast<std::size_t>(end)]->level_ > level)
        ++end;
    return end;
}

void list::remove_row(list_item* row)
{
    int i = index_of(row);
    if (i < 0)
        return;
    const bool held = update_locked_;
    lock_update();
    if (row->level_ < deepest_level_)
        for (list_item* child : get_children(row))
            remove_row(child);
    i = index_of(row);
    deselect(i);
    item* holder = row->get_parent();
    KESA_ASSERT(holder != nullptr, "it->get_parent() != 0");
    container::remove_child(holder, true);
    for (int& s : multi_selection_)
        if (s > i)
            --s;
    for (int* v : {&selected_, &anchor_}) {
        if (*v == i)
            *v = -1;
        else if (*v > i)
            --*v;
    }
    renumber();
    recompute_deepest_level();
    if (!held)
        unlock_update(true);
}

void list::remove_row_at(int index) { remove_row(item_at(index)); }

void list::remove_rows(const std::vector<list_item*>& rows)
{
    if (rows.empty())
        return;
    const bool held = update_locked_;
    lock_update();
    for (list_item* row : rows)
        remove_row(row);
    if (!held)
        unlock_update(true);
}

void list::remove_rows_from(int index, int count)
{
    const bool held = update_locked_;
    lock_update();
    for (int removed = 0; (count < 0 || removed < count) && item_at(index); ++removed)
        remove_row(item_at(index));
    if (!held)
        unlock_update(true);
}

void list::remove_children(list_item* row) { remove_rows(get_children(row)); }

void list::remove_child(item* it, bool destroy)
{
    // Removing a row itself takes its row widget with it.
    if (auto* row = dynamic_cast<list_item*>(it); row && holder_of(row) && row->get_parent()->get_parent() == this)
        it = row->get_parent();
    const bool held = update_locked_;
    lock_update();
    container::remove_child(it, destroy);
    renumber();
    recompute_deepest_level();
    if (!held)
        unlock_update(true);
}

void list::clear_children(bool relayout)
{
    rows_.clear();
    container::clear_children(relayout);
}

void list::clear()
{
    multi_selection_.clear();
    selected_ = -1;
    anchor_ = -1;
    deepest_level_ = 0;
    clear_children(true);
    widest_row_ = get_size().x - 2 * edge_offset_;
    if (auto_size_mode_)
        items_size_.x = widest_row_;
}

list_item* list::item_at(int index) const
{
    return index >= 0 && index < row_count() ? rows_[static_cast<std::size_t>(index)] : nullptr;
}

list_item* list::find_row_by_id(int custom_id) const { return item_at(index_of_row_id(custom_id)); }

int list::index_of_row_id(int custom_id) const
{
    for (const list_item* row : rows_)
        if (row->custom_id_ == custom_id)
            return row->row_index_;
    return -1;
}

int list::index_of(const list_item* row) const
{
    if (!row)
        return -1;
    const int i = row->row_index_;
    return item_at(i) == row ? i : -1;
}

// ---- selection ----

std::vector<list_item*> list::get_selected_items() const
{
    std::vector<list_item*> out;
    for (int i : multi_selection_)
        if (list_item* row = item_at(i))
            out.push_back(row);
    return out;
}

list_item* list::edit_selected_row()
{
    list_item* row = get_selected_item();
    if (!row || !row->editable_)
        return row;
    set_selected_index(selected_);
    row->start_rename();
    return nullptr;
}

void list::set_selected_index(int index)
{
    if (selection_mode_ == 0)
        return;
    clear_selection();
    if (!item_at(index)) {
        selected_ = anchor_ = -1;
        return;
    }
    selected_ = anchor_ = index;
    add_to_selection(index);
}

void list::select_row(list_item* row)
{
    if (index_of(row) >= 0)
        set_selected_index(row->row_index_);
}

void list::select_row_by_id(int custom_id) { set_selected_index(index_of_row_id(custom_id)); }

void list::set_selected_indices(const std::vector<int>& indices, int current)
{
    if (selection_mode_ < 2)
        return;
    clear_selection();
    if (current != -1)
        selected_ = anchor_ = -1;
    for (int i : indices) {
        if (!item_at(i))
            continue;
        if (i == current)
            selected_ = anchor_ = current;
        add_to_selection(i);
    }
}

void list::set_selected_rows(const std::vector<int>& custom_ids, int current_id)
{
    std::vector<int> indices;
    for (int id : custom_ids)
        if (const int i = index_of_row_id(id); i >= 0)
            indices.push_back(i);
    set_selected_indices(indices, index_of_row_id(current_id));
}

void list::add_to_selection(int index)
{
    list_item* row = item_at(index);
    if (!row)
        return;
    if (!is_selected(index))
        multi_selection_.push_back(index);
    row->set_state(true);
}

void list::add_to_multi_selection(int index)
{
    if (selection_mode_ > 1)
        add_to_selection(index);
}

void list::deselect(int index)
{
    auto it = std::find(multi_selection_.begin(), multi_selection_.end(), index);
    if (it == multi_selection_.end())
        return;
    multi_selection_.erase(it);
    if (list_item* row = item_at(index))
        row->set_state(false);
}

void list::deselect_in_multi(int index)
{
    if (selection_mode_ > 1)
        deselect(index);
}

void list::clear_selection()
{
    multi_selection_.clear();
    for (list_item* row : rows_)
        row->set_state(false);
}

bool list::is_selected(int index) const
{
    return std::find(multi_selection_.begin(), multi_selection_.end(), index) != multi_selection_.end();
}

void list::select_subtree(list_item* row, bool include_row)
{
    const int i = index_of(row);
    if (selection_mode_ < 2 || i < 0)
        return;
    multi_selection_.clear();
    set_selected_index(include_row ? i : i + 1);
    for (list_item* d : get_descendants(row))
        if (d->get_parent()->is_visible())
            add_to_selection(d->row_index_);
}

void list::set_selection_mode(int mode)
{
    selection_mode_ = mode;
    if (mode == 0) {
        selected_ = anchor_ = -1;
        clear_selection();
    } else if (mode == 1) {
        clear_selection();
        add_to_selection(selected_);
    }
}

void list::set_editable(bool on)
{
    editable_ = on;
    for (list_item* row : rows_)
        row->editable_ = on;
}

void list::set_row_size(int width, int height)
{
    auto_size_mode_ = false;
    items_size_ = {width, height};
    widest_row_ = width;
    const bool held = update_locked_;
    lock_update();
    for (list_item* row : rows_)
        row->set_size(width, height);
    if (!held)
        unlock_update(true);
}

void list::set_row_data(std::shared_ptr<contextual_menu> menu)
{
    row_menu_ = std::move(menu);
    for (list_item* row : rows_)
        row->set_contextual_menu(row_menu_);
}

void list::set_drag_findable(bool on)
{
    drag_findable_ = on;
    for (item* child : children_)
        child->set_pointer_target(true);
}

void list::select_range(int from, int to)
{
    if (from > to)
        std::swap(from, to);
    clear_selection();
    for (int i = std::max(from, 0); i <= to; ++i)
        add_to_selection(i);
}

void list::toggle_in_selection(int index)
{
    selected_ = anchor_ = index;
    if (is_selected(index))
        deselect(index);
    else
        add_to_selection(index);
}

// ---- tree ----

std::vector<list_item*> list::get_descendants(const list_item* row) const
{
    const int i = index_of(row);
    if (i < 0)
        return {};
    const int end = descendant_end(i);
    return {rows_.begin() + i + 1, rows_.begin() + end};
}

std::vector<list_item*> list::get_children(const list_item* row) const
{
    std::vector<list_item*> out;
    for (list_item* d : get_descendants(row))
        if (d->level_ == row->level_ + 1)
            out.push_back(d);
    return out;
}

list_item* list::get_parent_row(const list_item* row) const
{
    for (int i = index_of(row) - 1; i >= 0; --i)
        if (rows_[static_cast<std::size_t>(i)]->level_ < row->level_)
            return rows_[static_cast<std::size_t>(i)];
    return nullptr;
}

bool list::is_descendant(const list_item* ancestor, const list_item* row) const
{
    const int a = index_of(ancestor);
    const int r = index_of(row);
    return a >= 0 && r > a && r < descendant_end(a);
}

bool list::has_children(const list_item* row) const
{
    const int i = index_of(row);
    if (i < 0)
        return false;
    const list_item* next = item_at(i + 1);
    return row->has_children_ || (next && next->level_ > row->level_);
}

void list::expand_row(int index, bool recursive)
{
    list_item* row = item_at(index);
    if (!row || !row->collapsed_)
        return;
    row->collapsed_ = false;
    if (recursive)
        for (list_item* d : get_descendants(row))
            d->collapsed_ = false;
    update_size();
    fill_event(tree_event(id_, *row, 20));
}

void list::collapse_row(int index, bool recursive)
{
    list_item* row = item_at(index);
    if (!row || row->collapsed_)
        return;
    row->collapsed_ = true;
    const std::vector<list_item*> hidden = get_descendants(row);
    if (recursive)
        for (list_item* d : hidden)
            d->collapsed_ = true;
    update_size();
    bool deselected = false;
    for (list_item* d : hidden) {
        if (!is_selected(d->row_index_))
            continue;
        deselect(d->row_index_);
        deselected = true;
        if (selected_ == d->row_index_)
            selected_ = -1;
    }
    if (deselected)
        raise_selection_event(13);
    fill_event(tree_event(id_, *row, 19));
}

void list::set_ancestors_expanded(int custom_id, bool expand)
{
    const list_item* row = find_row_by_id(custom_id);
    for (int steps = row ? row->level_ : 0; row && steps > 0; --steps) {
        row = get_parent_row(row);
        if (!row)
            break;
        if (expand)
            expand_row(row->row_index_, false);
        else
            collapse_row(row->row_index_, false);
    }
}

// ---- layout ----

void list::compute_layout()
{
    if (auto_size_mode_ && !rows_.empty()) {
        widest_row_ = 0;
        for (list_item* row : rows_) {
            row->set_auto_size(true);
            widest_row_ = std::max(widest_row_, row->get_width());
        }
        items_size_.x = widest_row_;
        for (list_item* row : rows_)
            row->set_size(widest_row_, row->get_height());
    }
    int threshold = INT_MAX;
    for (item* child : children_) {
        auto* holder = dynamic_cast<list_row_widget*>(child);
        list_item* row = holder ? holder->row() : nullptr;
        sub_list_button* arrow = holder ? holder->arrow() : nullptr;
        if (!row || !arrow)
            continue;
        const int h = row->get_height();
        const int d = row->level_;
        bool shown = row->is_visible();
        if (deepest_level_ == 0) {
            arrow->set_visible(false);
            row->set_position(0, 0);
        } else if (has_children(row)) {
            if (threshold >= d)
                threshold = INT_MAX;
            const bool inside_shown = threshold >= d;
            if (d < threshold && row->collapsed_)
                threshold = d;
            arrow->set_position(d * indent_, 0);
            arrow->set_size(h, h);
            arrow->collapsed_ = row->collapsed_;
            arrow->set_visible(true);
            row->set_position(d * indent_ + h, 0);
            shown = inside_shown;
        } else {
            if (threshold >= d)
                threshold = INT_MAX;
            arrow->set_visible(false);
            row->set_position(d * indent_ + h, 0);
            shown = shown && threshold >= d;
        }
        if (holder->is_visible() != shown)
            holder->set_visible_in_place(shown);
        holder->update_size();
    }
    container::compute_layout();
}

// ---- events ----

void list::fill_selection_fields(event& e) const
{
    e.type = 13;
    e.id = id_;
    e.string_id = str_id_;
    e.value_type = 2;
    e.i_value = selected_;
    if (const list_item* current = item_at(selected_)) {
        e.event_name = current->get_text();
        e.caller_id = current->custom_id_;
        e.caller_string_id = current->get_string_id();
        e.s_value = current->get_text();
    } else {
        e.caller_id = -1;
    }
    bool first = true;
    for (int i : multi_selection_) {
        const list_item* row = item_at(i);
        e.l_value.push_back(row ? i : -1);
        e.l_value_ids.push_back(row ? row->custom_id_ : -1);
        if (!row)
            continue;
        if (!first)
            e.s_data += "|";
        e.s_data += row->get_text();
        first = false;
    }
}

void list::raise_selection_event(int event_type)
{
    event e;
    fill_selection_fields(e);
    e.event_type = event_type;
    fill_event(std::move(e));
}

void list::on_row_event(const event& e)
{
    if (e.type == 14 && (e.event_type == 0 || e.event_type == 7 || e.event_type == 10)) {
        event copy = e;
        copy.type = 13;
        copy.id = id_;
        copy.string_id = str_id_;
        copy.value_type = 2;
        copy.i_value = e.id;
        fill_event(std::move(copy));
    } else if (e.type == 2 && e.event_type == 0 && item_at(e.id)) {
        const bool recursive = e.key_modifiers_state.ctrl;
        if (e.b_value)
            expand_row(e.id, recursive);
        else
            collapse_row(e.id, recursive);
    }
}

void list::apply_event(const event& e)
{
    if (e.id != id_)
        return;
    auto select = [&] {
        if (selection_mode_ == 1)
            set_selected_index(e.i_value);
        else if (selection_mode_ >= 2)
            set_selected_indices(e.l_value, e.i_value);
    };
    if (e.event_type == 13) {
        select();
    } else if (e.event_type == 14) {
        // Replayed and received moves carry their target in doubles: only
        // whole indices of present rows are taken.
        if (!std::isfinite(e.a_data) || e.a_data != std::floor(e.a_data) || !item_at(static_cast<int>(e.a_data)) ||
            !std::isfinite(e.c_data) || !std::isfinite(e.d_data)) {
            log_warning("kglui") << "list \"" << text_ << "\" : a move event names no row, ignored";
            return;
        }
        select();
        move_rows(static_cast<int>(e.a_data), e.c_data > 0.5, e.d_data > 0.5);
    } else if (e.event_type == 7) {
        set_selected_index(e.i_value);
        if (list_item* row = get_selected_item())
            row->set_text(e.s_value);
    }
}

// ---- keys and pointer ----

void list::step_selection(int direction, bool to_end)
{
    const int n = row_count();
    int from = selected_ >= 0 && selected_ < n ? selected_ : 0;
    int next = -1;
    if (to_end) {
        for (int i = direction < 0 ? 0 : n - 1; i >= 0 && i < n; i -= direction)
            if (rows_[static_cast<std::size_t>(i)]->get_parent()->is_visible()) {
                next = i;
                break;
            }
    } else {
        for (int i = from + direction; i >= 0 && i < n; i += direction)
            if (rows_[static_cast<std::size_t>(i)]->get_parent()->is_visible()) {
                next = i;
                break;
            }
    }
    if (next < 0 || next == selected_)
        return;
    set_selected_index(next);
    if (kglui_interface::has_instance())
        kglui_interface::instance().set_focus(item_at(next));
    raise_selection_event(13);
    container* scroller = find_scroll_container();
    if (!scroller)
        return;
    int visible_before = 0;
    for (int i = 0; i < next; ++i)
        if (rows_[static_cast<std::size_t>(i)]->get_parent()->is_visible())
            ++visible_before;
    const int h = rows_[static_cast<std::size_t>(next)]->get_height();
    const int s = item_spacing_;
    const int view = scroller->get_height();
    const int content = scroller->get_content_size().y;
    int offset = scroller->vertical_scroll_offset();
    if (h * (visible_before + 1) + s * visible_before > offset + view)
        offset += h + s;
    else if (visible_before * (h + s) < offset)
        offset -= h + s;
    else
        return;
    if (content > view)
        scroller->set_scroll_value(static_cast<double>(offset) / (content - view));
}

bool list::on_key(int key, const int& phase)
{
    const bool taken = container::on_key(key, phase);
    if (phase != 1 && phase != 2)
        return taken;
    const auto mods = system::get_modifier_keys();
    const bool plain = !mods.control && !mods.alt && !mods.shift;
    if (arrow_keys_ && !rows_.empty() && plain) {
        switch (key) {
        case 38: step_selection(-1, false); return true;
        case 40: step_selection(1, false); return true;
        case 36: step_selection(-1, true); return true;
        case 35: step_selection(1, true); return true;
        default: break;
        }
    }
    if (key == 65 && mods.control && !mods.shift && !mods.alt && selection_mode_ == 2) {
        for (list_item* row : rows_)
            if (row->get_parent()->is_visible())
                add_to_selection(row->row_index_);
        raise_selection_event(13);
        return true;
    }
    return taken;
}

namespace {
// One pointer gesture runs at a time across all lists.
struct list_gesture {
    bool pressed_on_row = false;
    bool drag_started = false;
    bool selection_deferred = false;
};
list_gesture gesture;
} // namespace

void list::press_row(int index, const mouse_event& e)
{
    list_item* row = item_at(index);
    gesture.pressed_on_row = true;
    if (selection_mode_ == 1) {
        set_selected_index(index);
        raise_selection_event(13);
        return;
    }
    if (selection_mode_ != 2)
        return;
    const bool selected = is_selected(index);
    if (e.button == 2 && selected) {
        selected_ = index;
        return;
    }
    if (selected && items_draggable_ && row->draggable_ && !(e.button == 1 && !e.ctrl)) {
        selected_ = index;
        gesture.selection_deferred = true;
        return;
    }
    if (e.ctrl && !e.shift)
        toggle_in_selection(index);
    else if (!e.ctrl && !e.shift && e.button == 1)
        select_subtree(row, true);
    else if (!e.ctrl && !e.shift)
        set_selected_index(index);
    else if (e.ctrl && e.shift && e.button == 1 && has_children(row))
        select_subtree(row, false);
    else {
        select_range(anchor_ < 0 ? index : anchor_, index);
        selected_ = index;
    }
    raise_selection_event(13);
}

bool list::on_mouse_event(const mouse_event& e)
{
    if (container::on_mouse_event(e))
        return true;
    list_item* row = nullptr;
    if (kglui_interface::has_instance())
        if (auto* focused = dynamic_cast<list_item*>(kglui_interface::instance().focused_item()))
            if (index_of(focused) >= 0)
                row = focused;
    if (!row)
        return false;
    const int index = row->row_index_;
    switch (e.state) {
    case 4:
        gesture = {};
        raise_selection_event(5);
        return true;
    case 0:
        gesture = {};
        if (!row->side_icon_armed_)
            press_row(index, e);
        return true;
    case 1:
        if (selection_mode_ == 2 && gesture.selection_deferred && !gesture.drag_started) {
            if (e.ctrl && !e.shift)
                toggle_in_selection(index);
            else if (e.shift)
                select_range(anchor_ < 0 ? index : anchor_, index), selected_ = index;
            else
                set_selected_index(index);
            raise_selection_event(13);
        }
        gesture = {};
        return true;
    case 3:
        if (items_draggable_ && gesture.pressed_on_row && !gesture.drag_started &&
            (std::abs(e.position.x - e.press_position.x) > 2 || std::abs(e.position.y - e.press_position.y) > 2)) {
            drag_payload drag;
            if (make_drag(drag) && kglui_interface::instance().start_drag(drag))
                gesture.drag_started = true;
        }
        return true;
    default: return false;
    }
}

} // namespace kesa::kglui
