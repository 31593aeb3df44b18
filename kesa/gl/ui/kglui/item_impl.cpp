#include "kesa/gl/ui/kglui/item.h"

#include <cmath>
#include <ostream>

#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/system/desktop.h"
#include "kesa/timing/clock.h"

namespace kesa::kglui {

namespace {
std::function<std::int64_t()>& clock_source()
{
    static std::function<std::int64_t()> source;
    return source;
}
} // namespace

std::int64_t ui_now_ms()
{
    const auto& source = clock_source();
    return source ? source() : timing::get_monotonic_ms();
}

void set_ui_clock(std::function<std::int64_t()> clock)
{
    clock_source() = std::move(clock);
}

// ---- item_ref ----

item_ref::item_ref(const item* it) : item_(const_cast<item*>(it)), set_(it != nullptr)
{
    if (it)
        life_ = it->life_;
}

item* item_ref::get() const
{
    return set_ && !life_.expired() ? item_ : nullptr;
}

// ---- construction ----

item::item(const std::string& text, int id)
    : life_(std::make_shared<detail::life>()), id_(id), text_(text), display_text_(text)
{
    font_ = kglui_interface::instance().default_font();
    KESA_ASSERT(id_ != -1);
    auto& fonts = font_manager::instance();
    if (fonts.get_font(font_)) {
        text_size_ = {fonts.text_width(text_, font_), fonts.get_line_height(font_)};
    }
    size_.x = std::max(size_.x, text_size_.x + 8);
}

item::item(const item& o)
    : life_(std::make_shared<detail::life>()), visibility_time_(o.visibility_time_), id_(o.id_), str_id_(o.str_id_),
      style_(o.style_), text_(o.text_), display_text_(o.display_text_), show_text_(o.show_text_),
      enabled_(o.enabled_), visible_(o.visible_), layer_(o.layer_), position_(o.position_), offset_(o.offset_),
      placement_(o.placement_), auto_size_(o.auto_size_), size_(o.size_), min_size_(o.min_size_),
      max_size_(o.max_size_), text_size_(o.text_size_), accepts_drops_(o.accepts_drops_),
      drop_type_ids_(o.drop_type_ids_), drop_type_names_(o.drop_type_names_),
      ask_confirmation_(o.ask_confirmation_), confirmation_message_(o.confirmation_message_), tooltip_(o.tooltip_),
      tooltip_picture_(o.tooltip_picture_), tooltip_picture_size_(o.tooltip_picture_size_),
      wheel_input_(o.wheel_input_), forward_mouse_(o.forward_mouse_), text_as_tooltip_(o.text_as_tooltip_),
      use_theme_colors_(o.use_theme_colors_), color_(o.color_), pressed_color_(o.pressed_color_),
      use_theme_text_color_(o.use_theme_text_color_), text_color_(o.text_color_),
      copy_paste_keys_(o.copy_paste_keys_), pointer_target_(o.pointer_target_), shortcuts_(o.shortcuts_),
      callback_(o.callback_), geometry_cacheable_(o.geometry_cacheable_), zoomable_(o.zoomable_), font_(o.font_),
      cursor_(o.cursor_), text_alignment_(o.text_alignment_)
{
}

item::~item()
{
    // Every item_ref to this item reads null from here on.
    life_.reset();
    if (kglui_interface::has_instance())
        kglui_interface::instance().forget_item(this);
    if (parent_)
        parent_->remove_child(this, false);
}

// ---- size and text ----

void item::set_size(int w, int h)
{
    if (w == size_.x && h == size_.y && !auto_size_)
        return;
    size_ = {w, h};
    size_.x = std::min(std::max(size_.x, min_size_.x), max_size_.x);
    size_.y = std::min(std::max(size_.y, min_size_.y), max_size_.y);
    auto_size_ = false;
    update_size();
}

void item::set_min_size(int w, int h)
{
    if (min_size_ == point{w, h})
        return;
    min_size_ = {w, h};
    max_size_.x = std::max(max_size_.x, w);
    max_size_.y = std::max(max_size_.y, h);
    size_.x = std::max(size_.x, w);
    size_.y = std::max(size_.y, h);
    update_size();
}

void item::set_max_size(int w, int h)
{
    if (max_size_ == point{w, h})
        return;
    max_size_ = {w, h};
    min_size_.x = std::min(min_size_.x, w);
    min_size_.y = std::min(min_size_.y, h);
    size_.x = std::min(size_.x, w);
    size_.y = std::min(size_.y, h);
    update_size();
}

void item::set_auto_size(bool on)
{
    auto_size_ = on;
    if (on)
        update_size();
}

void item::update_size()
{
    if (update_locked_)
        return;
    update_locked_ = true;
    if (auto_size_) {
        auto& fonts = font_manager::instance();
        int width = 8;
        int line = 0;
        if (fonts.get_font(font_)) {
            width = fonts.text_width(text_, font_) + 8;
            line = fonts.get_line_height(font_);
        }
        size_.y = static_cast<int>(std::trunc(1.25 * line));
        size_.x = std::min(std::max(width, min_size_.x), max_size_.x);
    }
    fit_text();
    if (parent_)
        parent_->update_size();
    update_locked_ = false;
}

void item::unlock_update(bool refresh)
{
    update_locked_ = false;
    if (refresh)
        update_size();
}

void item::fit_text()
{
    fit_text_to(get_size().x - 8);
}

void item::fit_text_to(int limit)
{
    auto& fonts = font_manager::instance();
    if (!fonts.get_font(font_)) {
        display_text_ = text_;
        return;
    }
    std::string shown;
    int width = 0;
    fonts.fit_text(text_, limit, font_, shown, width, "...");
    display_text_ = shown;
    text_size_ = {width, fonts.get_line_height(font_)};
}

void item::set_text(const std::string& text)
{
    if (text == text_)
        return;
    text_ = text;
    for (char& c : text_)
        if (c == '\n')
            c = ' ';
    display_text_ = text_;
    if (auto_size_)
        update_size();
    else
        fit_text();
    if (text_as_tooltip_)
        set_tooltip(text);
}

void item::set_text_alignment(const int& h, const int& v)
{
    text_alignment_ = {h, v};
}

void item::set_font(const font_description& font)
{
    if (!(font == font_))
        text_cache_.key.clear();
    font_ = font;
    if (auto_size_)
        update_size();
    else
        fit_text();
}

void item::set_visible(bool on)
{
    if (on == visible_)
        return;
    visibility_time_ = ui_now_ms();
    visible_ = on;
    if (parent_)
        parent_->update_size();
}

void item::save_screenshot(std::string) {}

void item::set_tooltip(const std::string& text)
{
    if (&text != &tooltip_)
        tooltip_ = text;
}

void item::set_contextual_menu(std::shared_ptr<contextual_menu> c_menu)
{
    if (c_menu == contextual_menu_)
        return;
    KESA_ASSERT(c_menu.get() == 0 || c_menu->get_parent() == 0,
                "item::set_contextual_menu : contextual menu already have a parent");
    contextual_menu_ = std::move(c_menu);
}

bool item::hit_test(const point& p) const
{
    const point s = get_size();
    return p.x >= 0 && p.x < s.x && p.y >= 0 && p.y < s.y;
}

void item::draw(const point& position, double alpha)
{
    if (!graphics_ready_) {
        graphics_ready_ = true;
        init_graphics();
    }
    if (geometry_dirty_) {
        on_draw_overlay(position);
        if (geometry_cacheable_)
            geometry_dirty_ = false;
    }
    on_draw(position, alpha);
    last_draw_frame_ = kglui_interface::instance().frame_count();
}

void item::on_draw_overlay(const point&)
{
    for (auto& layer : geometry_cache_)
        layer.clear();
}

void item::set_parent(container* parent)
{
    if (parent_)
        parent_->remove_child(this, false);
    parent_ = parent;
}

void item::set_position(int x, int y)
{
    position_ = {x, y};
    placement_ = 0;
}

point item::get_absolute_position() const
{
    point p;
    for (const item* it = this; it; it = it->parent_) {
        p.x += it->position_.x + it->offset_.x;
        p.y += it->position_.y + it->offset_.y;
    }
    return p;
}

// ---- keys, pointer and focus ----

bool item::on_key(int key, const int& phase)
{
    const auto mods = system::get_modifier_keys();
    for (const shortcut& s : shortcuts_) {
        if (!s.matches(key, mods.control, mods.alt, mods.shift, phase))
            continue;
        event e;
        e.event_type = event_types::shortcut_fired;
        e.string_id = str_id_;
        e.i_value = key;
        e.a_data = mods.control ? 1.0 : 0.0;
        e.b_data = mods.alt ? 1.0 : 0.0;
        e.c_data = mods.shift ? 1.0 : 0.0;
        if (s.event_id == invalid_id) {
            e.id = id_;
            e.type = get_type();
        } else {
            e.id = s.event_id;
        }
        fill_event(std::move(e));
        return true;
    }
    if (!copy_paste_keys_)
        return false;
    static const shortcut copy_key("Copy", "Global", 'C', true, false, false, invalid_id, 2, false);
    static const shortcut paste_key("Paste", "Global", 'V', true, false, false, invalid_id, 2, false);
    const std::pair<const shortcut*, int> built_in[] = {{&copy_key, event_types::copy},
                                                        {&paste_key, event_types::paste}};
    for (const auto& [s, code] : built_in) {
        if (!s->matches(key, mods.control, mods.alt, mods.shift, phase))
            continue;
        event e;
        e.event_type = code;
        e.id = id_;
        e.string_id = str_id_;
        e.type = get_type();
        fill_event(std::move(e));
        return true;
    }
    return false;
}

void item::on_mouse_enter(const point&)
{
    hovered_ = true;
    if (cursor_ != 32512)
        system::set_cursor(system::get_mouse(), static_cast<std::uint32_t>(cursor_));
}

void item::on_mouse_leave()
{
    hovered_ = false;
    if (cursor_ != 32512)
        system::set_cursor(system::get_mouse(), 32512);
}

void item::on_focus_gained(item* focused)
{
    focused_ = focused == this;
    if (parent_)
        parent_->on_focus_gained(focused);
}

void item::on_focus_lost(item* next)
{
    focused_ = false;
    if (parent_)
        parent_->on_focus_lost(next);
}

// ---- drag and drop ----

int item::drop_match(const drag_payload& drag) const
{
    for (int t : drop_type_ids_)
        if (t == drag.source_id)
            return 1;
    for (const std::string& n : drop_type_names_)
        if (n == drag.source_name)
            return 2;
    return 0;
}

bool item::accepts_drop(const drag_payload& drag) const
{
    return accepts_drops_ && drop_match(drag) != 0;
}

void item::on_drag_over(const drag_payload& drag, const point& position)
{
    drop_hover_ = false;
    if (drop_match(drag) != 0) {
        drop_position_ = position;
        drop_hover_ = true;
    }
}

void item::on_drop(const drag_payload& drag, const point& position)
{
    const int match = drop_match(drag);
    if (match != 0) {
        drop_position_ = position;
        event e;
        e.event_type = event_types::dropped;
        e.id = id_;
        e.string_id = str_id_;
        e.caller_id = drag.source_id;
        e.caller_string_id = drag.source_name;
        e.i_value = drag.source_id;
        e.s_value = drag.source_name;
        e.a_data = position.x;
        e.b_data = position.y;
        e.l_value = drag.indices;
        e.l_value_ids = drag.ids;
        if (match == 2)
            e.type = get_type();
        fill_event(std::move(e));
    }
    drop_hover_ = false;
}

void item::set_drop_acceptance(bool on, std::vector<int> type_ids, std::vector<std::string> names)
{
    accepts_drops_ = on;
    drop_type_ids_ = std::move(type_ids);
    drop_type_names_ = std::move(names);
}

// ---- events ----

void item::fill_event(event e)
{
    if (e.event_name.empty())
        e.event_name = text_;
    if (e.string_id.empty())
        e.string_id = str_id_;
    const auto mods = system::get_modifier_keys();
    e.key_modifiers_state = {mods.control, mods.alt, mods.shift};
    auto& ui = kglui_interface::instance();
    if (callback_)
        ui.queue_action(std::move(e), callback_, ref());
    else
        ui.queue_event(e);
}

// ---- helpers ----

container* item::get_root_widget(const item* it)
{
    if (!it)
        return nullptr;
    while (it->parent_)
        it = it->parent_;
    return it->get_kind() == 2 ? static_cast<container*>(const_cast<item*>(it)) : nullptr;
}

bool item::is_shown(const item* it)
{
    if (!it || !kglui_interface::instance().is_ui_shown())
        return false;
    for (; it; it = it->parent_)
        if (!it->visible_)
            return false;
    return true;
}

void item::set_tooltip_picture(gl::texture_indexed& picture)
{
    auto held = std::make_shared<gl::texture_ui>(false);
    held->assign(picture);
    tooltip_picture_ = std::move(held);
}

} // namespace kesa::kglui
