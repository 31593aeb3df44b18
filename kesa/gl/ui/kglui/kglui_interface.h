// The one object through which the program reaches the toolkit: the
// top-level widgets and their registry, item lookup by id, keyboard focus,
// hover and pop-ups, the window input entry and its dispatch to items, the
// event queues and their per-frame runner, undo of UI actions, keyboard
// shortcuts, the fullscreen state and the screenshot command.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/item.h"
#include "kesa/gl/ui/kglui/shortcut.h"
#include "kesa/gl/ui/kglui/skin.h"
#include "kesa/noncopyable.h"
#include "kesa/signal.h"
#include "kesa/singleton.h"
#include "kesa/undo_manager.h"

namespace kesa {
struct log_record;
}

namespace kesa::gl {
class fragment_program;
class texture;
}

namespace kesa::kglui {

class container;
class widget;
class menu;
class contextual_menu;
class status_bar;
class pop_up_widget;
class message_box;
struct hit_options;

/// The factory the container XML reader asks for children with unknown root
/// tags; the built-in one makes none.
class kglui_loader {
public:
    virtual ~kglui_loader() = default;
    /// A new item for an element with that root tag; null when none.
    virtual item* create_item(const std::string& /*root_tag*/) { return nullptr; }
};

/// A rectangle of ints.
struct rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// The process-wide fullscreen state of the foreground window.
struct fullscreen_state {
    /// Read by output windows that draw on other threads.
    std::atomic<bool> active{true};
    std::atomic<bool> resize_pending{false};
    int saved_left = 0;
    int saved_top = 0;
    int saved_right = 0;
    int saved_bottom = 0;
};
fullscreen_state& fullscreen();

class kglui_interface : public undoable_object, public singleton<kglui_interface>, public noncopyable {
public:
    using key_listener = std::function<void(int key, int state)>;

    // ---- undoable object ----
    std::string type_id() const override;
    std::unique_ptr<undo_action> make_counter_action(const undo_action& action) override;
    void apply_action(const undo_action& action) override;

    // ---- registry ----
    /// Appends a container (front-most) or shows one already there.
    void add_widget(container* c);
    void remove_widget(container* c, bool destroy);
    void set_foreground_container(container* c);
    container* last_widget() const;
    container* get_widget(int id, int type);
    int get_widget_id_of_item(int item_id);
    void show_all_widgets(bool shown);
    void hide_all_widgets();
    void cycle_widgets(bool forward);
    void set_main_menu(menu* m);
    void set_status_bar(status_bar* bar);
    void set_background_menu(contextual_menu* m);
    void set_drawing_suspended(bool on);
    bool drawing_suspended() const { return drawing_suspended_; }
    const std::vector<container*>& widgets() const { return widgets_; }
    /// Adds an open message box on top of the stack (the interface owns it).
    void add_message_box(message_box* box);
    /// Shows a box (owned from here on): it takes the focus, closes the
    /// pop-up and the menu, sets the modal state from its own flag and,
    /// with `center`, is centred. Null is ignored.
    void show_message_box(message_box* box, bool center = false);
    /// "Information Box" with one "OK" button (Enter).
    void show_information_box(const std::string& text, bool fixed, bool modal);
    /// "Confirmation Box": the confirm button (Enter) sends an event of `id`
    /// with `confirm_value` and b_value true, the cancel button (Escape)
    /// one with `cancel_value` and b_value false.
    void show_confirmation_box(int id, const std::string& name, const std::string& text, int confirm_value,
                               int cancel_value, const std::string& confirm_caption,
                               const std::string& cancel_caption, bool fixed);
    /// Moves a widget to the screen's centre (the left half's on a double-wide desktop).
    void center_widget(container* w);
    const std::vector<message_box*>& message_boxes() const { return message_boxes_; }
    void set_modal_open(bool on) { modal_open_ = on; }
    /// The factory of the container reader; null restores the built-in one.
    void set_loader(std::unique_ptr<kglui_loader> loader);
    kglui_loader* loader() const { return loader_.get(); }
    bool modal_open() const { return modal_open_; }

    int snap_distance() const { return snap_distance_; }
    void set_snap_distance(int d) { snap_distance_ = d; }
    menu* main_menu() const { return main_menu_; }
    status_bar* get_status_bar() const { return status_bar_; }
    contextual_menu* background_menu() const { return background_menu_; }
    int screen_width() const { return screen_size_.x; }
    int screen_height() const { return screen_size_.y; }
    point screen_size() const { return screen_size_; }
    float ui_scale() const { return ui_scale_; }
    float zoom(bool with_scale = false) const { return with_scale ? zoom_ * ui_scale_ : zoom_; }
    point pan() const { return pan_; }
    bool zooming() const { return zooming_; }
    double global_brightness() const { return std::max(global_brightness_, 1.0); }
    rgba& text_color() { return text_color_; }
    const rgba& theme_color() const { return theme_color_; }
    double widget_opacity() const { return widget_opacity_; }
    const font_description& default_font() const { return default_font_; }
    point window_origin() const { return window_origin_; }
    point mouse_position() const { return mouse_.position; }
    /// The pointer for items that do not follow the view zoom and pan.
    point fixed_mouse_position() const { return screen_fixed_position_; }
    int mouse_state() const { return mouse_.state; }
    int mouse_button() const { return mouse_.button; }
    const mouse_event& current_mouse_event() const { return mouse_; }
    const mouse_event& previous_mouse_event() const { return previous_mouse_; }
    std::int64_t frame_count() const { return frame_count_; }
    void advance_frame() { ++frame_count_; }
    bool is_ui_shown() const { return ui_shown_; }

    void set_window_origin(int x, int y) { window_origin_ = {x, y}; }
    void resize(int width, int height);
    void set_ui_scale(float s);
    void set_zoom(float z);
    void set_pan(int x, int y) { pan_ = {x, y}; }
    void set_global_brightness(double x);
    void set_text_color(const rgba& c) { text_color_ = c; }
    void set_ui_shown(bool on);
    void set_multisample(bool on) { multisample_ = on; }
    /// A point in drawable pixels (window origin already removed) in UI coordinates.
    point to_ui_point(point screen) const;
    void warp_pointer(point p);
    void fit_widgets_on_screen();
    void clear_display_areas() { display_areas_.clear(); }
    void add_display_area(const rect& r) { display_areas_.push_back(r); }
    const std::vector<rect>& display_areas() const { return display_areas_; }
    bool begin_gl_widget_render(int widget_id, int item_id);
    bool end_gl_widget_render(int widget_id, int item_id);
    void status_bar_notify(const log_record& record);

    // ---- lookup ----
    item* find_item(int widget_id, int item_id, int type);
    item* get_item(int item_id, int type);
    item* find_item_by_search(int item_id, const std::string& name, int type);
    std::vector<item*> collect_items(int item_id, int type);
    bool get_toggle_state(int id, const std::string& name, bool& out);
    bool get_slider_value(int id, const std::string& name, double& out);
    bool get_ltc_value(int id, const std::string& name, double& out);
    bool get_combo_index(int id, const std::string& name, int& out);
    bool get_2d_value(int id, const std::string& name, double& a, double& b);
    bool check_item_type(const item* it, int expected) const;
    bool is_focus_chain(const item* it) const;
    const std::map<int, int>& id_index() const { return id_index_; }

    // ---- input ----
    bool on_mouse(int x, int y, int button, int kind);
    bool on_mouse_move(int x, int y);
    virtual bool on_key(int key, int state);
    bool on_char(int character);
    void set_focus(item* it);
    item* focused_item() const { return focused_item_; }
    item* hovered_item() const { return hovered_item_; }
    item* drop_target() const { return drop_target_; }
    pop_up_widget* pop_up() const { return pop_up_; }
    void set_pop_up(pop_up_widget* p);
    void close_menu();
    /// Marks a menu-bar drop-down open (the menu bar calls it).
    void set_open_menu(menu* m);
    bool menu_open() const { return menu_open_; }
    menu* open_menu() const { return open_menu_; }
    void open_context_menu(contextual_menu* m);
    bool start_drag(const drag_payload& payload);
    bool drag_active() const { return drag_active_; }
    bool drop_accepted() const { return drop_accepted_; }
    const drag_payload& current_drag() const { return drag_payload_; }
    int key_phase() const { return key_phase_; }
    /// The item under the pointer in the reverse of the drawing order.
    item* item_at_pointer(const hit_options& options, bool raise);
    void set_color_picker(item* picker) { color_picker_ = picker; }
    item* color_picker() const { return color_picker_; }
    /// Opens the shared "Color Picker" pop-up (built on first use) for a
    /// target and sets its colour without an event.
    void show_color_picker(const std::string& title, const std::array<double, 4>& color, int target_id,
                           const std::string& target_name, int second_id, const std::string& second_name);
    /// Sets the open picker's colour and sends it as final; nothing without a picker.
    void pick_color(const std::array<double, 4>& color);
    /// Sets the open picker's colour without an event.
    void set_picker_color(const std::array<double, 4>& color);
    void hide_color_picker();
    /// The picker's pop-up is shown and is the front-most top-level widget.
    bool color_picker_in_front() const;

    // ---- events ----
    void queue_event(const event& e);
    /// Queues an action: `callback` runs with `e` in the next action phase,
    /// unless `owner` is set and died before.
    void queue_action(event e, std::function<void(event)> callback, item_ref owner = {});
    bool push_event(const event& e);
    void dispatch_event(event e);
    void deliver_event(const event& e);
    void queue_mouse_data(const mouse_data& record);
    /// The per-frame runner of the action, deferred and pending queues.
    bool execute_queued_events();
    std::size_t queued_action_count() const { return internal_events_.size(); }
    std::size_t pending_event_count() const { return pending_events_.size(); }
    std::size_t deferred_event_count() const { return deferred_events_.size(); }
    // ---- docking ----
    /// The display area for a widget: direction 0 the largest, -1 and +1 the
    /// neighbours of the nearest one; in UI coordinates. False when none.
    bool choose_display_area(const container* c, int direction, rect& out) const;
    /// Fits a top-level widget with a maximise button into a display area;
    /// true when it was docked.
    bool dock_widget(container* c, int direction);
    /// Gives a docked widget back its saved geometry; true when it had a
    /// maximise button and a display area was found.
    bool undock_widget(container* c, int direction);

    std::function<void(const event&)> event_handler;
    std::function<void(const mouse_data&)> mouse_data_handler;
    std::function<bool(event&)> value_provider;
    void (*event_callback)(const event&) = nullptr;
    void (*mouse_data_callback)(const mouse_data&) = nullptr;
    signal<const mouse_data&> mouse_signal;
    /// Key listeners, told of every key before anything else.
    [[nodiscard]] std::unique_ptr<signal<int, int>::token> add_key_listener(key_listener listener);

    // ---- workspaces and saved state ----
    /// Writes the layout of the top-level widgets into slot 0 to 4.
    bool store_workspace(int slot);
    /// Applies slot 0 to 4 (its built-in layout while it holds none); true
    /// when the text was read to its closing tag.
    bool apply_workspace(int slot);
    /// The five slots get the built-in layouts.
    void reset_workspaces();
    std::array<std::string, 5>& workspaces() { return workspaces_; }
    /// `<kglui_interface>`: the containers with these ids (every top-level
    /// one when none is given) and the global shortcuts.
    void write_interface_xml(std::ostream& os, const std::vector<int>& ids);
    /// `get_item` without the id index: neither read nor filled.
    item* get_item_unindexed(int id, int type);
    double raw_global_brightness() const { return global_brightness_; }
    void set_raw_global_brightness(double b) { global_brightness_ = b; }
    float color_brightness() const { return color_brightness_; }
    void set_widget_opacity_raw(double o) { widget_opacity_ = o; }
    /// The global UI alpha, clamped to [0, 1].
    void set_ui_alpha(float a);
    void set_highlight_color(const rgba& c) { light_color_ = c; }
    void set_dark_color(const rgba& c) { dark_color_ = c; }

    // ---- shortcuts ----
    void add_global_shortcut(const shortcut& s);
    void add_item_shortcut(int item_id, const shortcut& s);
    std::vector<shortcut> shortcuts_for_event(int event_id) const;
    std::vector<shortcut> search_global_shortcuts(const std::string& search) const;
    std::map<int, std::vector<shortcut>> search_item_shortcuts(const std::string& search) const;
    const std::vector<shortcut>& global_shortcuts() const { return global_shortcuts_; }

    // ---- fullscreen and screenshots ----
    bool is_fullscreen() const;
    bool leave_fullscreen();
    bool restore_fullscreen();
    void take_screenshots(bool all);

    // ---- skin ----
    /// Loads the skin, takes the font manager's default font as the default
    /// text style and builds the UI programs when they are missing.
    void load_skin(const std::string& folder);
    /// Loads the skin alone (Ctrl+Alt+Shift+F9 reloads from its last folder).
    void reload_skin(const std::string& folder);
    kglui::skin& get_skin() { return skin_; }

    // ---- UI program ----
    /// Compiles the rectangle-texture and 2D-texture UI programs once.
    void build_ui_programs();
    /// 0 fixed function, 1 rectangle textures, 2 2D textures, 3 distance-field
    /// text; a program that is not built leaves the mode at 0.
    void set_shader_mode(int mode);
    void end_shader_mode();
    int shader_mode() const { return shader_mode_; }
    /// The UI program of `mode` 1 (rectangle) or 2 (2D); null when not built.
    gl::fragment_program* ui_program(int mode) const;
    gl::fragment_program* current_program() const { return current_program_; }
    /// The theme colour scaled by intensity and alpha; both programs are told.
    void set_theme_color(int mode, float alpha, float intensity, bool ignore_global_brightness);
    /// `color` scaled by intensity and alpha; only the current program is told.
    void set_draw_color(const rgba& color, int mode, float alpha, float intensity, bool ignore_global_brightness);
    void set_color_brightness(float b) { color_brightness_ = b; }
    void set_sdf_text(float filter_size, bool premultiplied)
    {
        sdf_filter_size_ = filter_size;
        sdf_premultiplied_ = premultiplied;
    }
    /// The interface's current pair of 32-bit values; a background load
    /// started elsewhere (the shadow engine's) records it for its loader.
    std::array<std::int32_t, 2> value_pair() const { return {value_pair_[0].load(), value_pair_[1].load()}; }
    void set_value_pair(std::int32_t first, std::int32_t second)
    {
        value_pair_[0].store(first);
        value_pair_[1].store(second);
    }

    // ---- frame drawing ----
    /// Runs the frame's queued events, then draws every layer of widgets,
    /// the message boxes, the pop-up, the tooltip, the drag picture, the
    /// main menu and the status bar. The window's GL context is current.
    void draw();
    /// Pushes the projection (and an identity modelview) that maps UI
    /// coordinates into a width x height window, with the view zoom and pan
    /// when `zoomed`.
    void push_ui_projection(int width, int height, bool zoomed);
    /// A UI point in window pixels (top-left origin) under zoom, pan and scale.
    point to_screen(point p) const;
    /// The same for items that do not follow the view zoom and pan.
    point to_screen_fixed(point p) const;
    /// Window pixels back into UI coordinates (zoomed or screen-fixed).
    point from_screen(point p, bool zoomable) const;
    /// Draws `text` with its left baseline end at (x, y) in the text colour;
    /// the rendering is kept in `cache` and drawn again while the text is the same.
    void draw_text(text_cache_record& cache, float x, float y, const std::string& text, float alpha,
                   const font_description& font);
    /// Selects the UI program that samples `t` (rectangle or 2D) and binds it.
    void set_texture(gl::texture& t);
    /// The same; null leaves the current program mode.
    void set_texture(gl::texture* t);
    /// The colour of selected and pressed controls in theme-colour mode.
    static const rgba& accent_color();
    const rgba& light_color() const { return light_color_; }
    const rgba& dark_color() const { return dark_color_; }
    void set_theme_colors(const rgba& theme, const rgba& light, const rgba& dark)
    {
        theme_color_ = theme;
        light_color_ = light;
        dark_color_ = dark;
    }
    void set_widget_opacity(double o) { widget_opacity_ = o; }
    float modal_dim() const { return modal_dim_; }
    std::int64_t ui_shown_time() const { return ui_shown_time_; }
    container* tooltip_widget() const { return tooltip_widget_; }
    /// How many texts were rendered anew (not drawn from their cache).
    std::int64_t text_renders() const { return text_renders_; }

    // ---- bookkeeping ----
    /// Drops every reference the interface holds to a dying item.
    void forget_item(item* it);
    /// Connects the interface to the GL windows' input (and disconnects it).
    void connect_window_input();
    void disconnect_window_input();

private:
    friend class singleton<kglui_interface>;
    kglui_interface();
    ~kglui_interface() override;

    struct queued_action {
        event e;
        std::function<void(event)> callback;
        item_ref owner;
    };

    // Mouse handlers from `start` up its parents; returns handled. The walk
    // stops when a handler destroyed the item it ran for.
    // `forward_only`: go to the parent only while the item forwards mouse
    // input; otherwise also when the handler did not take it.
    bool call_mouse_handlers(item* start, bool forward_only);
    void update_hover(const hit_options& options);
    void fire_shortcut(const shortcut& s, int key, const std::string& name);
    bool key_chain(int key);
    void record_undo(const event& e);
    bool run_actions();
    bool dispatch_pending();
    // Docks (or undocks) a top-level widget with a maximise button.
    bool change_docking(container* c, int direction, bool dock);
    // The lookup past the id index; `fill_index` records where it was found.
    item* find_unindexed(int item_id, int type, bool fill_index, std::int64_t& warning_timer);
    void warn_throttled(const std::string& text, std::int64_t& last_ms, std::int64_t interval_ms);
    point ui_position(point window) const;
    point screen_fixed_position(point window) const;
    bool do_leave_fullscreen();
    void do_restore_fullscreen();
    void apply_focus(item* it);
    void draw_widget_layers();
    void draw_message_boxes(double brightness);
    void draw_tooltip();
    void draw_drag_picture();
    void draw_screen_pass();
    void set_program_brightness(double b);

    item* focused_item_ = nullptr;
    item* hovered_item_ = nullptr;
    item* drop_target_ = nullptr;
    std::vector<container*> widgets_;
    std::vector<message_box*> message_boxes_;
    container* tooltip_widget_ = nullptr;
    menu* main_menu_ = nullptr;
    contextual_menu* background_menu_ = nullptr;
    status_bar* status_bar_ = nullptr;
    pop_up_widget* pop_up_ = nullptr;
    std::map<int, int> id_index_;
    std::int64_t ui_shown_time_ = 0;
    bool ui_shown_ = true;
    bool modal_open_ = false;
    bool drawing_suspended_ = false;
    item* color_picker_ = nullptr;
    rgba theme_color_{1, 1, 1, 1};
    rgba light_color_{1, 1, 1, 1};
    rgba dark_color_{0, 0, 0, 1};
    float modal_dim_ = 0.0f;
    std::int64_t text_renders_ = 0;
    rgba text_color_{0, 0, 0, 1};
    double global_brightness_ = 1.0;
    double widget_opacity_ = 1.0;
    std::int64_t frame_count_ = 0;
    point screen_size_;
    bool multisample_ = false;
    point window_origin_;
    mouse_event mouse_;
    mouse_event previous_mouse_;
    point press_window_;
    point screen_fixed_position_;
    point screen_fixed_press_;
    bool menu_open_ = false;
    menu* open_menu_ = nullptr;
    std::int64_t last_motion_time_ = 0;
    bool tooltip_shown_ = false;
    bool drag_active_ = false;
    bool drop_accepted_ = false;
    drag_payload drag_payload_;
    bool zoom_enabled_ = true;
    bool zooming_ = false;
    bool wheel_zoom_ = true;
    point pan_;
    float zoom_ = 1.0f;
    point scale_offset_;
    float ui_scale_ = 1.0f;
    point saved_pan_;
    float saved_zoom_ = 1.0f;
    int snap_distance_ = 10;
    int last_key_ = -1;
    bool focus_after_press_ = false;
    int key_phase_ = 0;
    std::unique_ptr<kglui_loader> loader_;
    std::vector<queued_action> internal_events_;
    std::vector<event> pending_events_;
    std::vector<event> deferred_events_;
    std::vector<mouse_data> mouse_queue_;
    std::vector<shortcut> global_shortcuts_;
    std::map<int, std::vector<shortcut>> item_shortcuts_;
    std::vector<rect> display_areas_;
    font_description default_font_;
    kglui::skin skin_;
    std::unique_ptr<gl::fragment_program> ui_programs_[2]; ///< rectangle, 2D
    int shader_mode_ = 0;
    gl::fragment_program* current_program_ = nullptr;
    float color_brightness_ = 1.0f;
    float sdf_filter_size_ = 22.0f;
    bool sdf_premultiplied_ = false;
    std::atomic<std::int32_t> value_pair_[2] = {0, 0};
    signal<int, int> key_signal_;
    std::int64_t last_long_lookup_warning_ = 0;
    std::int64_t last_unindexed_warning_ = 0;
    std::array<std::string, 5> workspaces_;
    std::int64_t last_search_warning_ = 0;
    mutable std::int64_t last_type_warning_ = 0;
    std::int64_t last_runner_warning_ = 0;
    bool long_lookup_noted_ = false;
    bool search_noted_ = false;
    mutable bool type_noted_ = false;
    bool runner_noted_ = false;
    struct window_sink;
    std::unique_ptr<window_sink> sink_;
};

/// Whether `text` matches `pattern` ("*" any run, "?" one character), ignoring ASCII case.
bool wildcard_match(const std::string& pattern, const std::string& text);

} // namespace kesa::kglui
