// The combo box's entries and current index, its drop-down pop-up with the
// search field, the filtering of the entries, keys, pointer and wheel, and
// the change event with its optional confirmation box.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "kesa/gl/ui/kglui/combo_drop_down.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

constexpr unsigned search_mode_bit = 1;
constexpr unsigned free_text_bit = 2;
constexpr unsigned keep_search_bit = 4;

} // namespace

combo::combo(const combo& other)
    : item(other), entries_(other.entries_), current_index_(other.current_index_),
      previous_index_(other.previous_index_), editable_(other.editable_), highlighted_(other.highlighted_),
      drop_down_width_(other.drop_down_width_), box_style_(other.box_style_),
      filtered_entries_(other.filtered_entries_), opening_index_(other.opening_index_), undoable_(other.undoable_),
      search_text_(other.search_text_), opens_upward_(other.opens_upward_), search_flags_(other.search_flags_)
{
}

combo::~combo()
{
    close_drop_down();
}

void combo::add_entry(const std::string& text, int value)
{
    add_entry(entry{text, value});
}

void combo::add_entry(const entry& e)
{
    entries_.emplace_back(e.text, e.value);
    if (current_index_ < 0)
        set_current_index(0);
}

void combo::remove_entry(int index)
{
    if (index < 0 || index >= count())
        return;
    entries_.erase(entries_.begin() + index);
    if (index == current_index_)
        set_current_index(-1);
    else if (index < current_index_)
        set_current_index(current_index_ - 1);
}

void combo::clear()
{
    entries_.clear();
    current_index_ = -1;
}

std::optional<combo::entry> combo::entry_at(int index) const
{
    if (index < 0 || index >= count())
        return std::nullopt;
    const auto& e = entries_[static_cast<std::size_t>(index)];
    return entry{e.first, e.second};
}

std::optional<combo::entry> combo::find_entry_by_value(int value) const
{
    for (const auto& e : entries_)
        if (e.second == value)
            return entry{e.first, e.second};
    return std::nullopt;
}

bool combo::select_value(int value)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].second == value) {
            set_current_index(static_cast<int>(i));
            return true;
        }
    set_current_index(-1);
    return false;
}

bool combo::select_text(const std::string& text)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == text) {
            set_current_index(static_cast<int>(i));
            return true;
        }
    set_current_index(-1);
    return false;
}

bool combo::select_value_and_text(int value, const std::string& text)
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].second == value && entries_[i].first == text) {
            set_current_index(static_cast<int>(i));
            return true;
        }
    set_current_index(-1);
    return false;
}

void combo::set_current_index(int index)
{
    if (index != current_index_) {
        previous_index_ = current_index_;
        current_index_ = index;
    }
    if (index >= 0 && index < count())
        set_text(entries_[static_cast<std::size_t>(index)].first);
    else if (!editable_ && !(search_flags_ & free_text_bit))
        set_text("");
}

int combo::valid_index() const
{
    return current_index_ >= 0 && current_index_ < count() ? current_index_ : -1;
}

std::string combo::get_current_text() const
{
    const auto e = get_current_entry();
    return e ? e->text : std::string();
}

int combo::current_value() const
{
    const auto e = get_current_entry();
    return e ? e->value : -1;
}

void combo::step(bool forward)
{
    if (entries_.empty()) {
        set_current_index(-1);
        return;
    }
    set_current_index(std::clamp(current_index_ + (forward ? 1 : -1), 0, count() - 1));
}

// ---- drop-down ----

point combo::window_position() const
{
    point p{position_.x + offset_.x, position_.y + offset_.y};
    for (const container* c = parent_; c; c = c->get_parent()) {
        p.x += c->get_position().x + c->get_offset().x;
        p.y += c->get_position().y + c->get_offset().y;
    }
    return p;
}

void combo::append_entry_row(const std::string& text)
{
    auto* row = new list_item(text, -1);
    row->set_style(46);
    row->set_text_alignment(text_alignment_.x, text_alignment_.y);
    row->set_min_size(std::max(get_size().x, 120), row->get_min_size().y);
    open_.drop_down->insert_list_item(row, open_.drop_down->row_count(), 0);
}

void combo::open_drop_down()
{
    if (open_.pop_up)
        return;
    auto& ui = kglui_interface::instance();
    open_.pop_up = std::make_unique<pop_up_widget>(this);
    pop_up_widget& pop = *open_.pop_up;
    pop.set_item_spacing(0);
    pop.set_edge_offset(0);
    const item_ref self(this);
    pop.set_callback([self](event e) {
        if (auto* c = static_cast<combo*>(self.get()))
            c->on_drop_down_event(e);
    });

    auto* list_part = new combo_drop_down();
    list_part->set_edge_offset(0);
    list_part->set_item_spacing(0);
    open_.drop_down = list_part;

    auto* field = new label("", invalid_id);
    const std::string current = get_current_text();
    opening_index_ = current_index_;
    field->set_editable(true);
    field->set_cursor(32513);
    field->set_style(185);
    field->set_text_with_mode(1, current.empty() ? "Search item" : current);
    field->set_size(get_size());
    field->set_text(search_text_);
    open_.search_label = field;

    field->set_placement(0);
    list_part->set_placement(0);
    pop.add_item(field);
    pop.add_item(list_part);
    list_part->set_max_size(list_part->get_max_size().x, drop_down_width_);
    list_part->set_draw_background(true);
    list_part->set_border_color({1, 1, 1, 1});
    list_part->set_callback([self](event e) {
        if (auto* c = static_cast<combo*>(self.get()))
            c->on_drop_down_event(e);
    });
    field->set_callback([self](event e) {
        if (auto* c = static_cast<combo*>(self.get()))
            c->on_search_event(e);
    });

    list_part->lock_update();
    for (const auto& e : entries_)
        append_entry_row(e.first);
    list_part->unlock_update(true);
    list_part->compute_layout();

    // Below when the list's lower edge stays inside the window at the
    // system zoom alone (the workspace zoom does not move pop-ups).
    const point at = window_position();
    const float zoom = std::max(1.0f, ui.ui_scale());
    const double lower_edge = at.y + get_size().y + list_part->get_size().y;
    double on_screen = (lower_edge + ui.pan().y - ui.screen_height() / 2.0) * zoom + ui.screen_height() / 2.0;
    if (zoom != 1.0f)
        on_screen += 1;
    opens_upward_ = !(on_screen < ui.screen_height());
    if (!opens_upward_) {
        list_part->set_position(0, get_size().y);
        field->set_position(0, 0);
    } else {
        list_part->set_position(0, 0);
        field->set_position(0, (search_flags_ & search_mode_bit) ? 0 : list_part->get_size().y);
    }
    pop.compute_layout();

    ui.set_pop_up(&pop);

    if (search_flags_ & search_mode_bit) {
        list_part->clear();
        ui.set_focus(field);
        field->set_editing(true);
        place_pop_up();
    } else {
        place_pop_up();
        list_part->set_selected_index(current_index_);
        const int rows = list_part->row_count();
        if (rows != 1)
            list_part->set_scroll_value(static_cast<double>(list_part->get_selected_index()) / (rows - 1));
        ui.set_focus(list_part);
    }
}

void combo::close_drop_down()
{
    if (!open_.pop_up)
        return;
    // The interface forgets the pop-up, its focus and its hover as the pop-up dies.
    std::unique_ptr<pop_up_widget> doomed = std::move(open_.pop_up);
    open_.drop_down = nullptr;
    open_.search_label = nullptr;
    doomed.reset();
}

void combo::reset_search()
{
    if (search_flags_ & keep_search_bit)
        return;
    search_text_.clear();
    filtered_entries_.clear();
}

void combo::place_pop_up()
{
    if (!open_.pop_up)
        return;
    point at = window_position();
    if (opens_upward_ && open_.drop_down)
        at.y -= open_.drop_down->get_size().y;
    open_.pop_up->set_position(at);
}

void combo::filter_entries(const std::string& text)
{
    if (!open_.drop_down)
        return;
    combo_drop_down& l = *open_.drop_down;
    filtered_entries_.clear();
    l.clear();
    const std::string needle = lower(text);
    if (!((search_flags_ & search_mode_bit) && needle.empty())) {
        l.lock_update();
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (lower(entries_[i].first).find(needle) == std::string::npos)
                continue;
            append_entry_row(entries_[i].first);
            filtered_entries_.push_back({entries_[i].first, entries_[i].second});
            if (static_cast<int>(i) == current_index_)
                l.set_selected_index(l.row_count() - 1);
        }
        l.unlock_update(true);
        l.compute_layout();
    }
    if (opens_upward_) {
        place_pop_up();
        if (open_.search_label)
            open_.search_label->set_position(0, l.get_size().y);
    }
}

int combo::to_entry_index(int row) const
{
    if (row < 0 || row >= static_cast<int>(filtered_entries_.size()))
        return row;
    const entry& f = filtered_entries_[static_cast<std::size_t>(row)];
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == f.text && entries_[i].second == f.value)
            return static_cast<int>(i);
    return row;
}

// ---- events ----

event combo::change_event(int index) const
{
    event e;
    e.type = 12;
    e.id = id_;
    e.string_id = str_id_;
    e.event_type = 13;
    e.value_type = 2;
    const auto chosen = entry_at(index);
    e.i_value = chosen ? chosen->value : -1;
    e.s_value = chosen ? chosen->text : std::string();
    e.a_data = index;
    return e;
}

void combo::raise_change_event()
{
    if (current_index_ == previous_index_)
        return;
    event now = change_event(current_index_);
    event before = change_event(previous_index_);
    if (!ask_confirmation_) {
        if (undoable_) {
            now.redo_event = std::make_unique<event>(now);
            now.undo_event = std::make_unique<event>(before);
        }
        fill_event(std::move(now));
        return;
    }
    // The box sends the chosen event itself, so it reaches the interface's
    // queue and comes back to the combo by its id.
    auto& ui = kglui_interface::instance();
    auto* box = new message_box("Confirmation Box", confirmation_message_, invalid_id, ui.mouse_position(), true,
                                {{"OK", 1, now, 13}, {"Cancel", 0, before, 27}});
    ui.show_message_box(box, false);
}

void combo::apply_event(const event& e)
{
    if (e.id != id_ || e.event_type != 13)
        return;
    // Replayed and confirmed choices arrive from outside: only a finite index is taken.
    if (!std::isfinite(e.a_data) || std::abs(e.a_data) > 2147483647.0) {
        log_warning("kglui") << "combo \"" << tooltip_ << "\" : a selection event with index " << e.a_data
                              << " names no entry, ignored";
        return;
    }
    set_current_index(static_cast<int>(e.a_data));
}

void combo::on_drop_down_event(const event& e)
{
    auto& ui = kglui_interface::instance();
    switch (e.event_type) {
    case 13:
        if (e.i_value != -1)
            set_current_index(to_entry_index(e.i_value));
        close_drop_down();
        if (!ui.focused_item())
            ui.set_focus(this);
        reset_search();
        raise_change_event();
        break;
    case 23:
        if (search_flags_ & free_text_bit)
            set_text(search_text_);
        else
            set_current_index(opening_index_);
        close_drop_down();
        reset_search();
        raise_change_event();
        break;
    case 7:
        if (open_.search_label) {
            ui.set_focus(open_.search_label);
            open_.search_label->set_editing(true);
            ui.on_key(e.i_value, 1);
        }
        break;
    case 41:
        if (e.i_value < 0 && open_.search_label) {
            ui.set_focus(open_.search_label);
            open_.search_label->set_editing(true);
        }
        if (!ask_confirmation_) {
            set_current_index(to_entry_index(e.i_value));
            raise_change_event();
        }
        break;
    default: break;
    }
}

void combo::on_search_event(const event& e)
{
    if (e.s_value != search_text_) {
        filter_entries(e.s_value);
        search_text_ = e.s_value;
    }
    label* field = open_.search_label;
    if (!e.s_value.empty() && field && field->is_editing())
        return;
    auto& ui = kglui_interface::instance();
    if (search_flags_ & search_mode_bit) {
        if (field && ui.focused_item() == field) {
            set_text(field->get_text());
            close_drop_down();
            if (parent_)
                ui.set_focus(parent_);
        }
    } else if (open_.drop_down) {
        ui.set_focus(open_.drop_down);
    }
}

// ---- input ----

bool combo::on_key(int key, const int& phase)
{
    const bool taken = item::on_key(key, phase);
    if (phase != 1 || style_ != 3 || (key != 38 && key != 40))
        return taken;
    const bool down = key == 40;
    label* field = open_.search_label;
    if (open_.drop_down && field && field->is_editing()) {
        field->set_editing(false);
        combo_drop_down& l = *open_.drop_down;
        const int rows = l.row_count();
        const int target = std::clamp(l.get_selected_index() + (down ? 1 : -1), 0, std::max(0, rows - 1));
        l.set_selected_index(target);
        if (!ask_confirmation_) {
            set_current_index(to_entry_index(l.get_selected_index()));
            raise_change_event();
        }
        kglui_interface::instance().set_focus(&l);
        return true;
    }
    step(down);
    raise_change_event();
    return true;
}

bool combo::on_mouse_event(const mouse_event& e)
{
    if (e.button == 0 && e.state == 0) {
        if (open_.pop_up)
            close_drop_down();
        else
            open_drop_down();
        highlighted_ = previous_index_ = current_index_;
        return true;
    }
    if (e.button == 0 && (e.state == 1 || e.state == 3))
        return true;
    if ((e.state == 5 || e.state == 6) && wheel_input_) {
        const int last = count() - 1;
        const int target = current_index_ + (e.state == 5 ? -1 : 1);
        set_current_index(last < 0 ? -1 : std::clamp(target, 0, last));
        raise_change_event();
        return true;
    }
    return false;
}

} // namespace kesa::kglui
