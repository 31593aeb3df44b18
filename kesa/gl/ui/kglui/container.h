// The toolkit item that owns other items: the ordered children, the index of
// every descendant by id, the lookups and by-id value access the program
// uses to read and change controls, the hit search under a point, and the
// title bar, grip and scroll state that layout, input and drawing use.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kesa/gl/ui/kglui/item.h"

namespace kesa::gl {
class texture_rectangle;
class texture_ui;
template <class Vertex>
class gl_vertex_array;
struct gl_vertex_c4f_v2f;
} // namespace kesa::gl

namespace kesa::kglui {

class slider;
class slider_2d;
class slider_ltc;
class contextual_menu;
class pop_up_widget;
class button;
class label;
class line;
class toggle;
class combo;
class list;
class list_item;

/// The three flags of the hit search under a point.
struct hit_options {
    bool containers_only = false;     ///< plain items, scroll bars and the menu bar are never returned
    bool descend = true;              ///< child containers are searched
    bool pointer_targets_only = true; ///< only items whose pointer-target flag is set
};

/// What the interface uses for ordinary input and for Alt+click.
inline constexpr hit_options normal_hit{false, true, true};
inline constexpr hit_options alternative_hit{true, false, true};

/// Two ints and whether they were set.
struct saved_point {
    point value;
    bool has = false;
};

class container : public item {
public:
    container(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position);
    ~container() override;

    int get_kind() const override { return 2; }
    /// A plain container has no type id: reported, 0.
    int get_type() const override;
    point get_size() const override;
    void update_size() override;
    void set_visible(bool on) override;
    /// Empties the cached picture so that the next draw captures again.
    void on_draw_overlay(const point& position) override;
    void init_graphics() override;
    /// Fades, then draws the container (or its cached picture).
    void on_draw(const point& position, double alpha) override;
    /// The title shortened to the room the title-bar buttons leave, ending in "...".
    void fit_text() override;
    /// Draws the container alone into a PNG named after the prefix and its title.
    void save_screenshot(std::string prefix) override;
    /// Title-bar buttons, moving, resizing by the grip, wheel scrolling.
    bool on_mouse_event(const mouse_event& e) override;
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    void on_focus_lost(item* next) override;
    /// Ctrl+F4 closes a closable container.
    bool on_key(int key, const int& phase) override;
    /// The move step of a title-bar drag, with snapping to other panels and the screen.
    void drag_move(const mouse_event& e);
    void apply_event(const event& e) override;

    /// The `<container>` element, read here directly (not through the
    /// virtual reader) by the panels that wrap it.
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void read_container_xml(std::istream& is);
    std::ostream& write_container_xml(std::ostream& os) const;

    // Operations added by the container, in order.
    virtual void set_string_id(const std::string& text, bool recurse, bool force);
    virtual void set_zoomable(bool on, bool extra);
    virtual void show() { set_visible(true); }
    virtual void hide() { set_visible(false); }
    virtual void minimize();
    virtual void restore();
    virtual point get_title_bar_size() const;
    virtual void set_title_bar_height(int h) { title_bar_size_.y = h; }
    virtual void set_grip_size(int s) { grip_size_ = {s, s}; }
    virtual std::vector<item*> find_all_by_id(int id, int type);
    virtual std::vector<item*> collect_by_type(int type);
    virtual std::vector<item*> get_children() const { return children_; }
    virtual item* find_by_id_and_name(int id, const std::string& name, int type);
    virtual item* find_by_id(int id, int type);
    /// The deepest item under a point in container coordinates, or null.
    virtual item* item_at(const point& p, const hit_options& options);
    virtual item* child_at(int index) const;
    virtual item* child_at_of_type(int index, int type) const;
    virtual item* find_first_of_type(int type);
    virtual bool contains(const item* it) const;
    virtual void set_children_enabled(bool on);
    virtual void set_children_visible(bool on);
    virtual double get_slider_value(int id);
    virtual std::pair<double, double> get_slider_2d_value(int id);
    virtual bool get_toggle_state(int id);
    virtual int get_combo_index(int id);
    virtual bool set_slider_value(int id, double value, bool direct_only);
    virtual bool set_slider_ltc_value(int id, double value, bool direct_only);
    virtual bool set_slider_2d_value(int id, std::pair<double, double> value, bool direct_only);
    virtual bool set_toggle_state(int id, bool value, bool direct_only);
    virtual bool set_check_box_state(int id, bool value, bool direct_only);
    virtual bool set_combo_index(int id, int index, bool direct_only);
    virtual bool set_combo_value(int id, int value, bool direct_only);
    virtual bool set_item_text(int id, const std::string& text, bool direct_only);
    virtual void set_edge_offset(int n);
    virtual void set_item_spacing(int n);
    virtual void compute_layout();
    virtual void place_children();
    /// Background, clipped children, bars, frame, title bar and grip.
    virtual void draw_container(const point& position, double alpha);
    /// The children that overlap the visible area; disabled ones at half alpha.
    virtual void draw_children(const point& position, double alpha);
    virtual void clear_children(bool relayout);
    virtual void insert_item(int index, item* it);
    virtual void add_item(item* it);
    virtual void add_items(std::vector<item*>& items);
    virtual void remove_child(item* it, bool destroy);
    virtual void remove_children_at(const std::vector<int>& indices, bool destroy);
    virtual void remove_children(const std::vector<item*>& items, bool destroy);
    virtual void remove_child_at(int index, bool destroy);
    virtual void remove_children_range(int start, int count);
    virtual void set_menu_bar(std::shared_ptr<contextual_menu> menu);

    std::shared_ptr<contextual_menu> get_menu_bar() const { return menu_bar_; }
    void set_closable(bool on, int close_icon)
    {
        closable_ = on;
        close_icon_ = close_icon;
    }
    void set_fixed(bool on) { fixed_ = on; }
    void set_maximize_button(bool on) { maximize_button_ = on; }
    void set_flat_title_bar(bool on) { flat_title_bar_ = on; }
    void set_grip_corner(int corner) { grip_corner_ = corner; }
    bool is_minimizable() const { return minimizable_; }
    bool is_minimized() const { return minimized_; }
    bool is_maximized() const { return maximized_; }
    void set_maximized(bool on) { maximized_ = on; }
    bool is_title_bar_visible() const { return title_bar_visible_; }
    void set_title_bar_visible(bool on)
    {
        title_bar_visible_ = on;
        update_size();
    }
    /// A picture at the left end of the title (a copy of the handle is kept).
    void set_title_icon(const gl::texture_ui& texture);
    /// The title's picture; null when none was given.
    const std::shared_ptr<gl::texture_ui>& title_icon() const { return title_icon_; }
    void set_draw_background(bool on) { draw_background_ = on; }
    void set_border_color(const rgba& c)
    {
        own_border_color_ = true;
        border_color_ = c;
    }
    void set_geometry_cacheable(bool on) { geometry_cacheable_ = on; }
    gl::texture_rectangle* cached_picture() const { return cached_picture_.get(); }
    /// In front: the last top-level widget with no box open, or the last open box.
    bool is_in_front() const;
    /// The rounded rectangle (corner radius 15 % of the width) through the stencil buffer.
    void draw_rounded_background(const point& position, const point& size, const rgba& color);
    void set_resizable(bool on) { resizable_ = on; }
    void set_keep_aspect_ratio(bool on) { keep_aspect_ratio_ = on; }
    void set_help_button(bool on) { help_button_ = on; }
    void set_hide_on_focus_loss(bool on) { hide_on_focus_loss_ = on; }
    bool is_moving() const { return moving_; }
    bool is_resizing() const { return resizing_; }
    void set_unclipped(bool on) { unclipped_ = on; }
    /// How many of the children at indices 0 to n - 1 are visible.
    int count_visible_before(int n) const;
    /// Sets every child's forward-mouse flag; `recursive` also enters plain
    /// widgets (type 9) at every depth, never lists, tables or tab widgets.
    void set_children_forward_mouse(bool on, bool recursive);
    /// 0 top to bottom, 1 side by side, 2 grid; lays out again.
    void set_layout_direction(const int& direction);
    /// Shows or hides without raising, focusing or restoring the container;
    /// hidden, its fade becomes 0.
    void set_visible_in_place(bool on);
    /// Remembers the size and the content size for a later undock.
    void save_geometry();
    /// Takes back the remembered sizes, leaves the maximised state and asks
    /// for new geometry.
    void restore_geometry();
    /// Builds the container's event of that code (size as the two values) and emits it.
    void emit_event(int code);
    void remove_child_by_id(int id, bool destroy);
    /// Appends a row at the end of this list (refused unless it is one).
    void append_list_item(list_item* row);
    /// Inserts `row` at `index` of `target` one level deeper than `level` says.
    static void insert_list_item(list* target, list_item* row, int index, int level);
    // A copy of the template control, appended; the copy is returned.
    button* add_button_copy(const button& b);
    label* add_label_copy(const label& l);
    line* add_line_copy(const line& l);
    slider_2d* add_slider_2d_copy(const slider_2d& s);
    slider_ltc* add_slider_ltc_copy(const slider_ltc& s);
    toggle* add_toggle_copy(const toggle& t);
    combo* add_combo_copy(const combo& c);
    slider* add_slider_copy(const slider& s);
    /// The container or nearest ancestor whose vertical scroll bar is shown.
    container* find_scroll_container();
    /// Whether the local point lies on the resize grip.
    bool grip_hit(const point& p) const;
    float get_fade() const { return fade_; }
    void set_fade(float f) { fade_ = f; }
    int get_countdown() const { return countdown_; }
    void set_countdown(int n) { countdown_ = n; }
    slider* get_horizontal_scroll_bar() const { return horizontal_scroll_bar_.get(); }
    slider* get_vertical_scroll_bar() const { return vertical_scroll_bar_.get(); }
    std::size_t child_count() const { return children_.size(); }
    // In-place renaming of the title (container_title_edit.cpp).
    void set_title_editable(bool on) { title_editable_ = on; }
    bool is_title_editable() const { return title_editable_; }
    bool is_title_editing() const { return title_editing_; }
    pop_up_widget* title_editor() const { return label_editor_w_.get(); }
    /// Opens the title editor over the container (editable titles only).
    void start_title_edit();
    /// The editor's text (7) or closing (23) event.
    void on_title_edit_event(const event& e);
    /// The scroll shift of the children: content overflow times the bar values.
    point scroll_shift() const;

    // Layout and scrolling.
    /// Title width from the text.
    void update_title_width();
    /// Makes the bar on first need: a scroll-bar slider of range [0, 1].
    slider* ensure_scroll_bar(bool vertical);
    void on_scroll_bar_changed();
    /// Shifts every child by the scrolled part of the content.
    void apply_scroll_offsets();
    /// Only while the bar is shown; clamped to the bar's range.
    void set_scroll_value(double v);
    void set_horizontal_scroll_value(double v);
    static void scroll_to_index(container* c, int index, int count);
    int vertical_scroll_offset() const;
    double horizontal_scroll_fraction() const;
    /// One wheel step (state 5 up, 6 down); false when nothing scrolled.
    bool scroll_by_wheel(int state);
    void set_fold_items(bool on, const std::vector<item*>& items);
    void toggle_fold();
    bool is_folded() const { return folded_; }
    bool is_foldable() const { return foldable_; }
    void set_layout_mode(int mode) { layout_mode_ = mode; }
    int get_layout_mode() const { return layout_mode_; }
    int get_edge_offset() const { return edge_offset_; }
    int get_item_spacing() const { return item_spacing_; }
    bool is_closable() const { return closable_; }
    void set_child_alignment(int alignment) { child_alignment_ = alignment; }
    void set_scroll_modes(int horizontal, int vertical)
    {
        horizontal_scroll_mode_ = horizontal;
        vertical_scroll_mode_ = vertical;
    }
    point get_content_size() const { return content_size_; }
    bool horizontal_bar_shown() const { return horizontal_scroll_shown_; }
    bool vertical_bar_shown() const { return vertical_scroll_shown_; }

protected:
    friend class kglui_interface;
    // Registration of descendants in the id index, here and up the tree.
    static void register_item(container* c, item* it);
    static void register_in_ancestors(container* c, item* it);
    static void unregister_item(container* c, item* it);
    static void unregister_in_ancestors(container* c, item* it);
    // The present title-bar button under a local point: 1 close, 2 maximise,
    // 3 minimise, 4 help, 5 fold; 0 none.
    int title_button_at(const point& p) const;
    bool in_title_bar(const point& p) const;
    void start_move();
    // Minimises or restores, with the event that says which.
    void toggle_minimized();
    void resize_drag(const mouse_event& e);
    // A panel's minimum size: the title bar over the grip height, or the grip height alone.
    void set_panel_min_size();
    // Draws into the frame and copies the frame's pixels into the cached picture.
    void draw_and_capture(const point& position, double alpha);
    // One title-bar button at `offset` from the title's right end; the offset grows by the grip width.
    void draw_title_button(const point& position, int skin_index, int state, bool pressed, int& offset);
    void draw_title_bar(const point& position, double alpha, bool front);
    void draw_frame(const point& position, bool front);
    void draw_grip(const point& position);
    void clear_top_maximized();
    // Detaches a direct child (index and parent pointer); deletes it when asked.
    void detach_child(item* child, bool destroy);
    // One child framed by `<ii>`: recreated from its root tag and added.
    void read_child(std::istream& is, std::string& token);
    // Items of `type` with that id: the direct children, or the index.
    std::vector<item*> targets(int id, int type, bool direct_only, bool& found);

    std::vector<item*> children_;
    std::shared_ptr<contextual_menu> menu_bar_;
    point content_size_;
    point title_bar_size_{0, default_item_height};
    float fade_ = 1.0f;
    int edge_offset_ = 2;
    rgba border_color_{1, 1, 1, 0.25};
    int item_spacing_ = 2;
    bool title_bar_visible_;
    bool fixed_;
    bool closable_;
    int close_icon_ = 12;
    bool minimized_ = false;
    bool minimizable_;
    bool maximize_button_ = false;
    bool maximized_ = false;
    bool help_button_ = false;
    bool ms_flag_ = false;
    bool resizable_ = false;
    bool grip_hovered_ = false;
    bool keep_aspect_ratio_ = false;
    bool resizing_ = false;
    bool moving_ = false;
    saved_point old_position_;
    saved_point old_size_;
    saved_point old_container_size_;
    point grip_size_{16, 16};
    int horizontal_scroll_mode_ = 0;
    int vertical_scroll_mode_ = 0;
    std::unique_ptr<slider> horizontal_scroll_bar_;
    bool horizontal_scroll_shown_ = false;
    std::unique_ptr<slider> vertical_scroll_bar_;
    bool vertical_scroll_shown_ = false;
    bool minimize_pressed_ = false;
    bool maximize_pressed_ = false;
    bool help_pressed_ = false;
    bool close_pressed_ = false;
    bool fold_pressed_ = false;
    bool folded_ = false;
    bool foldable_ = false;
    bool draw_background_ = false;
    bool own_border_color_ = false;
    int layout_mode_ = 0;
    int child_alignment_ = 0;
    int grip_corner_ = 10;
    bool unclipped_ = false;
    bool title_editable_ = false;
    bool title_editing_ = false;
    std::unique_ptr<pop_up_widget> label_editor_w_;
    bool hide_on_focus_loss_ = false;
    std::vector<item*> fold_items_;
    bool flat_title_bar_ = false;
    int countdown_ = 0;
    std::set<std::pair<int, item*>> item_index_;
    std::shared_ptr<gl::texture_ui> title_icon_;
    std::unique_ptr<gl::gl_vertex_array<gl::gl_vertex_c4f_v2f>> background_buffer_;
    std::unique_ptr<gl::texture_rectangle> cached_picture_;
};

} // namespace kesa::kglui
