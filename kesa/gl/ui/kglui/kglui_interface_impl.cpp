// The interface object: registry, lookups, undo of UI actions, shortcuts,
// the window input sink and the bookkeeping that keeps no reference to a
// dying item. Input entry and the queue runner are in kglui_input.cpp and
// kglui_runner.cpp.
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/pointer_drag.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/font_renderer.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/desktop.h"
#include "kesa/timing/clock.h"

namespace kesa::kglui {

namespace {
constexpr const char* repeated_note = "\n(Note: This issue may have been triggered several times.)";
} // namespace

fullscreen_state& fullscreen()
{
    static auto* state = new fullscreen_state();
    return *state;
}

// The GL windows' input, handed to the interface on the UI thread.
struct kglui_interface::window_sink : gl::window_input_sink {
    explicit window_sink(kglui_interface& ui) : ui_(ui) {}
    void key_input(std::uint32_t key, std::int32_t state) override { ui_.on_key(static_cast<int>(key), state); }
    void char_input(std::uint32_t c) override { ui_.on_char(static_cast<int>(c)); }
    void mouse_event(int x, int y, int button, int state) override { ui_.on_mouse(x, y, button, state); }
    void pointer_move(int x, int y) override { ui_.on_mouse_move(x, y); }
    // A relative drag must not keep the pointer hidden and pinned once another window has the focus.
    void focus_lost() override { pointer_drag::end_any(); }

private:
    kglui_interface& ui_;
};

kglui_interface::kglui_interface()
{
    auto& fonts = font_manager::instance();
    default_font_.name = fonts.get_default_font_name();
    default_font_.size = fonts.get_default_font_size();
    default_font_.scale = 1.0f;
    default_font_.sdf = false;
    // The skin's pictures are drawn at a quarter of their size.
    skin_.variant = 4;
    sink_ = std::make_unique<window_sink>(*this);
    connect_window_input();
    loader_ = std::make_unique<kglui_loader>();
}

kglui_interface::~kglui_interface()
{
    disconnect_window_input();
    if (ui_programs_[1])
        gl::set_shader_mode_switch(nullptr);
    // Items die without a registered interface (has_instance is false by
    // now), so take every list out first and delete from the copies.
    auto widgets = std::move(widgets_);
    widgets_.clear();
    for (container* c : widgets)
        delete c;
    auto boxes = std::move(message_boxes_);
    message_boxes_.clear();
    for (message_box* b : boxes)
        delete b;
    delete std::exchange(tooltip_widget_, nullptr);
    delete std::exchange(main_menu_, nullptr);
    delete std::exchange(background_menu_, nullptr);
    delete std::exchange(status_bar_, nullptr);
    loader_.reset();
}

void kglui_interface::connect_window_input()
{
    gl::set_window_input_sink(sink_.get());
}

void kglui_interface::disconnect_window_input()
{
    if (gl::get_window_input_sink() == sink_.get())
        gl::set_window_input_sink(nullptr);
}

// ---- bookkeeping ----

void kglui_interface::forget_item(item* it)
{
    if (focused_item_ == it) {
        focused_item_ = nullptr;
        // The parent takes the focus, unless it is being torn down with the item.
        container* parent = it->get_parent();
        if (parent && parent->life_) {
            focused_item_ = parent;
            parent->on_focus_gained(parent);
        }
    }
    if (hovered_item_ == it)
        hovered_item_ = nullptr;
    if (pop_up_ == it)
        pop_up_ = nullptr;
    if (drop_target_ == it) {
        drop_target_ = nullptr;
        drop_accepted_ = false;
    }
    if (open_menu_ == it) {
        open_menu_ = nullptr;
        menu_open_ = false;
    }
    if (color_picker_ == it)
        color_picker_ = nullptr;
    if (drag_payload_.source_list == it)
        drag_payload_.source_list = nullptr;
    // A top-level item deleted by its owner instead of through the registry.
    widgets_.erase(std::remove(widgets_.begin(), widgets_.end(), it), widgets_.end());
    message_boxes_.erase(std::remove(message_boxes_.begin(), message_boxes_.end(), it), message_boxes_.end());
    if (main_menu_ == it)
        main_menu_ = nullptr;
    if (status_bar_ == it)
        status_bar_ = nullptr;
    if (background_menu_ == it)
        background_menu_ = nullptr;
    if (tooltip_widget_ == it)
        tooltip_widget_ = nullptr;
}

void kglui_interface::load_skin(const std::string& folder)
{
    skin_.load(folder);
    auto& fonts = font_manager::instance();
    default_font_ = {fonts.get_default_font_name(), fonts.get_default_font_size(), 1.0f, false};
    fonts.get_font(default_font_);
    build_ui_programs();
}

void kglui_interface::reload_skin(const std::string& folder) { skin_.load(folder); }

void kglui_interface::warn_throttled(const std::string& text, std::int64_t& last_ms, std::int64_t interval_ms)
{
    const std::int64_t now = timing::get_monotonic_ms();
    if (last_ms != 0 && now - last_ms <= interval_ms)
        return;
    last_ms = now;
    log_warning() << text << repeated_note;
}

// ---- undo ----

std::string kglui_interface::type_id() const
{
    static const std::string name = "UI";
    return name;
}

std::unique_ptr<undo_action> kglui_interface::make_counter_action(const undo_action& action)
{
    auto copy = std::make_unique<undo_action>(this, "kglui_action", action.action_description);
    copy->undo_action_state = action.redo_action_state;
    copy->redo_action_state = action.undo_action_state;
    return copy;
}

void kglui_interface::apply_action(const undo_action& action)
{
    std::istringstream is(action.undo_action_state);
    event e;
    if (!event::read_xml(is, e)) {
        log_warning("kglui") << "kglui_interface : the undo text of \"" << action.action_description
                             << "\" holds no readable event";
        return;
    }
    if (item* it = get_item(e.id, 0)) {
        item* top = it;
        while (top->get_parent())
            top = top->get_parent();
        if (top->get_kind() == 2)
            set_foreground_container(static_cast<container*>(top));
    }
    if (e.id != invalid_id)
        deliver_event(e);
    dispatch_event(e);
}

void kglui_interface::record_undo(const event& e)
{
    if (e.cue_trigger || !e.undo_event || !e.redo_event || !is_enabled())
        return;
    auto& undo = undo_manager::instance();
    // A replay must not record itself again.
    if (!undo.is_enable_ || undo.is_processing())
        return;
    auto action = std::make_unique<undo_action>(this, "kglui_action", e.event_name);
    action->undo_action_state = e.undo_event->to_xml();
    action->redo_action_state = e.redo_event->to_xml();
    undo.push_action(std::move(action));
}

// ---- registry ----

void kglui_interface::add_widget(container* c)
{
    if (!c)
        return;
    if (std::find(widgets_.begin(), widgets_.end(), c) != widgets_.end()) {
        // Shown where it stands: the container's own show would also raise it.
        c->item::set_visible(true);
        c->restore();
        return;
    }
    c->position_.y = default_item_height;
    c->placement_ = 0;
    widgets_.push_back(c);
}

void kglui_interface::remove_widget(container* c, bool destroy)
{
    auto it = std::find(widgets_.begin(), widgets_.end(), c);
    if (it == widgets_.end())
        return;
    widgets_.erase(it);
    if (destroy)
        delete c;
}

void kglui_interface::set_foreground_container(container* c)
{
    if (!report_assertion(c != nullptr, "top_container != 0", "kesa/gl/ui/kglui/kglui_interface_impl", __LINE__,
                          "kglui_interface::set_foreground_container : invalid top container"))
        return;
    if (!widgets_.empty() && widgets_.back() == c)
        return;
    auto it = std::find(widgets_.rbegin(), widgets_.rend(), c);
    if (it == widgets_.rend())
        return;
    widgets_.erase(std::next(it).base());
    widgets_.push_back(c);
    c->item::set_visible(true);
    apply_focus(c);
}

container* kglui_interface::last_widget() const
{
    return widgets_.empty() ? nullptr : widgets_.back();
}

container* kglui_interface::get_widget(int id, int type)
{
    if (id == invalid_id || widgets_.empty())
        return nullptr;
    container* found = nullptr;
    for (container* c : widgets_)
        if (c->id_ == id)
            found = c;
    if (found && type != 0 && !check_item_type(found, type))
        return nullptr;
    return found;
}

int kglui_interface::get_widget_id_of_item(int item_id)
{
    if (item_id == invalid_id)
        return -1;
    for (container* c : widgets_)
        if (c->find_by_id(item_id, 0))
            return c->id_;
    return -1;
}

void kglui_interface::show_all_widgets(bool shown)
{
    for (container* c : std::vector<container*>(widgets_))
        c->set_visible(shown);
}

void kglui_interface::hide_all_widgets()
{
    const auto copy = widgets_;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        (*it)->set_visible(false);
}

void kglui_interface::cycle_widgets(bool forward)
{
    if (widgets_.size() < 2 || !ui_shown_)
        return;
    for (int pass = 0;; ++pass) {
        const bool go_on = KESA_ASSERT(pass < 100);
        container* moved = nullptr;
        if (forward) {
            moved = widgets_.front();
            widgets_.erase(widgets_.begin());
            widgets_.push_back(moved);
        } else {
            moved = widgets_.back();
            widgets_.pop_back();
            widgets_.insert(widgets_.begin(), moved);
        }
        const bool fine = moved->visible_ && (!moved->get_parent() || item::is_shown(moved->get_parent()));
        if (fine || !go_on)
            return;
    }
}

void kglui_interface::set_main_menu(menu* m)
{
    delete std::exchange(main_menu_, nullptr);
    main_menu_ = m;
    if (!m)
        return;
    m->position_ = {0, 0};
    m->placement_ = 0;
    m->set_zoomable(false, false);
    m->set_size(screen_size_.x, m->get_height());
}

void kglui_interface::set_status_bar(status_bar* bar)
{
    delete std::exchange(status_bar_, nullptr);
    status_bar_ = bar;
    if (!bar)
        return;
    bar->position_ = {0, screen_size_.y - bar->get_height()};
    bar->placement_ = 0;
    bar->set_zoomable(false, false);
    bar->set_size(screen_size_.x, bar->get_height());
}

void kglui_interface::set_background_menu(contextual_menu* m)
{
    delete std::exchange(background_menu_, nullptr);
    background_menu_ = m;
}

void kglui_interface::add_message_box(message_box* box)
{
    if (box)
        message_boxes_.push_back(box);
}

void kglui_interface::set_drawing_suspended(bool on)
{
    drawing_suspended_ = on;
    if (!on)
        return;
    for (container* c : widgets_)
        c->countdown_ = 0;
    for (message_box* b : message_boxes_)
        b->countdown_ = 0;
}

// ---- view state ----

void kglui_interface::resize(int width, int height)
{
    screen_size_ = {width, height};
    if (ui_scale_ < 1.0f)
        ui_scale_ = 1.0f;
    set_ui_scale(ui_scale_);
    if (main_menu_)
        main_menu_->set_size(static_cast<int>(std::ceil(width / ui_scale_)) + 1, main_menu_->get_height());
    if (status_bar_) {
        const int h = status_bar_->get_height();
        status_bar_->position_ = {0, static_cast<int>(height / ui_scale_) - h};
        status_bar_->placement_ = 0;
        status_bar_->set_size(static_cast<int>(width / ui_scale_), h);
    }
}

void kglui_interface::set_ui_scale(float s)
{
    ui_scale_ = std::max(1.0f, s);
    const int cx = screen_size_.x / 2;
    const int cy = screen_size_.y / 2;
    scale_offset_ = {static_cast<int>(cx - cx / ui_scale_), static_cast<int>(cy - cy / ui_scale_)};
}

void kglui_interface::set_zoom(float z)
{
    if (z >= 0.5f && z <= 4.0f)
        zoom_ = z;
}

void kglui_interface::set_global_brightness(double x)
{
    global_brightness_ = x;
}

void kglui_interface::set_ui_shown(bool on)
{
    ui_shown_ = on;
    ui_shown_time_ = ui_now_ms();
}

point kglui_interface::to_ui_point(point s) const
{
    const double cx = screen_size_.x / 2;
    const double cy = screen_size_.y / 2;
    const double f = std::max(0.1, static_cast<double>(zoom_) * ui_scale_);
    return {static_cast<int>((s.x - cx) / f + cx - pan_.x - scale_offset_.x),
            static_cast<int>((s.y - cy) / f + cy - pan_.y - scale_offset_.y)};
}

point kglui_interface::ui_position(point window) const
{
    return to_ui_point({window.x - window_origin_.x, window.y - window_origin_.y});
}

point kglui_interface::screen_fixed_position(point window) const
{
    const double sx = window.x - window_origin_.x;
    const double sy = window.y - window_origin_.y;
    const double cx = screen_size_.x / 2;
    const double cy = screen_size_.y / 2;
    return {static_cast<int>((sx - cx) / ui_scale_ + cx - scale_offset_.x),
            static_cast<int>((sy - cy) / ui_scale_ + cy - scale_offset_.y)};
}

void kglui_interface::warp_pointer(point p)
{
    auto* w = gl::first_gl_window();
    system::set_cursor_position_in_window(system::get_mouse(), p.x + window_origin_.x, p.y + window_origin_.y,
                                          w ? w->get_hwnd() : nullptr);
}

void kglui_interface::fit_widgets_on_screen()
{
    const point top_left = to_ui_point({0, 0});
    const point bottom_right = to_ui_point(screen_size_);
    const int menu_bottom = main_menu_ ? main_menu_->position_.y + main_menu_->get_height() : top_left.y;
    for (container* c : widgets_) {
        point p = c->position_;
        const point s = c->get_size();
        if (p.x < top_left.x)
            p.x = top_left.x;
        else if (p.x + s.x > bottom_right.x)
            p.x = bottom_right.x - s.x;
        if (p.y < menu_bottom)
            p.y = menu_bottom;
        else if (p.y + s.y > bottom_right.y)
            p.y = bottom_right.y - s.y;
        c->position_ = p;
        c->placement_ = 0;
    }
}

bool kglui_interface::begin_gl_widget_render(int widget_id, int item_id)
{
    item* it = find_item(widget_id, item_id, 17);
    if (!it || it->get_type() != 17 || !item::is_shown(it) || !ui_shown_)
        return false;
    return static_cast<widget_gl*>(it)->begin_render();
}

bool kglui_interface::end_gl_widget_render(int widget_id, int item_id)
{
    item* it = find_item(widget_id, item_id, 17);
    if (!it || it->get_type() != 17 || !item::is_shown(it) || !ui_shown_)
        return false;
    static_cast<widget_gl*>(it)->end_render();
    return true;
}

void kglui_interface::status_bar_notify(const log_record& record)
{
    if (status_bar_)
        status_bar_->show_log_record(record);
}


// ---- lookup ----

bool kglui_interface::check_item_type(const item* it, int expected) const
{
    const int actual = it->get_type();
    if (actual == expected)
        return true;
    if (config_singleton::get_toggle(44)) {
        std::ostringstream os;
        os << "Unexpected UI item type for item '" << it->get_id() << "'. Expected type '" << expected
           << "'. Actual type '" << actual << "'";
        const_cast<kglui_interface*>(this)->warn_throttled(os.str(), last_type_warning_, 4999);
    }
    return false;
}

item* kglui_interface::find_item(int widget_id, int item_id, int type)
{
    if (item_id == invalid_id || widgets_.empty())
        return nullptr;
    for (container* c : widgets_) {
        if (c->id_ != widget_id)
            continue;
        if (item* it = c->find_by_id(item_id, type))
            return type != 0 && !check_item_type(it, type) ? nullptr : it;
    }
    return nullptr;
}

item* kglui_interface::get_item(int item_id, int type)
{
    if (item_id == invalid_id)
        return nullptr;
    if (auto idx = id_index_.find(item_id); idx != id_index_.end())
        if (item* it = find_item(idx->second, item_id, type))
            return it;
    return find_unindexed(item_id, type, true, last_long_lookup_warning_);
}

item* kglui_interface::get_item_unindexed(int id, int type)
{
    if (id == invalid_id)
        return nullptr;
    return find_unindexed(id, type, false, last_unindexed_warning_);
}

item* kglui_interface::find_unindexed(int item_id, int type, bool fill_index, std::int64_t& warning_timer)
{
    auto typed = [&](item* it) { return it && type != 0 && !check_item_type(it, type) ? nullptr : it; };
    for (auto w = widgets_.rbegin(); w != widgets_.rend(); ++w)
        if ((*w)->id_ == item_id)
            return typed(*w);
    if (main_menu_)
        if (item* it = main_menu_->find_by_id(item_id, type))
            return typed(it);
    if (background_menu_)
        if (item* it = background_menu_->find_by_id(item_id, type))
            return typed(it);
    if (status_bar_)
        if (item* it = status_bar_->find_by_id(item_id, type))
            return typed(it);
    for (message_box* b : message_boxes_)
        if (item* it = b->find_by_id(item_id, type))
            return typed(it);
    if (pop_up_)
        if (item* it = pop_up_->find_by_id(item_id, type))
            return typed(it);
    item* found = nullptr;
    for (auto w = widgets_.rbegin(); w != widgets_.rend(); ++w) {
        if ((found = (*w)->find_by_id(item_id, type))) {
            if (fill_index && (*w)->id_ != invalid_id)
                id_index_[item_id] = (*w)->id_;
            break;
        }
    }
    if (config_singleton::get_toggle(44)) {
        std::ostringstream os;
        os << "KGLUI - looking for an item the long way, ID : " << item_id << " | type : " << type;
        if (found)
            os << " | name : " << found->get_text();
        warn_throttled(os.str(), warning_timer, 999);
    }
    return typed(found);
}

item* kglui_interface::find_item_by_search(int item_id, const std::string& name, int type)
{
    auto typed = [&](item* it) { return it && type != 0 && !check_item_type(it, type) ? nullptr : it; };
    if (item_id != invalid_id) {
        if (auto idx = id_index_.find(item_id); idx != id_index_.end()) {
            for (container* c : widgets_) {
                if (c->id_ != idx->second)
                    continue;
                if (item* it = c->find_by_id_and_name(item_id, name, type); it && typed(it))
                    return it;
            }
        }
    }
    for (auto w = widgets_.rbegin(); w != widgets_.rend(); ++w)
        if ((*w)->id_ == item_id && (*w)->str_id_ == name)
            return typed(*w);
    for (container* c : std::initializer_list<container*>{main_menu_, background_menu_, status_bar_})
        if (c)
            if (item* it = c->find_by_id_and_name(item_id, name, type))
                return typed(it);
    for (message_box* b : message_boxes_)
        if (item* it = b->find_by_id_and_name(item_id, name, type))
            return typed(it);
    if (pop_up_)
        if (item* it = pop_up_->find_by_id_and_name(item_id, name, type))
            return typed(it);
    item* found = nullptr;
    for (auto w = widgets_.rbegin(); w != widgets_.rend(); ++w) {
        if ((found = (*w)->find_by_id_and_name(item_id, name, type))) {
            id_index_[item_id] = (*w)->id_;
            break;
        }
    }
    if (config_singleton::get_toggle(44)) {
        std::ostringstream os;
        os << "KGLUI - looking for an item the long way, ID : " << item_id << " | type : " << type;
        if (found)
            os << " | name : " << found->get_text();
        warn_throttled(os.str(), last_search_warning_, 999);
    }
    return typed(found);
}

std::vector<item*> kglui_interface::collect_items(int item_id, int type)
{
    std::vector<item*> out;
    if (item_id == invalid_id)
        return out;
    auto add = [&](container* c) {
        if (!c)
            return;
        auto found = c->find_all_by_id(item_id, 0);
        out.insert(out.end(), found.begin(), found.end());
    };
    add(main_menu_);
    add(background_menu_);
    add(status_bar_);
    for (message_box* b : message_boxes_)
        add(b);
    add(pop_up_);
    for (container* c : widgets_)
        add(c);
    if (type != 0)
        out.erase(std::remove_if(out.begin(), out.end(), [&](item* it) { return !check_item_type(it, type); }),
                  out.end());
    return out;
}

namespace {
item* first_named(const std::vector<item*>& items, const std::string& name)
{
    for (item* it : items)
        if (name.empty() || it->get_string_id() == name)
            return it;
    return nullptr;
}

// Asks the application's value provider for the item (id, name); true when
// it answered, with the value left in `e`.
bool ask_provider(const std::function<bool(event&)>& provider, int id, const std::string& name, event& e)
{
    e.id = id;
    e.string_id = name;
    return provider && provider(e);
}
} // namespace

bool kglui_interface::get_toggle_state(int id, const std::string& name, bool& out)
{
    if (event e; ask_provider(value_provider, id, name, e)) {
        out = e.b_value;
        return true;
    }
    item* it = first_named(collect_items(id, 3), name);
    if (it)
        out = static_cast<toggle*>(it)->state_;
    return it != nullptr;
}

bool kglui_interface::get_slider_value(int id, const std::string& name, double& out)
{
    if (event e; ask_provider(value_provider, id, name, e)) {
        out = e.d_value;
        return true;
    }
    item* it = first_named(collect_items(id, 4), name);
    if (it)
        out = static_cast<slider*>(it)->value_;
    return it != nullptr;
}

bool kglui_interface::get_ltc_value(int id, const std::string& name, double& out)
{
    if (item* it = first_named(collect_items(id, 5), name)) {
        out = static_cast<slider*>(it)->value_;
        return true;
    }
    event e;
    if (!ask_provider(value_provider, id, name, e))
        return false;
    out = e.d_value;
    return true;
}

bool kglui_interface::get_combo_index(int id, const std::string& name, int& out)
{
    if (item* it = first_named(collect_items(id, 12), name)) {
        out = static_cast<combo*>(it)->valid_index();
        return true;
    }
    event e;
    if (!ask_provider(value_provider, id, name, e))
        return false;
    out = e.i_value;
    return true;
}

bool kglui_interface::get_2d_value(int id, const std::string& name, double& a, double& b)
{
    if (item* it = first_named(collect_items(id, 15), name)) {
        std::tie(a, b) = static_cast<slider_2d*>(it)->value_;
        return true;
    }
    event e;
    if (!ask_provider(value_provider, id, name, e))
        return false;
    a = e.a_data;
    b = e.b_data;
    return true;
}

bool kglui_interface::is_focus_chain(const item* it) const
{
    for (const item* f = focused_item_; f; f = f->get_parent())
        if (f == it)
            return true;
    return false;
}

// ---- shortcuts ----

void kglui_interface::add_global_shortcut(const shortcut& s)
{
    register_shortcut(global_shortcuts_, s);
}

void kglui_interface::add_item_shortcut(int item_id, const shortcut& s)
{
    register_shortcut(item_shortcuts_[item_id], s);
}

std::vector<shortcut> kglui_interface::shortcuts_for_event(int event_id) const
{
    std::vector<shortcut> out;
    for (const shortcut& s : global_shortcuts_)
        if (s.event_id == event_id)
            out.push_back(s);
    for (const auto& [id, list] : item_shortcuts_)
        for (const shortcut& s : list)
            if (s.event_id == event_id)
                out.push_back(s);
    return out;
}

std::vector<shortcut> kglui_interface::search_global_shortcuts(const std::string& search) const
{
    if (search.empty())
        return global_shortcuts_;
    std::vector<shortcut> out;
    filter_shortcuts(*this, global_shortcuts_, out, search);
    return out;
}

std::map<int, std::vector<shortcut>> kglui_interface::search_item_shortcuts(const std::string& search) const
{
    if (search.empty())
        return item_shortcuts_;
    std::map<int, std::vector<shortcut>> out;
    for (const auto& [id, list] : item_shortcuts_) {
        std::vector<shortcut> found;
        filter_shortcuts(*this, list, found, search);
        if (!found.empty())
            out.emplace(id, std::move(found));
    }
    return out;
}

std::unique_ptr<signal<int, int>::token> kglui_interface::add_key_listener(key_listener listener)
{
    return key_signal_.connect(std::move(listener));
}

// ---- wildcard ----

bool wildcard_match(const std::string& pattern, const std::string& text)
{
    auto fold = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t back_p = std::string::npos;
    std::size_t back_t = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?'))
                ++p;
            if (p == pattern.size())
                return true;
            const char c = fold(pattern[p]);
            while (t < text.size() && fold(text[t]) != c)
                ++t;
            back_p = p;
            back_t = t;
            continue;
        }
        if (p < pattern.size() && (pattern[p] == '?' || fold(pattern[p]) == fold(text[t]))) {
            ++p;
            ++t;
            continue;
        }
        if (back_p == std::string::npos)
            return false;
        p = back_p;
        t = ++back_t;
        while (t < text.size() && fold(text[t]) != fold(pattern[p]))
            ++t;
        back_t = t;
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?'))
        ++p;
    return p == pattern.size();
}

} // namespace kesa::kglui
