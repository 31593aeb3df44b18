// Rows dragged out of a list, dropped back into it between rows or into a
// row as its children, drops of other items' drags onto a row, and the
// feedback drawn while a drag hovers over the list.
#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {
// When the pointer last moved over a list during an internal drag (one drag at a time).
std::int64_t drag_hover_since = 0;

constexpr const char* source = "kesa/gl/ui/kglui/list_impl";

bool internal_drag(const list& l, const drag_payload& drag)
{
    return l.allow_internal_drops_ && drag.source_list == &l;
}
} // namespace

bool list::make_drag(drag_payload& drag) const
{
    drag = {};
    drag.source_id = id_;
    drag.source_name = str_id_;
    const list_item* current = get_selected_item();
    drag.second_id = current ? current->custom_id_ : -1;
    if (current && !current->get_string_id().empty()) {
        drag.second_name = current->get_string_id();
    } else {
        for (std::size_t k = 0; k < multi_selection_.size(); ++k) {
            const list_item* row = item_at(multi_selection_[k]);
            if (!row)
                continue;
            if (k > 0)
                drag.second_name += "|";
            if (row->draggable_)
                drag.second_name += row->get_text();
        }
    }
    for (int i : multi_selection_)
        if (const list_item* row = item_at(i); row && row->draggable_) {
            drag.indices.push_back(i);
            drag.ids.push_back(row->custom_id_);
        }
    drag.source_list = const_cast<list*>(this);
    drag.picture = multi_selection_.size() < 2 ? 65 : 66;
    return !drag.indices.empty();
}

int list::row_index_at(const point& p)
{
    const bool across = layout_mode_ != 0;
    for (const list_item* row : rows_) {
        const item* holder = row->get_parent();
        if (!holder->is_visible())
            continue;
        const point at{holder->get_position().x + holder->get_offset().x,
                       holder->get_position().y + holder->get_offset().y};
        const point s = holder->get_size();
        const int v = across ? p.x : p.y;
        const int start = across ? at.x : at.y;
        const int length = across ? s.x : s.y;
        if (v >= start && v <= start + length)
            return row->row_index_;
    }
    return -1;
}

std::pair<int, bool> list::drop_insertion_point(const point& pointer) const
{
    std::vector<const list_item*> shown;
    for (const list_item* row : rows_)
        if (row->get_parent()->is_visible())
            shown.push_back(row);
    if (shown.empty())
        return {-1, false};
    const bool across = layout_mode_ != 0;
    const item* first = shown.front()->get_parent();
    const int p = across ? pointer.x - first->get_offset().x : pointer.y - first->get_offset().y;
    const auto start = [&](const list_item* r) {
        return across ? r->get_parent()->get_position().x : r->get_parent()->get_position().y;
    };
    const auto length = [&](const list_item* r) {
        return across ? r->get_parent()->get_size().x : r->get_parent()->get_size().y;
    };
    const auto middle = [&](const list_item* r) { return start(r) + length(r) / 2; };
    if (p <= middle(shown.front()))
        return {0, false};
    if (p >= middle(shown.back()))
        return {shown.back()->row_index_, true};
    const list_item* q = shown.front();
    for (std::size_t j = 1; j < shown.size(); ++j) {
        const list_item* r = shown[j];
        // Between a sub-tree's last row and a shallower one, the upper half
        // keeps the drop inside the sub-tree.
        if (r->level_ < q->level_ && p <= start(q) + length(q))
            return {q->row_index_, true};
        if (p <= middle(r))
            return {r->row_index_, false};
        q = r;
    }
    return {shown.back()->row_index_, true};
}

bool list::can_drop_as_child(int index) const
{
    const list_item* target = item_at(index);
    if (!target)
        return false;
    for (const list_item* s : get_selected_items())
        if (s == target || is_descendant(s, target))
            return false;
    return true;
}

bool list::can_move_to(int index) const
{
    const list_item* target = item_at(index);
    for (const list_item* s : get_selected_items())
        if (target && is_descendant(s, target))
            return false;
    return true;
}

point list::drop_line_position() const
{
    const auto [b, after] = drop_insertion_point(drop_position_);
    const list_item* row = item_at(b);
    if (!row)
        return {0, 0};
    const bool across = layout_mode_ != 0;
    const item* holder = row->get_parent();
    const item* first = rows_.front()->get_parent();
    point at{row->get_position().x + holder->get_position().x + first->get_offset().x,
             row->get_position().y + holder->get_position().y + first->get_offset().y};
    int& along = across ? at.x : at.y;
    if (after)
        along += (across ? row->get_width() : row->get_height()) - 2;
    else if (b > 0)
        along -= item_spacing_ / 2 + 2;
    return at;
}

void list::scroll_during_drag()
{
    container* c = find_scroll_container();
    if (!c || rows_.empty() || !kglui_interface::has_instance())
        return;
    slider* bar = c->get_vertical_scroll_bar();
    if (!bar)
        return;
    const int y = kglui_interface::instance().mouse_position().y;
    const int top = c->get_absolute_position().y;
    const int bottom = top + c->get_height();
    const int r = items_size_.y;
    const double step = 0.1 / static_cast<double>(rows_.size());
    double v = bar->value_;
    if (y - top < r)
        v -= step;
    else if (bottom - y < r)
        v += step;
    else
        return;
    c->set_scroll_value(std::clamp(v, bar->minimum_, bar->maximum_));
    c->apply_scroll_offsets();
}

void list::raise_move_event(int target, bool after, bool as_child)
{
    event e;
    fill_selection_fields(e);
    e.event_type = 14;
    e.a_data = target;
    const list_item* t = item_at(target);
    e.b_data = t ? t->custom_id_ : -1;
    e.c_data = after ? 1 : 0;
    e.d_data = as_child ? 1 : 0;
    fill_event(std::move(e));
}

void list::move_rows(int target, bool after, bool as_child)
{
    list_item* target_row = item_at(target);
    if (!target_row)
        return;
    const int new_level = target_row->level_ + (as_child ? 1 : 0);
    const std::vector<list_item*> selected = get_selected_items();
    list_item* current = get_selected_item();

    std::vector<item*> kept;
    std::vector<item*> moved;
    int k = -1;
    for (int i = 0; i < row_count();) {
        list_item* row = rows_[static_cast<std::size_t>(i)];
        if (row == target_row && k < 0)
            k = static_cast<int>(kept.size());
        if (row->state_ && std::find(selected.begin(), selected.end(), row) != selected.end()) {
            const int end = descendant_end(i);
            const int shift = new_level - row->level_;
            for (int d = i; d < end; ++d) {
                list_item* r = rows_[static_cast<std::size_t>(d)];
                r->level_ = std::max(0, r->level_ + shift);
                moved.push_back(r->get_parent());
            }
            i = end;
            continue;
        }
        kept.push_back(row->get_parent());
        if (row == target_row && after)
            k += as_child ? 1 : 1 + static_cast<int>(get_descendants(row).size());
        ++i;
    }
    if (!KESA_ASSERT(k >= 0 && k <= static_cast<int>(kept.size()), "insert_index <= (int)moved_items.size()"))
        k = static_cast<int>(kept.size());
    if (moved.empty())
        return;
    kept.insert(kept.begin() + k, moved.begin(), moved.end());
    children_ = std::move(kept);
    renumber();
    recompute_deepest_level();
    multi_selection_.clear();
    selected_ = anchor_ = -1;
    if (current)
        selected_ = current->row_index_;
    for (list_item* row : rows_)
        if (std::find(selected.begin(), selected.end(), row) != selected.end())
            multi_selection_.push_back(row->row_index_);
    update_size();
}

bool list::accepts_drop(const drag_payload& drag) const
{
    if (!internal_drag(*this, drag))
        return item::accepts_drop(drag);
    auto* self = const_cast<list*>(this);
    const point at = get_absolute_position();
    const point mouse = kglui_interface::instance().mouse_position();
    const point p{mouse.x - at.x, mouse.y - at.y};
    if (drop_as_child_ && ctrl_held())
        return can_drop_as_child(self->row_index_at(p));
    return can_move_to(drop_insertion_point(p).first);
}

void list::on_drag_over(const drag_payload& drag, const point& position)
{
    if (internal_drag(*this, drag)) {
        if (!(position == drop_position_) || !drop_hover_)
            drag_hover_since = ui_now_ms();
        drop_position_ = position;
        drop_hover_ = true;
        drag_over_ = true;
        const int under = row_index_at(position);
        if (under >= 0 && ui_now_ms() - drag_hover_since > 500)
            expand_row(under, false);
        return;
    }
    drag_over_ = false;
    item::on_drag_over(drag, position);
    const int under = row_index_at(drop_position_);
    for (list_item* row : rows_)
        row->set_drop_hover(row->row_index_ == under);
}

void list::on_drag_leave()
{
    drop_hover_ = false;
    drag_over_ = false;
    for (list_item* row : rows_)
        row->set_drop_hover(false);
}

void list::on_drop(const drag_payload& drag, const point& position)
{
    if (internal_drag(*this, drag)) {
        if (rows_.empty())
            return;
        if (drop_as_child_ && ctrl_held()) {
            const int t = row_index_at(position);
            if (can_drop_as_child(t)) {
                raise_move_event(t, true, true);
                move_rows(t, true, true);
                raise_selection_event(13);
            }
        } else {
            const auto [t, after] = drop_insertion_point(position);
            if (can_move_to(t) && item_at(t)) {
                raise_move_event(t, after, false);
                move_rows(t, after, false);
                raise_selection_event(13);
            }
        }
    } else if (item::accepts_drop(drag)) {
        drop_position_ = position;
        if (const list_item* row = item_at(row_index_at(position))) {
            event e;
            e.type = 0;
            e.id = id_;
            e.string_id = str_id_;
            e.event_type = 10;
            e.caller_id = drag.second_id;
            e.caller_string_id = drag.second_name;
            e.value_type = 2;
            e.i_value = drag.source_id;
            e.s_value = drag.source_name;
            e.a_data = position.x;
            e.b_data = position.y;
            e.c_data = row->row_index_;
            e.s_data = row->get_text();
            e.l_value = drag.indices;
            e.l_value_ids = drag.ids;
            fill_event(std::move(e));
        }
    }
    on_drag_leave();
}

} // namespace kesa::kglui
