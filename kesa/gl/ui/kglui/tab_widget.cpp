// The tab widget's pages: the header of tab rows, scroll buttons, new-tab
// button and page chooser; switching pages; floating a page as a top-level
// widget and docking it back; clearing; and the events it reports.
#include <algorithm>
#include <cmath>
#include <string>

#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"

namespace kesa::kglui {

namespace {

constexpr int docked_pin = 101;
constexpr int floating_pin = 102;

// An index carried by a replayed event: finite, whole and inside [0, count).
bool index_in_range(int value, int count)
{
    return value >= 0 && value < count;
}

button* header_button(int skin)
{
    auto* b = new button("default button", invalid_id);
    b->set_style(skin);
    b->set_visible(false);
    return b;
}

} // namespace

tab_widget::~tab_widget()
{
    // Floating pages belong to the interface from now on: nothing of theirs
    // may lead back here.
    for (widget* page : pages_) {
        if (page->get_parent() != this)
            release_floating(page);
        else
            page->set_tab_owner(nullptr); // the container part deletes it
    }
    pages_.clear();
    current_page_ = nullptr;
}

void tab_widget::release_floating(widget* page)
{
    page->set_callback(nullptr);
    page->set_tab_owner(nullptr);
}

void tab_widget::forget_page(widget* page)
{
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end())
        return;
    const int index = static_cast<int>(it - pages_.begin());
    pages_.erase(it);
    if (current_page_ == page) {
        current_page_ = nullptr;
        current_tab_id_ = -1;
    } else if (current_tab_id_ > index) {
        --current_tab_id_;
    }
    if (!in_layout_)
        compute_layout();
}

widget* tab_widget::get_tab(int index) const
{
    return index_in_range(index, tab_count()) ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

// ---- pages ----

void tab_widget::add_tab(widget* page)
{
    if (!page)
        return;
    page->set_title_bar_visible(false);
    page->set_fixed(true);
    page->set_placement(0);
    page->update_size();
    page->set_visible(false);
    page->set_tab_owner(this);
    pages_.push_back(page);
    container::add_item(page);
    if (current_tab_id_ < 0)
        set_current_tab(0);
    compute_layout();
}

void tab_widget::add_item(item* it)
{
    if (!it)
        return;
    if (it->get_type() == 9) {
        add_tab(static_cast<widget*>(it));
        return;
    }
    // Only pages are kept; what a container is given is its own, so anything
    // else (an element of another kind read back from a file) is freed here.
    if (!it->get_parent())
        delete it;
}

void tab_widget::add_items(std::vector<item*>& items)
{
    for (item* it : items)
        add_item(it);
    items.clear();
}

void tab_widget::remove_child(item* it, bool destroy)
{
    if (it && it != header_)
        pages_.erase(std::remove(pages_.begin(), pages_.end(), it), pages_.end());
    if (it == current_page_) {
        current_page_ = nullptr;
        current_tab_id_ = -1;
    }
    container::remove_child(it, destroy);
}

void tab_widget::clear_children(bool relayout)
{
    current_tab_id_ = -1;
    current_page_ = nullptr;
    std::vector<widget*> pages;
    pages.swap(pages_);
    for (widget* page : pages) {
        if (page->get_parent() != this) {
            release_floating(page);
            if (kglui_interface::has_instance())
                kglui_interface::instance().remove_widget(page, true);
            else
                delete page;
        } else {
            container::remove_child(page, true);
        }
    }
    floating_pages_.clear();
    if (relayout)
        compute_layout();
}

void tab_widget::set_current_tab(int index)
{
    if (!index_in_range(index, tab_count()))
        return;
    widget* page = pages_[static_cast<std::size_t>(index)];
    const bool floating = page->get_parent() != this;
    if (index != current_tab_id_ || page != current_page_) {
        for (widget* p : pages_)
            if (p->get_parent() == this) {
                p->set_visible_in_place(false);
                p->set_fade(0);
            }
        current_tab_id_ = index;
        current_page_ = page;
        page->set_visible_in_place(true);
        page->set_fade(1);
        if (floating && kglui_interface::has_instance())
            kglui_interface::instance().set_foreground_container(page);
        if (tab_list_)
            tab_list_->set_selected_index(index);
        if (tab_chooser_)
            tab_chooser_->select_value(index);
        compute_layout();
    } else if (floating) {
        page->set_visible_in_place(true);
        page->set_fade(1);
        if (kglui_interface::has_instance())
            kglui_interface::instance().set_foreground_container(page);
        return;
    } else if (pop_down_pages_) {
        page->set_visible_in_place(!page->is_visible());
        page->set_fade(page->is_visible() ? 1.0f : 0.0f);
        compute_layout();
    }
    if (pop_down_pages_ && page->is_visible() && !floating) {
        const int top = header_ ? header_->get_position().y + header_->get_height() : 0;
        set_height(std::max(get_content_size().y, top + page->get_height()));
        const int row = tab_list_ ? tab_list_->get_items_size().x : tab_width_;
        const int x = index == 0 ? 0 : static_cast<int>((index + 0.5) * row - page->get_width() * 0.5);
        page->set_position(x, top);
    }
}

void tab_widget::select_next_tab(bool wrap)
{
    if (pages_.empty())
        return;
    if (wrap)
        set_current_tab((current_tab_id_ + 1) % tab_count());
    else
        set_current_tab(std::min(current_tab_id_ + 1, tab_count() - 1));
}

void tab_widget::rename_tab(int index)
{
    if (!tab_list_)
        return;
    list_item* row = tab_list_->item_at(index);
    if (!row || !row->editable_)
        return;
    tab_list_->set_selected_index(index);
    row->start_rename();
}

void tab_widget::set_tab_enabled(int index, bool on)
{
    if (!tab_list_)
        return;
    if (item* row = tab_list_->child_at(index))
        row->set_enabled(on);
}

void tab_widget::set_tab_width(int width)
{
    tab_width_ = width;
    compute_layout();
}

void tab_widget::set_tab_style(int index, int style)
{
    if (tab_list_)
        if (list_item* row = tab_list_->item_at(index))
            row->set_style(style);
}

void tab_widget::set_tab_menu(std::shared_ptr<contextual_menu> menu)
{
    tab_menu_ = std::move(menu);
    if (tab_list_)
        tab_list_->set_row_data(tab_menu_);
}

void tab_widget::set_tabs_editable(bool on)
{
    tabs_editable_ = on;
    if (tab_list_)
        tab_list_->set_editable(on);
}

void tab_widget::set_tab_edge_offset(int n)
{
    if (tab_list_)
        tab_list_->set_edge_offset(n);
}

void tab_widget::set_fit_strip_to_tabs(bool on)
{
    fit_strip_to_tabs_ = on;
    compute_layout();
}

void tab_widget::set_new_tab_button_shown(bool on)
{
    new_tab_button_shown_ = on;
    compute_layout();
}

void tab_widget::set_chooser_shown(bool on)
{
    chooser_shown_ = on;
    compute_layout();
}

void tab_widget::set_tabs_across(int across)
{
    tab_mode_ = 1;
    tabs_across_ = across;
    compute_layout();
}

bool tab_widget::is_page_floating(int index) const
{
    const widget* page = get_tab(index);
    return page && page->get_parent() != this;
}

// ---- floating and docking ----

void tab_widget::toggle_detached(int index, bool docked)
{
    widget* page = get_tab(index);
    if (!page)
        return;
    auto* ui = kglui_interface::has_instance() ? &kglui_interface::instance() : nullptr;
    if (docked && page->get_parent() == this) {
        container::remove_child(page, false);
        if (page == current_page_) {
            current_page_ = nullptr;
            current_tab_id_ = -1;
        }
        page->set_title_bar_visible(true);
        page->set_fixed(false);
        page->set_closable(true, 13);
        page->set_minimizable(true);
        page->set_visible_in_place(true);
        page->set_string_id(std::to_string(index), false, true);
        const item_ref self(this);
        page->set_callback([self, page](event e) {
            if (auto* tabs = static_cast<tab_widget*>(self.get()))
                tabs->on_floating_page_event(page, e);
        });
        floating_pages_.push_back(page->ref());
        if (tab_list_)
            if (list_item* row = tab_list_->item_at(index))
                row->set_icon(true, floating_pin);
        if (ui)
            ui->add_widget(page);
    } else if (!docked && page->get_parent() != this) {
        if (ui)
            ui->remove_widget(page, false);
        floating_pages_.erase(std::remove_if(floating_pages_.begin(), floating_pages_.end(),
                                             [&](const item_ref& r) { return r.get() == page || !r.get(); }),
                              floating_pages_.end());
        page->set_callback(nullptr);
        page->set_fixed(true);
        page->set_title_bar_visible(false);
        page->set_closable(false, 12);
        page->set_minimizable(false);
        if (page->is_minimized())
            page->restore();
        page->set_visible_in_place(false);
        if (tab_list_)
            if (list_item* row = tab_list_->item_at(index))
                row->set_icon(true, docked_pin);
        container::add_item(page);
        current_tab_id_ = -1;
        current_page_ = nullptr;
        set_current_tab(index);
        set_visible(true);
        if (ui && !parent_)
            ui->set_foreground_container(this);
    }
    compute_layout();
}

void tab_widget::toggle_detached_by_id(int id)
{
    for (int i = 0; i < tab_count(); ++i)
        if (pages_[static_cast<std::size_t>(i)]->get_id() == id) {
            toggle_detached(i, !is_page_floating(i));
            return;
        }
}

bool tab_widget::toggle_page_docking(int id)
{
    for (widget* page : pages_)
        if (page->get_id() == id) {
            toggle_detached_by_id(id);
            return true;
        }
    return false;
}

void tab_widget::on_floating_page_event(widget* page, const event& e)
{
    const int index = static_cast<int>(std::find(pages_.begin(), pages_.end(), page) - pages_.begin());
    if (e.event_type != event_types::closed || !index_in_range(index, tab_count())) {
        if (callback_)
            kglui_interface::instance().queue_action(e, callback_, ref());
        else
            kglui_interface::instance().queue_event(e);
        return;
    }
    // The page's pin sits where a close button would: closing docks it back.
    toggle_detached(index, false);
    event out = e;
    out.type = 10;
    out.id = id_;
    out.string_id = str_id_;
    out.event_type = event_types::closed;
    out.value_type = 2;
    out.i_value = index;
    out.caller_string_id = page->get_string_id();
    out.caller_id = page->get_id();
    fill_event(std::move(out));
}

// ---- events ----

namespace {
// The page of a tab row's event: the row's custom id is its page index (rows
// exist only for enabled pages); events without one name the row's index.
int row_page(const event& e)
{
    return e.caller_id >= 0 ? e.caller_id : e.i_value;
}
} // namespace

void tab_widget::on_tab_list_event(const event& e)
{
    if (!tab_list_)
        return;
    switch (e.event_type) {
    case 13: {
        const int index = tab_list_->get_selected_index();
        auto& ui = kglui_interface::instance();
        if (ui.mouse_button() == 2) {
            // A right click opens the tab's menu; it does not switch pages.
            tab_list_->set_selected_index(current_tab_id_);
        } else if (index_in_range(index, tab_count())) {
            set_current_tab(index);
        }
        event out(10, id_);
        out.event_type = 13;
        out.value_type = 2;
        out.i_value = current_tab_id_;
        out.caller_string_id = std::to_string(index);
        out.caller_id = current_page_ ? current_page_->get_id() : -1;
        fill_event(std::move(out));
        break;
    }
    case 7: {
        const int index = row_page(e);
        widget* page = get_tab(index);
        if (!page)
            return;
        page->set_text(e.s_value);
        event out(10, id_);
        out.event_type = 7;
        out.value_type = 2;
        out.i_value = index;
        out.caller_id = page->get_id();
        out.s_value = e.s_value;
        fill_event(std::move(out));
        break;
    }
    case 0: {
        const int index = row_page(e);
        if (!get_tab(index))
            return;
        toggle_detached(index, !is_page_floating(index));
        event out(10, id_);
        out.event_type = 0;
        out.value_type = 2;
        out.i_value = index;
        out.caller_id = pages_[static_cast<std::size_t>(index)]->get_id();
        fill_event(std::move(out));
        break;
    }
    case 14: {
        event out;
        out.type = 0;
        out.id = id_;
        out.string_id = str_id_;
        out.event_type = 14;
        out.l_value = {e.l_value.empty() ? -1 : e.l_value.back()};
        out.l_value_ids = {e.l_value_ids.empty() ? -1 : e.l_value_ids.front()};
        out.a_data = e.a_data;
        out.c_data = e.c_data;
        fill_event(std::move(out));
        break;
    }
    default: break;
    }
}

void tab_widget::apply_event(const event& e)
{
    if (e.id == id_) {
        switch (e.event_type) {
        case 7: set_text(e.s_value); break;
        case 9:
            if (std::isfinite(e.a_data) && std::isfinite(e.b_data) && std::abs(e.a_data) < 1e9 &&
                std::abs(e.b_data) < 1e9) {
                set_size(static_cast<int>(e.a_data), static_cast<int>(e.b_data));
                if (container* top = get_root_widget(this))
                    top->set_maximized(false);
            }
            break;
        case 18: hide(); break;
        case 19:
            if (!is_minimized())
                minimize();
            break;
        case 20:
            if (is_minimized())
                restore();
            break;
        default: break;
        }
    }
    // Replayed page choices and renames carry their page index: only an index
    // naming a page is taken.
    if (e.event_type != 13 && e.event_type != 7)
        return;
    if (!index_in_range(e.i_value, tab_count())) {
        if (e.id != id_ || e.event_type == 13)
            log_warning("kglui") << "tab widget \"" << text_ << "\" : event " << e.event_type << " names page "
                                 << e.i_value << " of " << tab_count() << ", ignored";
        return;
    }
    if (e.event_type == 13)
        set_current_tab(e.i_value);
    else
        pages_[static_cast<std::size_t>(e.i_value)]->set_text(e.s_value);
}

// ---- header and layout ----

void tab_widget::build_header()
{
    header_ = new widget("", invalid_id, true, false, true, {0, get_title_bar_size().y + 2});
    header_->set_edge_offset(0);
    header_->set_item_spacing(0);
    header_->set_layout_mode(1);
    header_->set_scroll_modes(1, 1);
    header_->set_draw_background(true);
    header_->set_placement(0);

    scroll_left_button_ = header_button(75);
    tab_strip_ = new widget("", invalid_id, true, false, true, {0, 0});
    tab_strip_->set_edge_offset(0);
    tab_strip_->set_item_spacing(0);
    tab_strip_->set_layout_mode(1);
    tab_strip_->set_scroll_modes(1, 1);
    tab_list_ = new list("", invalid_id, true, false, true, {0, 0});
    tab_list_->set_edge_offset(0);
    tab_list_->set_item_spacing(0);
    tab_list_->set_layout_mode(1);
    tab_list_->set_placement(0);
    tab_list_->set_editable(tabs_editable_);
    tab_list_->set_row_data(tab_menu_);
    tab_list_->auto_size_mode_ = false;
    if (caller_flag_)
        tab_list_->items_draggable_ = tab_list_->allow_internal_drops_ = true;
    tab_strip_->add_item(tab_list_);
    scroll_right_button_ = header_button(76);
    new_tab_button_ = header_button(77);
    tab_chooser_ = new combo("", invalid_id);
    tab_chooser_->box_style_ = 74;
    tab_chooser_->set_placement(0);
    if (gl::texture* arrow = draw::skin_picture(74, 1))
        tab_chooser_->set_size(arrow->width(), arrow->height());

    const item_ref self(this);
    auto call = [self](void (tab_widget::*method)(const event&)) {
        return [self, method](event e) {
            if (auto* tabs = static_cast<tab_widget*>(self.get()))
                (tabs->*method)(e);
        };
    };
    tab_list_->set_callback(call(&tab_widget::on_tab_list_event));
    scroll_left_button_->set_callback([self](event) {
        if (auto* tabs = static_cast<tab_widget*>(self.get()))
            tabs->scroll_tabs(false);
    });
    scroll_right_button_->set_callback([self](event) {
        if (auto* tabs = static_cast<tab_widget*>(self.get()))
            tabs->scroll_tabs(true);
    });
    new_tab_button_->set_callback([self](event) {
        if (auto* tabs = static_cast<tab_widget*>(self.get()))
            tabs->fill_event(event(10, tabs->get_id()));
    });
    tab_chooser_->set_callback([self](event e) {
        auto* tabs = static_cast<tab_widget*>(self.get());
        if (!tabs || e.event_type != 13 || !index_in_range(e.i_value, tabs->tab_count()))
            return;
        tabs->set_current_tab(e.i_value);
        event out(10, tabs->get_id());
        out.event_type = 13;
        out.value_type = 2;
        out.i_value = tabs->current_index();
        tabs->fill_event(std::move(out));
    });

    header_->add_item(scroll_left_button_);
    header_->add_item(tab_strip_);
    header_->add_item(scroll_right_button_);
    header_->add_item(new_tab_button_);
    header_->add_item(tab_chooser_);
    container::add_item(header_);
}

void tab_widget::refresh_tabs()
{
    int shown = 0;
    for (int i = 0; i < tab_count(); ++i) {
        widget* page = pages_[static_cast<std::size_t>(i)];
        if (!page->is_enabled())
            continue;
        list_item* row = tab_list_->item_at(shown);
        if (!row) {
            row = new list_item(page->get_text(), i);
            row->set_style(78);
            row->set_min_size(tab_width_, row->get_min_size().y);
            row->set_size(std::max(tab_width_, row->get_size().x), default_item_height);
            tab_list_->insert_list_item(row, tab_list_->row_count(), 0);
        }
        row->set_tooltip(page->get_tooltip());
        if (const auto& icon = page->title_icon())
            row->set_icon_texture(*icon, 0.9);
        else
            row->set_icon_texture(gl::texture_ui(false), 0.9);
        row->set_text(page->get_text());
        row->custom_id_ = i;
        row->set_string_id_direct(std::to_string(i));
        row->set_icon(true, page->get_parent() == this ? docked_pin : floating_pin);
        ++shown;
    }
    if (tab_list_->row_count() > shown)
        tab_list_->remove_rows_from(shown, -1);

    if (tab_mode_ == 0) {
        tab_list_->set_layout_mode(1);
        tab_chooser_->clear();
        for (int i = 0; i < tab_count(); ++i)
            if (pages_[static_cast<std::size_t>(i)]->is_enabled())
                tab_chooser_->add_entry(pages_[static_cast<std::size_t>(i)]->get_text(), i);
        if (tab_chooser_->get_selected_index() < 0 && tab_chooser_->count() > 0)
            tab_chooser_->set_current_index(0);
        tab_chooser_->select_value(current_tab_id_);
        tab_chooser_->set_visible(chooser_shown_);
        new_tab_button_->set_visible(new_tab_button_shown_);
        tab_list_->compute_layout();
        int min_w = fit_strip_to_tabs_ ? tab_list_->get_width() : tab_width_;
        if (!fit_strip_to_tabs_) {
            if (scroll_left_button_->is_visible())
                min_w += scroll_left_button_->get_width();
            if (scroll_right_button_->is_visible())
                min_w += scroll_right_button_->get_width();
        }
        if (chooser_shown_)
            min_w += tab_chooser_->get_width();
        if (new_tab_button_shown_)
            min_w += new_tab_button_->get_width();
        set_min_size(min_w, get_min_size().y);
    } else {
        tab_list_->set_layout_mode(2);
        if (tabs_across_ > 0) {
            const int w = std::max(tab_width_, tabs_across_ * tab_list_->get_items_size().x + 20);
            for (container* c : {static_cast<container*>(tab_strip_), static_cast<container*>(tab_list_)}) {
                c->set_min_size(w, c->get_min_size().y);
                c->set_max_size(w, c->get_max_size().y);
            }
            set_min_size(w, get_min_size().y);
        } else {
            set_min_size(tab_width_, get_min_size().y);
        }
        tab_chooser_->set_visible(false);
        new_tab_button_->set_visible(false);
        scroll_left_button_->set_visible(false);
        scroll_right_button_->set_visible(false);
    }
}

void tab_widget::layout_header()
{
    const int width = get_width();
    tab_list_->compute_layout();
    const int list_w = tab_list_->get_width();
    if (tab_mode_ == 0) {
        header_->set_min_size(width, header_->get_min_size().y);
        header_->set_max_size(width, header_->get_max_size().y);
        int extra = 0;
        if (chooser_shown_)
            extra += tab_chooser_->get_width();
        if (new_tab_button_shown_)
            extra += new_tab_button_->get_width();
        if (width < list_w + extra) {
            scroll_left_button_->set_visible(true);
            scroll_right_button_->set_visible(true);
            const int strip =
                std::max(0, width - scroll_left_button_->get_width() - scroll_right_button_->get_width() - extra);
            tab_strip_->set_min_size(strip, tab_strip_->get_min_size().y);
            tab_strip_->set_max_size(strip, tab_strip_->get_max_size().y);
            tab_strip_->set_size(strip, tab_list_->get_height());
            scroll_offset_ = std::clamp(scroll_offset_, 0, std::max(0, list_w - strip));
            tab_list_->set_position(-scroll_offset_, 0);
        } else {
            scroll_left_button_->set_visible(false);
            scroll_right_button_->set_visible(false);
            tab_strip_->set_min_size(list_w, tab_strip_->get_min_size().y);
            tab_strip_->set_max_size(list_w, tab_strip_->get_max_size().y);
            tab_strip_->set_size(list_w, tab_list_->get_height());
            scroll_offset_ = 0;
            tab_list_->set_position(0, 0);
        }
        header_->compute_layout();
        if (chooser_shown_)
            tab_chooser_->set_position(width - tab_chooser_->get_width(), 0);
    } else {
        header_->set_position(0, header_->get_position().y);
        tab_list_->set_position(0, 0);
        if (tabs_across_ <= 0) {
            for (container* c : {static_cast<container*>(header_), static_cast<container*>(tab_strip_),
                                 static_cast<container*>(tab_list_)}) {
                c->set_min_size(width, c->get_min_size().y);
                c->set_max_size(width, c->get_max_size().y);
            }
        }
        header_->compute_layout();
    }
}

void tab_widget::scroll_tabs(bool right)
{
    if (!tab_list_)
        return;
    if (right)
        scroll_offset_ = std::min(scroll_offset_ + tab_width_,
                                  std::max(0, tab_list_->get_width() - tab_strip_->get_width()));
    else
        scroll_offset_ = std::max(0, scroll_offset_ - tab_width_);
    tab_list_->set_position(-scroll_offset_, 0);
}

void tab_widget::compute_layout()
{
    if (in_layout_)
        return;
    in_layout_ = true;
    if (!header_)
        build_header();
    refresh_tabs();
    if (current_page_ && current_page_->get_parent() == this)
        content_size_.x = std::max(current_page_->get_width(), content_size_.x);
    if (auto_size_)
        size_.x = std::clamp(content_size_.x, min_size_.x, std::max(min_size_.x, max_size_.x));
    layout_header();
    const int top = get_title_bar_size().y + 2 + header_->get_height();
    header_->set_position(0, get_title_bar_size().y + 2);
    content_size_.y = top + 10;
    for (widget* page : pages_)
        if (page->get_parent() == this)
            page->set_position(pop_down_pages_ ? page->get_position().x : 0, top);
    if (current_page_ && current_page_->get_parent() == this && current_page_->is_visible())
        content_size_.y = std::max(content_size_.y, current_page_->get_position().y + current_page_->get_height());
    if (auto_size_)
        size_.y = std::clamp(content_size_.y, min_size_.y, std::max(min_size_.y, max_size_.y));
    in_layout_ = false;
}

void tab_widget::save_screenshot(std::string prefix)
{
    auto clean = [](std::string s) {
        std::replace(s.begin(), s.end(), '/', '_');
        std::replace(s.begin(), s.end(), ' ', '_');
        return s;
    };
    const std::string base = prefix + "_" + clean(text_);
    const int kept = current_tab_id_;
    for (int i = 0; i < tab_count(); ++i) {
        set_current_tab(i);
        container::save_screenshot(base + "_" + clean(pages_[static_cast<std::size_t>(i)]->get_text()));
    }
    set_current_tab(kept);
    compute_layout();
}

} // namespace kesa::kglui
