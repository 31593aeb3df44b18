// The base of every element of the in-GL toolkit: id and name, text and its
// fitted form, size with bounds, position in the parent, visibility, focus
// and hover flags, own shortcuts, drag and drop acceptance, font, colours
// and the callback that receives the item's events.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kesa/font/font_manager.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/geometry_range.h"
#include "kesa/gl/ui/kglui/shortcut.h"

namespace kesa::gl {
class texture_ui;
class texture_indexed;
} // namespace kesa::gl

namespace kesa::kglui {

class container;
class contextual_menu;

/// The font an item draws with (name, size in pixels, scale, flag).
using font_description = font_desc;

/// The program-wide default item size.
inline constexpr int default_item_width = 120;
inline constexpr int default_item_height = 16;

using rgba = std::array<double, 4>;

/// The toolkit's millisecond clock for fades, tooltips and visibility
/// changes: the monotonic clock unless a test set another source.
std::int64_t ui_now_ms();
/// Replaces the clock (null: the monotonic clock again).
void set_ui_clock(std::function<std::int64_t()> clock);

namespace detail {
struct life {};
} // namespace detail

/// A reference to an item that knows whether the item still lives: what a
/// queued action, a pop-up's opener or a page's tab owner keep.
class item_ref {
public:
    item_ref() = default;
    explicit item_ref(const item* it);
    /// The item, or null once it was destroyed (or when none was set).
    item* get() const;
    /// Set from an item (not an empty reference), dead or alive.
    bool is_set() const { return set_; }
    /// Set and since destroyed.
    bool expired() const { return set_ && life_.expired(); }

private:
    item* item_ = nullptr;
    std::weak_ptr<detail::life> life_;
    bool set_ = false;
};

/// One cached drawing of an item's text.
struct text_cache_record {
    std::string key;
    std::shared_ptr<void> rendered;
    float scale = 1.0f;
    bool flag = false;
    int value = 0;
};

class item {
public:
    item(const std::string& text, int id);
    /// Copies the description of another item (controls' copy constructors);
    /// the copy has no parent, no focus and no hover.
    item(const item& other);
    item& operator=(const item&) = delete;
    virtual ~item();

    /// 1 for plain items, 2 for containers.
    virtual int get_kind() const { return 1; }
    /// The class's type id (events carry it).
    virtual int get_type() const = 0;
    virtual void set_text(const std::string& text);
    virtual void set_text_alignment(const int& horizontal, const int& vertical);
    virtual point get_size() const { return size_; }
    virtual int get_width() const { return get_size().x; }
    virtual int get_height() const { return get_size().y; }
    virtual point get_min_size() const { return min_size_; }
    virtual point get_max_size() const { return max_size_; }
    /// Clamped to the bounds (the maximum wins); ends automatic sizing.
    virtual void set_size(int width, int height);
    virtual void set_size(point size) { set_size(size.x, size.y); }
    virtual void set_width(int width) { set_size(width, get_size().y); }
    virtual void set_height(int height) { set_size(get_size().x, height); }
    virtual void set_min_size(int width, int height);
    virtual void set_min_size(point size) { set_min_size(size.x, size.y); }
    virtual void set_min_width(int width) { set_min_size(width, min_size_.y); }
    virtual void set_min_height(int height) { set_min_size(min_size_.x, height); }
    virtual void set_max_size(int width, int height);
    virtual void set_max_size(point size) { set_max_size(size.x, size.y); }
    virtual void set_max_width(int width) { set_max_size(width, max_size_.y); }
    virtual void set_max_height(int height) { set_max_size(max_size_.x, height); }
    virtual bool get_auto_size() const { return auto_size_; }
    virtual void set_auto_size(bool on);
    /// Lays the item out, then asks the parent to do the same.
    virtual void update_size();
    virtual void lock_update() { update_locked_ = true; }
    virtual void unlock_update(bool refresh);
    /// Fits the displayed text into the width, ending it with "...".
    virtual void fit_text();
    virtual void set_enabled(bool on) { enabled_ = on; }
    virtual void set_visible(bool on);
    /// Writes a picture of the item; plain items write nothing.
    virtual void save_screenshot(std::string prefix);
    virtual bool accepts_drop(const drag_payload& drag) const;
    virtual void set_tooltip(const std::string& text);
    virtual std::string get_tooltip() const { return tooltip_; }
    virtual void set_tooltip_picture(gl::texture_indexed& picture);
    virtual gl::texture_ui* get_tooltip_picture() const { return tooltip_picture_.get(); }
    virtual void set_contextual_menu(std::shared_ptr<contextual_menu> c_menu);
    virtual void clear_contextual_menu() { contextual_menu_.reset(); }
    virtual void set_pointer_target(bool on) { pointer_target_ = on; }
    /// Whether the point (item coordinates) lies in the item.
    virtual bool hit_test(const point& p) const;
    /// The drawing entry of the containers: first-use set-up, geometry, then `on_draw`.
    virtual void draw(const point& position, double alpha);
    virtual void read_xml(std::istream& is);
    virtual std::ostream& write_xml(std::ostream& os) const;
    virtual void init_graphics() {}
    virtual void on_draw(const point&, double) {}
    virtual void on_draw_overlay(const point& position);
    virtual void set_parent(container* parent);
    virtual void set_style(int style) { style_ = style; }
    /// Own shortcuts, then the copy and paste keys; true when one fired.
    virtual bool on_key(int key, const int& phase);
    virtual bool on_char(int) { return false; }
    virtual bool on_mouse_event(const mouse_event&) { return false; }
    virtual void on_mouse_enter(const point& local);
    virtual void on_mouse_leave();
    virtual void on_focus_gained(item* focused);
    virtual void on_focus_lost(item* next);
    virtual void on_drag_over(const drag_payload& drag, const point& position);
    virtual void on_drag_leave() { drop_hover_ = false; }
    virtual void on_drop(const drag_payload& drag, const point& position);
    /// Takes a value from an event delivered to the item; nothing here.
    virtual void apply_event(const event&) {}

    container* get_parent() const { return parent_; }
    point get_position() const { return position_; }
    void set_position(int x, int y);
    void set_position(point p) { set_position(p.x, p.y); }
    void set_placement(int placement) { placement_ = placement; }
    int get_placement() const { return placement_; }
    void set_layer(int layer) { layer_ = layer; }
    int get_layer() const { return layer_; }
    void set_use_theme_colors(bool on) { use_theme_colors_ = on; }
    /// The control draws its text in this colour from now on (not the default one).
    void set_text_color(const rgba& c)
    {
        text_color_ = c;
        use_theme_text_color_ = false;
    }
    /// Buttons and combos with the flag ask through a message box before they send.
    void set_ask_confirmation(bool on) { ask_confirmation_ = on; }
    void set_confirmation_message(const std::string& text) { confirmation_message_ = text; }
    /// Whether the last draw happened during the interface's current frame.
    bool was_drawn_this_frame() const;
    /// Changes the skin style number without refitting the control.
    void set_style_id(int style) { style_ = style; }
    void set_color(const rgba& c) { color_ = c; }
    void set_pressed_color(const rgba& c) { pressed_color_ = c; }
    /// Both colour sets (free and selected); theme colours off.
    void set_colors(const rgba& free, const rgba& selected)
    {
        color_ = free;
        pressed_color_ = selected;
        use_theme_colors_ = false;
    }
    const rgba& get_color() const { return color_; }
    const rgba& get_pressed_color() const { return pressed_color_; }
    bool uses_theme_colors() const { return use_theme_colors_; }
    void set_use_theme_text_color(bool on) { use_theme_text_color_ = on; }
    /// Write access to the show-text flag.
    bool& show_text_flag() { return show_text_; }
    void set_font(const font_description& font);
    const font_description& get_font() const { return font_; }
    /// The position in window coordinates: positions and offsets up to the root.
    point get_absolute_position() const;
    /// Emits an event of this item: queued as an action with the item's
    /// callback, or handed to the interface for dispatch.
    void fill_event(event e);
    void set_shortcuts(std::vector<shortcut> list) { shortcuts_ = std::move(list); }
    void set_callback(std::function<void(event)> cb) { callback_ = std::move(cb); }
    void set_drop_acceptance(bool on, std::vector<int> type_ids, std::vector<std::string> names);
    /// Appends a piece to list `list` of the geometry cache, growing the
    /// cache to that list first; a negative list adds nothing.
    void add_draw_range(int list, const geometry_range_entry& range);
    const geometry_cache& get_geometry_cache() const { return geometry_cache_; }

    int get_style() const { return style_; }
    point get_text_alignment() const { return text_alignment_; }
    bool shows_text() const { return show_text_; }
    int get_id() const { return id_; }
    void set_id(int id) { id_ = id; }
    const std::string& get_string_id() const { return str_id_; }
    void set_string_id_direct(const std::string& s) { str_id_ = s; }
    const std::string& get_text() const { return text_; }
    const std::string& get_display_text() const { return display_text_; }
    bool is_visible() const { return visible_; }
    bool is_enabled() const { return enabled_; }
    bool is_zoomable() const { return zoomable_; }
    void set_zoomable_flag(bool on) { zoomable_ = on; }
    bool is_hovered() const { return hovered_; }
    bool is_focused() const { return focused_; }
    bool is_drop_hover() const { return drop_hover_; }
    void set_drop_hover(bool on) { drop_hover_ = on; }
    bool is_pointer_target() const { return pointer_target_; }
    bool forwards_mouse() const { return forward_mouse_; }
    void set_forward_mouse(bool on) { forward_mouse_ = on; }
    void set_copy_paste_keys(bool on) { copy_paste_keys_ = on; }
    void set_text_as_tooltip(bool on) { text_as_tooltip_ = on; }
    point get_offset() const { return offset_; }
    void set_offset(point p) { offset_ = p; }
    const std::shared_ptr<contextual_menu>& get_contextual_menu() const { return contextual_menu_; }
    point get_text_size() const { return text_size_; }
    int get_cursor() const { return cursor_; }
    void set_cursor(int id) { cursor_ = id; }
    std::int64_t get_last_draw_frame() const { return last_draw_frame_; }
    std::int64_t get_visibility_time() const { return visibility_time_; }
    /// The alive reference of this item.
    item_ref ref() const { return item_ref(this); }

    /// The topmost ancestor when it is a container, else null.
    static container* get_root_widget(const item* it);
    /// The item and every ancestor are visible, and the toolkit is shown.
    static bool is_shown(const item* it);

protected:
    friend class container;
    friend class kglui_interface;
    friend class item_ref;

    // The alive token: item_refs watch it; released first thing in the destructor.
    std::shared_ptr<detail::life> life_;

    bool graphics_ready_ = false;
    container* parent_ = nullptr;
    std::int64_t visibility_time_ = 0;
    int id_;
    std::string str_id_;
    int style_ = 1;
    std::string text_;
    std::string display_text_;
    std::string text_before_edit_;
    bool show_text_ = true;
    text_cache_record text_cache_;
    bool enabled_ = true;
    bool visible_ = true;
    std::int64_t last_draw_frame_ = 0;
    int layer_ = 1;
    point position_;
    point offset_;
    int placement_ = 1;
    bool auto_size_ = true;
    bool update_locked_ = false;
    point size_{default_item_width, default_item_height};
    point min_size_{0, 0};
    point max_size_{2147483647, 2147483647};
    point text_size_;
    bool accepts_drops_ = false;
    std::vector<int> drop_type_ids_;
    std::vector<std::string> drop_type_names_;
    point drop_position_;
    bool ask_confirmation_ = false;
    std::string confirmation_message_;
    std::string tooltip_;
    std::shared_ptr<gl::texture_ui> tooltip_picture_;
    point tooltip_picture_size_;
    std::shared_ptr<contextual_menu> contextual_menu_;
    bool wheel_input_ = false;
    bool forward_mouse_ = false;
    bool text_as_tooltip_ = false;
    bool use_theme_colors_ = true;
    rgba color_{1, 1, 1, 1};
    rgba pressed_color_{1, 1, 1, 1};
    bool use_theme_text_color_ = true;
    rgba text_color_{0, 0, 0, 1};
    bool copy_paste_keys_ = false;
    bool pointer_target_ = true;
    bool hovered_ = false;
    bool focused_ = false;
    bool drop_hover_ = false;
    bool pressed_ = false;
    std::vector<shortcut> shortcuts_;
    std::function<void(event)> callback_;
    bool geometry_cacheable_ = false;
    bool geometry_dirty_ = true;
    bool zoomable_ = true;
    font_description font_;
    int cursor_ = 32512;
    point text_alignment_;
    geometry_cache geometry_cache_;

    /// The displayed text: the text cut to `limit` pixels, ending in "...".
    void fit_text_to(int limit);

private:
    // How a drag record matches: 0 no, 1 by numeric type, 2 by name.
    int drop_match(const drag_payload& drag) const;
};

} // namespace kesa::kglui
