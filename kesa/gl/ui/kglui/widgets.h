// The panels and controls the toolkit's spine itself touches: movable panels
// and GL panels, pop-ups, menus, the status bar, message boxes, tab widgets
// and the value-carrying controls the by-id queries read and write. Here
// they carry their type ids and the members the spine uses; their own
// behaviour (construction defaults, drawing, input) comes with each control.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kesa/gl/ui/kglui/container.h"

namespace kesa {
struct log_record;
}

namespace kesa::timing {
class time;
}

namespace kesa::gl {
class framebuffer;
class texture;
class texture_rectangle;
class texture_ui;
}

namespace kesa::kglui {

class tab_widget;
class sub_menu_toggle;
class sub_contextual_menu_toggle;
class menu_button;
class menu_toggle;

/// A movable panel (type 9).
class widget : public container {
public:
    widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position);
    /// A page leaves its tab widget's page list as it dies.
    ~widget() override;
    int get_type() const override { return 9; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// A null item is ignored without a report.
    void add_item(item* it) override;
    bool is_minimized() const { return minimized_; }
    /// Switching it off restores a minimised panel.
    void set_minimizable(bool on);
    void set_wheel_input(bool on) { wheel_input_ = on; }
    /// The tab widget holding this panel as a page; null when none or when it died.
    tab_widget* tab_owner() const;
    void set_tab_owner(tab_widget* owner);

private:
    item_ref tab_owner_;
};

/// A panel showing GL content rendered into its own texture (type 17).
class widget_gl : public container {
public:
    widget_gl(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position);
    ~widget_gl() override;
    int get_type() const override { return 17; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// A left press sends code 1, a left double click code 5; both are handled.
    bool on_mouse_event(const mouse_event& e) override;
    void on_mouse_leave() override;
    /// The content size follows the panel; the children are not laid out.
    void compute_layout() override;
    /// Draws the content texture over the body.
    void draw_children(const point& position, double alpha) override;
    /// The body below the title bar, inside the edge.
    point get_content_size() const;
    /// Binds the content framebuffer with a texture of the content size and
    /// clears it; false when there is nothing to render into.
    bool begin_render();
    /// Unbinds the framebuffer and restores the viewport.
    void end_render();
    gl::texture_rectangle* content_texture() const { return content_texture_.get(); }
    bool ignore_global_brightness() const { return ignore_global_brightness_; }
    void set_ignore_global_brightness(bool on) { ignore_global_brightness_ = on; }

private:
    bool ignore_global_brightness_ = true;
    std::unique_ptr<gl::texture_rectangle> content_texture_;
    std::unique_ptr<gl::framebuffer> content_framebuffer_;
    bool rendering_ = false;
    int saved_viewport_[4] = {};
};

/// A panel of live pictures in a grid of GL cells of one size, every cell
/// carrying the preview id (type 47). The owner sets the cell count and
/// renders each picture into its cell once per frame.
class multipreview_widget : public widget {
public:
    /// Starts without cells, cells of 150 x 150, names and formats shown,
    /// grid layout, resizable, inner spacing 2.
    multipreview_widget(const std::string& name, int id, int preview_id, bool visible, bool title_bar_visible,
                        bool fixed);
    int get_type() const override { return 47; }
    point get_cell_size() const { return cell_size_; }
    /// New cells take it at once, existing ones at their next picture; the
    /// panel lays out again when it changed.
    void set_cell_size(point size);
    bool get_show_names() const { return show_names_; }
    void set_show_names(bool on) { show_names_ = on; }
    bool get_show_formats() const { return show_formats_; }
    void set_show_formats(bool on) { show_formats_ = on; }
    /// Removes the cells past `n` or appends missing ones; a negative count
    /// changes nothing.
    void set_preview_count(int n);
    /// Sizes the panel, fits `n` square cells in a grid into it and makes
    /// sure there are exactly `n` cells.
    void fit_cells(int n, int width, int height);
    /// Renders `picture` (may be null or invalid) into cell `index`: fitted
    /// with its aspect ratio kept, the name at the top left, the format text
    /// at the bottom right, a frame red and 2 pixels wide when `selected`.
    /// A cell scrolled out of view keeps its last picture.
    void draw_preview(gl::texture* picture, point size, int rate, const std::string& name, int number, int index,
                      bool selected);
    /// "1920x1080", with "@60" added for a positive rate.
    static std::string format_text(point size, int rate);

    /// Not 0: a picture larger than its cell asks the UI program to downscale.
    int downscale_ = 0;

private:
    int preview_id_;
    point cell_size_{150, 150};
    bool show_names_ = true;
    bool show_formats_ = true;
};

/// The one open pop-up: a drop-down, a contextual menu, a colour picker (type 39).
class pop_up_widget : public widget {
public:
    pop_up_widget(const std::string& name, int id);
    /// Unnamed, without identity, visible, kept for `owner` (not owned).
    explicit pop_up_widget(item* owner);
    int get_type() const override { return 39; }
    /// The item it was opened for; null when none or when that item died.
    item* owner() const { return owner_.get(); }
    void set_owner(item* it) { owner_ = item_ref(it); }

private:
    item_ref owner_;
};

/// A menu bar (type 24).
class menu : public container {
public:
    menu(const std::string& name, int id);
    ~menu() override;
    int get_type() const override { return 24; }
    label* title_label() const { return title_.get(); }
    /// The bar's background, its entries clipped to its inside, its own text
    /// right-aligned; nothing for an empty bar.
    void draw_container(const point& position, double alpha) override;

    // ---- drop-downs (menu_input.cpp) ----
    /// Appends a drop-down (owned from here on; null does nothing) under a
    /// new title showing its text.
    void add_menu(contextual_menu* m);
    /// Closes every drop-down first, then shows or hides the bar.
    void set_visible(bool on) override;
    /// A press on a title opens its drop-down and makes the bar the active
    /// one; a press on the active bar closes it.
    bool on_mouse_event(const mouse_event& e) override;
    /// Highlights the title under the pointer; on the active bar it opens
    /// that title's drop-down and closes the others.
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    /// The bar, its children and its drop-downs with their content.
    bool contains(const item* it) const override;
    /// The titles (the bar's own children), then the drop-downs.
    std::vector<item*> get_children() const override;
    std::size_t menu_count() const { return sub_menus_.size(); }
    contextual_menu* drop_down(std::size_t i) const { return i < sub_menus_.size() ? sub_menus_[i].get() : nullptr; }
    sub_menu_toggle* title(std::size_t i) const { return i < titles_.size() ? titles_[i] : nullptr; }
    /// Opens title `i`'s drop-down under it as the interface's pop-up.
    void open_title(std::size_t i);
    /// Closes every title and hides its drop-down.
    void close_titles();

private:
    int title_at(const point& local) const;
    std::vector<std::unique_ptr<contextual_menu>> sub_menus_;
    std::vector<sub_menu_toggle*> titles_;
    std::unique_ptr<label> title_;
};

/// A menu opened for an item (type 26).
class contextual_menu : public pop_up_widget {
public:
    contextual_menu(const std::string& name, int id);
    /// A menu that keeps `owner` (not owned).
    contextual_menu(const std::string& name, int id, item* owner);
    int get_type() const override { return 26; }
    /// The item for which the menu opens; passed on to sub-menus.
    virtual void set_caller(int id, const std::string& name);
    /// Fires the opening event (24) with the caller's id and name.
    virtual void on_open();
    int caller_id() const { return caller_id_; }
    const std::string& caller_name() const { return caller_name_; }
    /// Removes the children, then deletes every entry and empties both lists.
    void clear_entries();
    /// Removes the children and the entries, then adds a new inner panel.
    void reset();
    /// Takes an entry (the menu owns it).
    void add_entry(item* entry) { entries_.emplace_back(entry); ++entry_count_; }
    std::size_t entry_count() const { return entries_.size(); }
    container* inner_panel() const { return inner_panel_; }

    // ---- entries, choice and nested menus (contextual_menu_input.cpp) ----
    /// Appends a copy of the entry at the common entry width.
    menu_button* add_button(const menu_button& b);
    menu_toggle* add_toggle(const menu_toggle& t);
    /// Nests a menu (owned from here on) behind a new entry showing its text.
    void insert_item(contextual_menu* m);
    /// A faint horizontal line between entries.
    void add_separator();
    /// Hides every nested menu and closes their entries first.
    void set_visible(bool on) override;
    /// The entries' panel and the open nested menus count as the menu.
    bool hit_test(const point& p) const override;
    /// The release on an enabled entry chooses it.
    bool on_mouse_event(const mouse_event& e) override;
    /// Highlights the entry under the pointer and opens its nested menu.
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    void set_edge_offset(int n) override;
    void set_item_spacing(int n) override;
    /// The entry at a point of the menu (entries do not take the pointer).
    item* entry_at(const point& local) const;
    int entry_width() const { return entry_width_; }
    bool opened_left() const { return opened_left_; }
    std::size_t sub_menu_count() const { return sub_menus_.size(); }
    contextual_menu* sub_menu(std::size_t i) const { return i < sub_menus_.size() ? sub_menus_[i] : nullptr; }

private:
    void add_at_entry_width(item* entry);
    void open_sub_menu(std::size_t i);
    std::vector<contextual_menu*> sub_menus_;
    std::vector<sub_contextual_menu_toggle*> sub_menu_toggles_;
    int entry_width_ = 0;
    bool opened_left_ = false;

    int caller_id_ = invalid_id;
    std::string caller_name_;
    std::vector<std::unique_ptr<item>> entries_;
    std::vector<item*> second_entries_;
    int entry_count_ = 0;
    int selection_ = -1;
    container* inner_panel_ = nullptr;
};

/// The bar along the bottom of the screen (type 31).
class status_bar : public container {
public:
    /// A bar of three labels (left, middle, right) between two separators.
    status_bar(const std::string& name, int id);
    int get_type() const override { return 31; }
    /// The container drawing with the alpha scaled by the opacity factor.
    void draw_container(const point& position, double alpha) override;
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    /// Gives the three labels their share of the bar's width and places
    /// them and the separators side by side.
    void layout_sections();
    using container::set_size;
    /// Sets the size, then lays the sections out.
    void set_size(int width, int height) override;
    virtual void set_size_from_vector(point size) { set_size(size.x, size.y); }
    void set_left_text(const std::string& text);
    void set_center_text(const std::string& text);
    void set_right_text(const std::string& text);
    /// A left double click sends event 0 with the section (0, 1, 2; -1 in a gap).
    bool on_mouse_event(const mouse_event& e) override;
    /// The section under a local x: 0 left, 1 centre, 2 right, -1 none.
    int section_at(int x) const;
    label* section_label(int index) const;
    line* separator(int index) const;
    float opacity_factor() const { return opacity_factor_; }
    /// Shows a log record in the message display.
    virtual void show_log_record(const log_record& record);
    const std::string& message() const { return message_; }
    int message_level() const { return message_level_; }

private:
    std::string message_;
    int message_level_ = 0;
    float opacity_factor_ = 0.3f;
    bool fade_when_away_ = true;
    float weights_[3] = {0.2f, 0.6f, 0.2f};
    label* labels_[3] = {};
    line* lines_[2] = {};
    bool laying_out_ = false;
};

/// One button of a message box: an empty caption means no button.
struct message_box_button {
    std::string caption;
    int result = 0;
    event e; ///< sent on a press unless it is the default event
    int key_code = -1;
};

/// A push button (type 2): a skin picture (style 1 and others), a flat
/// rectangle (15, 46) or its own texture (-1), sending one event per activation.
class button : public item {
public:
    button(const std::string& caption, int id);
    button(const button& other);
    ~button() override;
    int get_type() const override { return 2; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// Styles 1, 15 and 46 show the text; any other hides it and takes the
    /// size of its free skin picture when there is one.
    void set_style(int style) override;
    /// Press, drag off and back, release inside (edges inclusive); only the left button.
    bool on_mouse_event(const mouse_event& e) override;
    void on_draw_overlay(const point& position) override;
    void on_draw(const point& position, double alpha) override;
    /// Sends the activation event, or opens the confirmation box first when asked.
    virtual void activate();
    /// The picture drawn in style -1 (shared with the caller).
    void set_icon_texture(std::shared_ptr<gl::texture_rectangle> t) { icon_texture_ = std::move(t); }
    bool is_pressed() const { return pressed_; }
    point last_mouse_position() const { return last_mouse_position_; }

    bool action_on_mouse_down_ = false;
    bool send_event_on_button_hold_ = false;

protected:
    /// The event one activation sends.
    virtual event activation_event() const;
    void draw_text_part(const point& p, double alpha);

    point last_mouse_position_;
    std::vector<float> vertices_; ///< u, v, x, y per vertex
    std::shared_ptr<gl::texture_rectangle> icon_texture_;
};

/// The expand arrow a list places before a row (type 2).
class sub_list_button : public button {
public:
    sub_list_button(const std::string& caption, int id) : button(caption, id) {}
    void on_draw_overlay(const point&) override {}
    void on_draw(const point& position, double alpha) override;
    int row_index_ = -1;
    bool collapsed_ = false;

protected:
    event activation_event() const override;
};

/// One laid-out line of a label.
struct label_line {
    text_cache_record text_cache;
    std::string label_string_;
    int label_width = 0;
};

/// Text modes of a label.
namespace label_text_mode {
inline constexpr int plain = 0;
inline constexpr int search = 1;
inline constexpr int multi_line = 2;
inline constexpr int decimal = 3;
inline constexpr int number_pair = 4;
inline constexpr int expression = 5;
inline constexpr int time_code = 6;
inline constexpr int regex = 7;
inline constexpr int wrapped = 8;
} // namespace label_text_mode

/// The toolkit's text item (type 21): one or more display lines, bare, framed
/// (15, 16, 18), on a skin picture or as a search field (185).
class label : public item {
public:
    label(const std::string& text, int id);
    label(const label& other);
    ~label() override;
    int get_type() const override { return 21; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// Ignored while editing; an equal text changes nothing.
    void set_text(const std::string& text) override;
    /// The text styles (15, 16, 18, 46, 95, 185) draw the text.
    void set_style(int style) override;
    point get_size() const override;
    void update_size() override { fit_to_text(); }
    void on_draw_overlay(const point& position) override;
    void on_draw(const point& position, double alpha) override;
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    bool on_mouse_event(const mouse_event& e) override;
    /// A text-changed event (type 7) for this label's id sets its text.
    void apply_event(const event& e) override;

    /// Stores the text and lays it out into display lines (every text change).
    void apply_text(const std::string& text);
    /// With automatic size, the size follows the text; the parent relays out.
    void fit_to_text();
    /// One line of the text as display lines (wrapped in mode 8).
    std::vector<label_line> split_line(const std::string& text);
    /// Breaks lines wider than `available` at blanks, or between characters.
    static std::vector<label_line> wrap_lines(const std::vector<label_line>& lines, int available,
                                              const font_description& font);
    void set_text_mode(int mode);
    void set_text_with_mode(int mode, const std::string& placeholder);
    void set_editable(bool on);
    /// Edit mode; leaving it sends the text-changed event.
    void set_editing(bool on);
    bool is_editing() const { return editing_; }
    bool is_editable() const { return editable_; }
    int text_mode() const { return text_mode_; }
    const std::vector<label_line>& lines() const { return label_text_lines_; }
    const std::string& placeholder() const { return placeholder_text_; }
    /// Horizontal offset of a line of that width; vertical offset of the block.
    int line_offset_x(int line_width) const;
    int block_offset_y() const;
    /// The search field's zone at a local point: 1 clear, 2 icon, 3 text.
    int search_zone_at(point local) const;
    int search_hover_zone() const { return search_hover_zone_; }
    /// Sends the text-changed event (type 7) with the current text and the
    /// text before editing.
    void send_text_event();
    /// The rectangles (x, y, w, h, relative to the label) of the selection
    /// between anchor and caret, one per display line; an empty selection
    /// is a 1-pixel caret.
    std::vector<std::array<int, 4>> selection_rects() const;

    // ---- editing (label_edit.cpp) ----
    /// Editing keys while in edit mode; the item's shortcuts first.
    bool on_key(int key, const int& phase) override;
    /// Typed characters while in edit mode.
    bool on_char(int character) override;
    /// Losing the keyboard focus ends an edit.
    void on_focus_lost(item* next) override;
    /// Replaces the selection by a text, filtered and checked by text mode;
    /// whether it was taken.
    bool insert_text(const std::string& text);
    /// Stores a pattern typed text must match and switches to text mode 7.
    void set_input_pattern(const std::string& pattern);
    /// The display line and column of a text index (clamped into the text).
    std::pair<int, int> line_column_of(int index) const;
    /// The text index of a display line and column (clamped into the text).
    int index_of(int line, int column) const;
    /// The column nearest to x on a display line; 0 when there is no such line.
    int column_at(int line, int x, const font_description& font) const;
    /// The display line under a local y.
    int line_at(int y) const;
    /// The selected bytes of the text.
    std::string selected_text() const;
    static bool is_valid_decimal(const std::string& text);
    static bool is_valid_number_pair(const std::string& text);
    /// The whole text matches the ECMAScript pattern (an empty pattern always).
    static bool matches_regex(const std::string& text, const std::string& pattern);
    /// The characters a time-code field accepts.
    static bool is_time_code_text(const std::string& text);

    bool editable_ = false;
    bool editing_ = false;
    bool skip_next_char_ = false;
    int selection_anchor_ = 0;
    int caret_pos_ = 0;
    int blink_counter_ = 0;
    bool mouse_selecting_ = false;
    int text_margin_x_ = 4;
    int text_margin_y_ = 2;
    std::string validation_regex_;

private:
    void draw_search_field(const point& p, double alpha);
    // The blinking caret or the pulsing selection while editing.
    void draw_selection(const point& p, double alpha);
    void draw_text_lines(const point& p, double alpha, bool placeholder);
    bool search_press(const mouse_event& e);
    bool edit_mouse_event(const mouse_event& e);
    /// The text index at which each display line starts.
    std::vector<int> line_starts() const;
    /// Mode 5 evaluates, mode 6 normalises the time code.
    void convert_edited_text();
    /// Removes [from, to) of the text and collapses the selection onto `from`.
    void erase_range(int from, int to);
    void clamp_selection();

    int text_mode_ = 0;
    std::string placeholder_text_ = "Search";
    std::vector<label_line> label_text_lines_;
    std::vector<float> vertices_; ///< x, y per vertex
    int search_hover_zone_ = 0;
    bool fitting_ = false;
};

/// The byte count a paste is cut to before it is filtered and inserted.
inline constexpr std::size_t max_paste_bytes = 64 * 1024;
/// Longer texts are refused by pattern checks and expression evaluation.
inline constexpr std::size_t max_checked_text = 1024;

/// How often a character occurs in a text.
int count_char(const std::string& text, char c);
/// Evaluates an arithmetic text (numbers, operators, built-in functions; no
/// names or constants); false for anything else, for over-long texts and for
/// every parser error.
bool evaluate_expression(const std::string& text, double& value);
/// The value with exactly four decimals; "inf", "nan", "nan(ind)" and
/// "nan(snan)" (signed) for the non-finite values.
std::string format_expression_value(double value);
/// The character a key gives on a US keyboard layout; empty when none.
std::string key_to_text(int virtual_key, bool shift);

/// A picture (type 29), fitted into its rectangle, or a framed box with its text.
class icon : public item {
public:
    icon(const std::string& name, int id);
    int get_type() const override { return 29; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// Shows a handle sharing the picture; with `fit` the icon takes the picture's size.
    void set_texture(const gl::texture_ui& picture, bool fit);
    /// Drops the picture: the placeholder is drawn.
    void release_texture();
    gl::texture_ui* texture() const { return texture_.get(); }
    void set_flip_vertical(bool on) { flip_vertical_ = on; }
    void set_keep_aspect(bool on) { keep_aspect_ = on; }
    /// The rectangle (x, y, w, h) a picture of that size is drawn into.
    std::array<int, 4> picture_rect(point position, point picture) const;
    void on_draw_overlay(const point& position) override;
    void on_draw(const point& position, double alpha) override;

    /// When set, asked for the picture at every draw.
    std::function<std::shared_ptr<gl::texture_ui>()> texture_source_;
    /// Not 0: a picture larger than the icon asks the UI program to downscale.
    int downscale_ = 0;

private:
    std::shared_ptr<gl::texture_ui> texture_;
    std::vector<float> vertices_;
    bool flip_vertical_ = false;
    bool keep_aspect_ = false;
};

/// A message, information or confirmation box (type 20).
class message_box : public widget {
public:
    /// An empty box: no message, no buttons, no content (a derived dialog adds them).
    message_box(const std::string& title, int id, point position, bool modal);
    /// A box with its message label, the content widget (owned) and a row of
    /// push buttons; buttons past `count` are empty.
    message_box(const std::string& title, const std::string& message, int id, point position, bool modal,
                std::vector<message_box_button> buttons, widget* content = nullptr);
    int get_type() const override { return 20; }
    bool is_open() const { return open_; }
    void set_open(bool on) { open_ = on; }
    bool is_modal() const { return modal_; }
    const std::string& message() const { return message_; }
    widget* content() const { return content_; }
    /// Button entries 0 to 3.
    void set_button(int index, const message_box_button& b);
    const message_box_button& get_button(int index) const;
    /// A plain row widget of push buttons, one per entry with a caption (one
    /// "Ok" when none has one), added to `box` and returned.
    static widget* build_button_row(message_box* box);
    /// A key press carried by a button presses the first such button.
    bool on_key(int key, const int& phase) override;
    /// Pressing entry i: its event, then the result event, then the box closes.
    virtual void on_button_0(event) { on_button(0); }
    virtual void on_button_1(event) { on_button(1); }
    virtual void on_button_2(event) { on_button(2); }
    virtual void on_button_3(event) { on_button(3); }

protected:
    /// The content widget a derived dialog builds (kept as a child).
    void set_content(widget* w) { content_ = w; }

private:
    void on_button(int index);
    void press(int index, event e);
    void build_message_label();

    std::string message_;
    bool modal_ = true;
    widget* content_ = nullptr;
    message_box_button buttons_[4];
    bool open_ = true;
};

/// Pages with a tab bar (type 10).
class tab_widget : public container {
public:
    tab_widget(const std::string& name, int id);
    tab_widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position,
               bool flag);
    int current_tab_id_ = -1;
    point tab_size_{default_item_width, default_item_height};
    bool tab_flag_a_ = false;
    bool tab_flag_b_ = true;
    int tab_mode_ = 1;
    bool caller_flag_ = false;
    int get_type() const override { return 10; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// Takes the page with that id out as a floating panel (title bar back,
    /// added to the interface's widgets, in front), or docks it again when
    /// it floats; false when this tab widget has no such page.
    bool toggle_page_docking(int id);
    /// Hides the page, turns its title bar off, becomes its owner and adds it.
    void add_tab(widget* page);
    const std::vector<widget*>& pages() const { return pages_; }
    void remove_child(item* it, bool destroy) override;

    // ---- pages, header, floating pages (tab_widget*.cpp) ----
    /// Floating pages are docked back first, so none keeps a callback into
    /// this tab widget.
    ~tab_widget() override;
    widget* get_tab(int index) const;
    int tab_count() const { return static_cast<int>(pages_.size()); }
    /// The current index (`current_tab_id_`), -1 when none.
    int current_index() const { return current_tab_id_; }
    widget* current_page() const { return current_page_; }
    void set_current_tab(int index);
    void select_next_tab(bool wrap);
    void rename_tab(int index);
    void set_tab_enabled(int index, bool on);
    void set_tab_width(int width);
    void set_tab_style(int index, int style);
    void set_tab_menu(std::shared_ptr<contextual_menu> menu);
    void set_tabs_editable(bool on);
    void set_tab_edge_offset(int n);
    /// Floats a docked page (`docked` true) or docks a floating one.
    void toggle_detached(int index, bool docked);
    void toggle_detached_by_id(int id);
    bool is_page_floating(int index) const;
    void set_fit_strip_to_tabs(bool on);
    void set_new_tab_button_shown(bool on);
    void set_chooser_shown(bool on);
    /// Mode 1: tabs laid out by the list's direction 2, `across` tab widths wide.
    void set_tabs_across(int across);
    void scroll_tabs(bool right);
    void add_item(item* it) override;
    void add_items(std::vector<item*>& items) override;
    void clear_children(bool relayout) override;
    void compute_layout() override;
    void apply_event(const event& e) override;
    void save_screenshot(std::string prefix) override;
    list* tab_list() const { return tab_list_; }
    combo* tab_chooser() const { return tab_chooser_; }
    widget* header() const { return header_; }
    widget* tab_strip() const { return tab_strip_; }
    button* scroll_button(bool right) const { return right ? scroll_right_button_ : scroll_left_button_; }
    button* new_tab_button() const { return new_tab_button_; }
    int scroll_offset() const { return scroll_offset_; }
    /// Drops a page that is being destroyed from the page list.
    void forget_page(widget* page);

    int tab_width_ = default_item_width;
    int tabs_across_ = -1;
    bool new_tab_button_shown_ = false;
    bool chooser_shown_ = true;
    bool fit_strip_to_tabs_ = true;
    bool tabs_editable_ = false;
    bool pop_down_pages_ = false;

private:
    void build_header();
    void refresh_tabs();
    void layout_header();
    void on_tab_list_event(const event& e);
    void on_floating_page_event(widget* page, const event& e);
    /// Detaches a floating page from this tab widget: no callback, no owner.
    void release_floating(widget* page);

    std::vector<widget*> pages_;
    std::vector<item_ref> floating_pages_;
    widget* current_page_ = nullptr;
    widget* header_ = nullptr;
    button* scroll_left_button_ = nullptr;
    button* scroll_right_button_ = nullptr;
    button* new_tab_button_ = nullptr;
    widget* tab_strip_ = nullptr;
    list* tab_list_ = nullptr;
    combo* tab_chooser_ = nullptr;
    int scroll_offset_ = 0;
    std::shared_ptr<contextual_menu> tab_menu_;
    bool in_layout_ = false;
};

class list_item;

/// A list of rows (type 13). Each child is a row widget holding the row's
/// expand arrow, the row and, with column texts, the strip of column labels;
/// `rows()` are the rows in display order. Rows form a tree by their levels:
/// a row's descendants are the rows after it while their level is greater.
class list : public container {
public:
    list(const std::string& name, int id);
    list(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position);
    ~list() override;
    int get_type() const override { return 13; }
    /// The rows, then the drop feedback of an internal drag.
    void draw_children(const point& position, double alpha) override;
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void set_drag_findable(bool on);
    bool on_key(int key, const int& phase) override;
    bool on_mouse_event(const mouse_event& e) override;
    /// Selection (13), moves (14) and renames (7) addressed to the list; no new event.
    void apply_event(const event& e) override;
    bool accepts_drop(const drag_payload& drag) const override;
    void on_drag_over(const drag_payload& drag, const point& position) override;
    void on_drag_leave() override;
    void on_drop(const drag_payload& drag, const point& position) override;
    /// Arrows, indentation and hiding under collapsed rows, then the container's layout.
    void compute_layout() override;
    /// Rows leave the row records with their row widgets.
    void remove_child(item* it, bool destroy) override;
    void clear_children(bool relayout) override;

    // ---- rows (list.cpp) ----
    /// Inserts at `index` (appends past the end); nothing for a null row or a negative index.
    void insert_list_item(list_item* row, int index, int level);
    void append_list_item(list_item* row) { insert_list_item(row, row_count(), 0); }
    void append_list_items(const std::vector<list_item*>& rows);
    /// The last child of `parent`; appended at level 0 when the parent is not a row here.
    void add_child_item(list_item* parent, list_item* row);
    /// Removes the row with its whole sub-tree.
    void remove_row(list_item* row);
    void remove_row_at(int index);
    void remove_rows(const std::vector<list_item*>& rows);
    /// `count` rows from `index` (each with its sub-tree); all to the end when negative.
    void remove_rows_from(int index, int count);
    void remove_children(list_item* row);
    /// Empties the selection, deletes every row and sets the row width to the list's inner width.
    void clear();
    const std::vector<list_item*>& rows() const { return rows_; }
    std::vector<list_item*> get_items() const { return rows_; }
    int row_count() const { return static_cast<int>(rows_.size()); }
    list_item* item_at(int index) const;
    using container::item_at;
    list_item* find_row_by_id(int custom_id) const;
    int index_of_row_id(int custom_id) const;
    int index_of(const list_item* row) const;

    // ---- selection ----
    list_item* get_selected_item() const { return item_at(selected_); }
    std::vector<list_item*> get_selected_items() const;
    int get_selected_index() const { return selected_; }
    std::vector<int> get_selected_indices() const { return multi_selection_; }
    /// Opens the rename editor of an editable current row (null), else returns the current row.
    list_item* edit_selected_row();
    /// No event.
    void set_selected_index(int index);
    void select_row(list_item* row);
    void select_row_by_id(int custom_id);
    /// Multiple mode only.
    void set_selected_indices(const std::vector<int>& indices, int current);
    void set_selected_rows(const std::vector<int>& custom_ids, int current_id);
    void add_to_selection(int index);
    void add_to_multi_selection(int index);
    void deselect(int index);
    void deselect_in_multi(int index);
    void clear_selection();
    bool is_selected(int index) const;
    void select_subtree(list_item* row, bool include_row);
    void set_selection_mode(int mode);
    void set_editable(bool on);
    void set_row_size(int width, int height);
    point get_items_size() const { return items_size_; }
    /// The title bar's minimise button (written as `<mza>`).
    void set_minimizable(bool on) { minimizable_ = on; }
    void set_row_data(std::shared_ptr<contextual_menu> menu);

    // ---- tree ----
    /// Event 20 when a collapsed row opens.
    void expand_row(int index, bool recursive);
    /// Deselects the hidden rows (event 13 when any was), then event 19.
    void collapse_row(int index, bool recursive);
    void set_ancestors_expanded(int custom_id, bool expand);
    std::vector<list_item*> get_children(const list_item* row) const;
    std::vector<list_item*> get_descendants(const list_item* row) const;
    list_item* get_parent_row(const list_item* row) const;
    bool is_descendant(const list_item* ancestor, const list_item* row) const;
    bool has_children(const list_item* row) const;
    void raise_selection_event(int event_type);

    // ---- drag and drop (list_drag.cpp) ----
    /// Moves the selected rows with their sub-trees before or after the
    /// target row, or in as its first children.
    void move_rows(int target, bool after, bool as_child);
    /// Insertion index and whether after, for a pointer in list coordinates.
    std::pair<int, bool> drop_insertion_point(const point& p) const;
    int row_index_at(const point& p);
    bool can_drop_as_child(int index) const;
    bool can_move_to(int index) const;
    point drop_line_position() const;
    void scroll_during_drag();
    void raise_move_event(int target, bool after, bool as_child);
    /// The drag record of the selected rows; false when none is draggable.
    bool make_drag(drag_payload& drag) const;

    int column_offset_ = 256;
    int column_width_ = 48;
    int selected_ = -1;
    int anchor_ = -1;
    std::vector<int> multi_selection_;
    int selection_mode_ = 1;
    bool editable_ = false;
    bool items_draggable_ = false;
    bool allow_internal_drops_ = false;
    bool drop_as_child_ = false;
    bool drag_over_ = false;
    std::shared_ptr<contextual_menu> row_menu_;
    bool auto_size_mode_ = true;
    point items_size_{120, 16};
    int widest_row_ = 120;
    int deepest_level_ = 0;
    int indent_ = 20;
    bool arrow_keys_ = true;
    bool show_drop_line_ = true;

private:
    friend class list_row_widget;
    /// Row, arrow and row-widget bookkeeping after any change of order.
    void renumber();
    void recompute_deepest_level();
    void on_row_event(const event& e);
    void fill_selection_fields(event& e) const;
    void select_range(int from, int to);
    void toggle_in_selection(int index);
    void press_row(int index, const mouse_event& e);
    void step_selection(int direction, bool to_end);
    int descendant_end(int index) const;
    bool ctrl_held() const;

    std::vector<list_item*> rows_;
    bool drag_findable_ = false;
};

/// The value editor a value control owns: a copy of the control has none.
struct owned_editor {
    owned_editor() = default;
    owned_editor(const owned_editor&) {}
    owned_editor& operator=(const owned_editor&) { return *this; }
    pop_up_widget* get() const { return w.get(); }
    std::unique_ptr<pop_up_widget> w;
};

/// A slider (type 4); style 6 is the scroll-bar look.
class slider : public item {
public:
    slider(const std::string& name, int id, double value, double minimum, double maximum);
    int get_type() const override { return 4; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// A vertical slider keeps its length in its width: its size is reported swapped.
    point get_size() const override { return vertical_ ? point{size_.y, size_.x} : size_; }
    double value() const { return value_; }
    /// Stores the value (unclamped) and refreshes the value text; no callback.
    void set_value_silent(double v);
    /// Rebuilds the value text from value and precision.
    virtual void refresh_value_text();
    const std::string& value_text() const { return value_text_; }
    /// Frame, body and fill by style (4, 6 or 15), then the value text.
    void on_draw(const point& position, double alpha) override;
    /// The three-part look of the containers' scroll bars (style 6).
    void draw_scroll_bar(const point& position, double alpha);
    /// The filled share of the track: 0 for an empty or reversed range.
    double fill_fraction() const;
    /// Scroll-bar look: the share of the parent's content that is visible
    /// along the bar (0.2 without a parent, 1 when nothing scrolls).
    double visible_fraction() const;
    /// Scroll-bar look: the rectangles (x0, y0, x1, y1) of the track, back
    /// button, first separator, thumb, forward button, end strip and second
    /// separator, in the bar's own frame (length along x, thickness along y).
    std::vector<std::array<float, 4>> scroll_bar_parts() const;

    double value_ = 0.0;
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    bool vertical_ = false;
    bool show_value_ = true;
    bool editable_ = true;
    int precision_ = 2;
    std::string label_;
    std::string value_text_;
    int edit_precision_ = -1;
    bool marker_ = false;
    int active_part_ = 0;  ///< style 6: the part being dragged
    int hovered_part_ = 0; ///< style 6: the part under the pointer
    /// Run when the user changes the value.
    std::function<void(double)> value_callback_;

    // ---- input, events and the value editor (slider_input.cpp) ----
    ~slider() override;
    /// Stores the value, kept in [min, max] unless `unclamped`; no event. A
    /// non-finite value is refused (false).
    bool set_value(double v, bool unclamped = false);
    double get_value() const { return value_; }
    double get_min() const { return minimum_; }
    double get_max() const { return maximum_; }
    void set_min(double v) { minimum_ = v; }
    void set_max(double v) { maximum_ = v; }
    void set_default_value(double v) { default_value_ = v; }
    void set_precision(int p);
    void set_edit_precision(int p) { edit_precision_ = p; }
    void set_show_value(bool on) { show_value_ = on; }
    /// The wheel changes the value only with this on (scroll bars have it).
    void set_wheel_enabled(bool on) { wheel_input_ = on; }
    /// A positive length becomes the width directly (no relayout).
    void set_length(int length);
    void set_text(const std::string& text) override;
    std::string get_tooltip() const override;
    bool on_key(int key, const int& phase) override;
    bool on_mouse_event(const mouse_event& e) override;
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    void on_focus_lost(item* next) override;
    void set_visible(bool on) override;
    /// Event 12 with this id: the value, unclamped; no event raised.
    void apply_event(const event& e) override;
    /// Event 12 with the value; `final` ends a gesture.
    virtual void raise_value_event(bool final, bool flag);
    /// The same, carrying the before and after events for undo.
    void raise_value_event_with_undo(bool final, bool flag, const event& before, const event& after);
    /// An event of this control holding `v` (the undo copies).
    virtual event value_event(double v) const;
    virtual void open_value_editor();
    void close_value_editor();
    /// The editor's text event (7) applies the typed value; 23 just closes.
    virtual void on_value_edited(const event& e);
    /// Scroll-bar look: 1 back button, 2 thumb, 3 forward button, 4 page
    /// back, 5 page forward; 0 for the other looks.
    int hit_zone(const point& local) const;
    bool editor_open() const { return value_editor_w_.get() != nullptr; }
    pop_up_widget* value_editor() const { return value_editor_w_.get(); }

    double press_value_ = 0.0;
    double default_value_ = 0.0;
    bool edit_enable_ = false;
    bool free_edit_ = true;
    bool undo_enabled_ = false;

protected:
    /// Ends a press: pointer shown (placed on the value when `place`), the
    /// final event, flags cleared.
    void finish_gesture(bool place);
    /// The gesture's final event: with undo copies when enabled and the
    /// value moved since the press (`undo_flag`), else plain (`flag`).
    void raise_final_event(bool undo_flag, bool flag);
    /// A double click: the editor opens when editable (false otherwise).
    bool open_editor_on_click();
    /// The slider's left edge (top edge when vertical) at the press height.
    point anchor_ = {0, 0};
    owned_editor value_editor_w_;
};

/// A time-code slider (type 5).
class slider_ltc : public slider {
public:
    /// The minimum is raised to 0, the maximum to the minimum.
    slider_ltc(const std::string& name, int id, double value, double minimum, double maximum);
    int get_type() const override { return 5; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;

    // ---- input (slider_ltc_input.cpp) ----
    /// Unless `unclamped`, kept in [min, max]; non-finite refused (false).
    bool set_value(double frame, bool unclamped = false);
    bool set_time(const timing::time& t, bool unclamped = false);
    /// Negative gives 0; the maximum stays.
    void set_min(double v);
    /// Below the minimum gives the minimum.
    void set_max(double v);
    /// The time code of the value at the default frame rate.
    void refresh_value_text() override;
    bool on_mouse_event(const mouse_event& e) override;
    void open_value_editor() override;
    void on_value_edited(const event& e) override;
};

/// A two-axis slider (type 15).
class slider_2d : public item {
public:
    slider_2d(const std::string& name, int id);
    slider_2d(const std::string& name, int id, std::pair<double, double> value, std::pair<double, double> minimum,
              std::pair<double, double> maximum);
    int get_type() const override { return 15; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void on_draw(const point& position, double alpha) override;
    /// The point the values stand for inside the frame; a side whose range
    /// is empty or reversed stands at its start.
    std::pair<double, double> point_at(const point& origin) const;
    /// Which arms of the cross hair are drawn: top, bottom, left, right.
    std::array<bool, 4> arms(const point& origin) const;
    std::pair<double, double> value_{0.0, 0.0};
    std::pair<double, double> minimum_{0.0, 0.0};
    std::pair<double, double> maximum_{1.0, 1.0};
    void set_edit_precision(int precision) { edit_precision_ = precision; }
    double mouse_precision_ = 1.0;
    int slider_size_ = 120;
    int precision_ = 2;
    int edit_precision_ = -1;
    bool show_value_ = true;
    bool editable_ = true;
    bool flip_x_ = false;
    bool flip_y_ = false;
    std::string value_text_[2];

    // ---- input, events and the value editor (slider_2d_input.cpp) ----
    ~slider_2d() override;
    /// Both coordinates, each kept within its bounds unless `unclamped`; a
    /// non-finite coordinate is refused (false) and nothing changes.
    bool set_value(std::pair<double, double> v, bool unclamped = false);
    std::pair<double, double> get_min() const { return minimum_; }
    std::pair<double, double> get_max() const { return maximum_; }
    void set_min(std::pair<double, double> v) { minimum_ = v; }
    void set_max(std::pair<double, double> v) { maximum_ = v; }
    void set_precision(int p);
    void set_mouse_precision(double p) { mouse_precision_ = p; }
    void set_invert_x(bool on) { flip_x_ = on; }
    void set_invert_y(bool on) { flip_y_ = on; }
    /// Caption ("text : ") and the two coordinates.
    void refresh_value_text();
    std::string get_tooltip() const override;
    bool on_key(int key, const int& phase) override;
    bool on_mouse_event(const mouse_event& e) override;
    void on_focus_lost(item* next) override;
    void set_visible(bool on) override;
    void apply_event(const event& e) override;
    void raise_value_event(bool final, bool flag);
    void raise_value_event_with_undo(bool final, bool flag, const event& before, const event& after);
    event value_event(std::pair<double, double> v) const;
    void open_value_editor();
    void close_value_editor();
    void on_value_edited(const event& e);
    bool editor_open() const { return value_editor_w_.get() != nullptr; }
    pop_up_widget* value_editor() const { return value_editor_w_.get(); }

    std::pair<double, double> press_value_{0.0, 0.0};
    std::pair<double, double> default_value_{0.0, 0.0};
    bool edit_enable_ = false;
    bool free_edit_ = true;
    bool undo_enabled_ = false;

private:
    void finish_gesture();
    owned_editor value_editor_w_;
};

/// An on/off control (type 3).
class toggle : public item {
public:
    toggle(const std::string& name, int id, bool state = false);
    /// Copies the description; the copy has no rename editor open.
    toggle(const toggle& other);
    ~toggle() override;
    int get_type() const override { return 3; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;

    // ---- input and events (toggle.cpp) ----
    bool get_value() const { return state_; }
    /// Stores the state without an event.
    void set_state(bool on) { state_ = on; }
    void set_action_on_mouse_down(bool on) { action_on_mouse_down_ = on; }
    /// A double click or F2 renames the toggle.
    void set_editable(bool on) { editable_ = on; }
    /// Marks the text as being edited: it is not drawn meanwhile.
    void set_editing(bool on) { renaming_ = on; }
    /// Shows the second clickable icon (a skin element) at the right end.
    void set_icon(bool shown, int skin_style);
    /// The flat and framed styles show the text; any other shows its skin
    /// picture at the picture's size.
    void set_style(int style) override;
    /// Elides the text to the width left beside the side icon.
    void fit_text() override;
    /// Whether a local point lies in the side icon's click zone.
    bool in_side_icon(const point& local) const;
    /// F2 without modifiers opens the rename editor of an editable toggle.
    bool on_key(int key, const int& phase) override;
    /// Press, drag out and back, release; the side icon's own gesture.
    bool on_mouse_event(const mouse_event& e) override;
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    /// Value (12) and text (7) events addressed to this toggle.
    void apply_event(const event& e) override;
    /// Inverts the state; the new state.
    virtual bool flip();
    virtual void raise_value_event();
    virtual void raise_text_changed();
    /// The rename editor's text (7) or closing (23) event.
    virtual void on_rename_done(const event& e);
    /// Opens the rename editor over the toggle (editable toggles only).
    void start_rename();
    bool is_renaming() const { return renaming_; }
    pop_up_widget* rename_editor() const { return rename_editor_.get(); }
    /// An icon at the left (on top when the toggle is taller than wide),
    /// sharing the given texture; the scale is clamped to [0, 1] and a
    /// changed scale refits the toggle.
    void set_icon_texture(const gl::texture_ui& texture, double scale);
    bool has_icon() const;

    bool state_ = false;
    bool action_on_mouse_down_ = false;
    bool editable_ = false;
    float icon_scale_ = 1.0f;
    bool extra_button_ = false;
    bool dark_ = false;
    bool framed_ = false;
    bool show_picture_ = false;

    /// Bit 0: value events carry undo and redo copies; bit 1: rename events.
    unsigned undo_flags_ = 0;
    bool renaming_ = false;
    bool has_side_icon_ = false;
    int side_icon_style_ = 0;
    point side_icon_size_;
    bool side_icon_hovered_ = false;
    bool side_icon_inside_ = false;
    bool side_icon_armed_ = false;
    /// The label style of a list row's column labels.
    int column_style_ = 15;
    /// 1 flat, 2 rounded left end, 3 rounded right end; others follow the style.
    int look_ = 0;
    std::shared_ptr<gl::texture_ui> icon_texture_;

    void on_draw(const point& position, double alpha) override;
    /// Frame, fill and highlight quads: 12 vertices of r, g, b, a, x, y.
    void build_geometry(const point& position, double alpha);
    const std::vector<float>& geometry() const { return colored_; }

protected:
    /// The icon, the error, warning and lock marks and the side icon: drawn
    /// over every body, a list row's own ones included.
    void draw_decorations(const point& position, float alpha);

private:
    void draw_picture(const point& position, double alpha);
    /// One drawn range of `colored_`: role 0 frame, 1 fill, 2 highlight.
    struct body_part {
        int role;
        int first;
        int count;
        std::uint32_t primitive;
    };
    void draw_skin_body(const point& position, double alpha);
    std::vector<body_part> body_parts_;
    std::vector<float> colored_;
    std::unique_ptr<pop_up_widget> rename_editor_;
};

/// A row of a list (type 14): a toggle whose state is the row's selection.
class list_item : public toggle {
public:
    /// The row has no item id: it is found by its index and `custom_id`.
    list_item(const std::string& name, int custom_id);
    int get_type() const override { return 14; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void set_text(const std::string& text) override;
    /// Only the side icon's gesture; selection is the list's.
    bool on_mouse_event(const mouse_event& e) override;
    void raise_value_event() override;
    void raise_text_changed() override;
    /// Theme colours: the accent when selected, else greys alternating by index.
    rgba row_color() const;
    /// Styles 46, 57 and 123 draw the row body; others the toggle's look.
    void on_draw(const point& position, double alpha) override;
    /// The row body: background then, when lit, the highlight (r, g, b, a, x, y).
    const std::vector<float>& row_geometry() const { return row_geometry_; }

    std::vector<std::string> sub_items_;
    int row_index_ = -1;
    int custom_id_ = -1;
    int level_ = 0;
    bool collapsed_ = true;
    bool has_children_ = false;
    bool draggable_ = true;

private:
    /// The row event header: index, string id and custom id.
    event row_event(int event_type) const;
    void build_row_geometry(const point& position, double alpha);
    void draw_check_box_look(const point& position, double alpha);
    std::vector<float> row_geometry_;
};

/// A separator line or, when manipulable, a splitter handle (type 22).
class line : public item {
public:
    line(const std::string& name, int id);
    /// An unnamed line of that size, thickness and direction.
    line(int width, int length, float line_width, bool vertical, int id);
    line(const line& other) = default;
    int get_type() const override { return 22; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// A resize cursor along the line's axis while manipulable.
    void set_manipulable(bool on);
    /// The orientation; a manipulable line takes the matching resize cursor.
    void set_vertical(bool on);
    void set_line_width(float width) { line_width_ = width; }
    bool is_manipulable() const { return manipulable_; }
    /// Left press on a manipulable line starts a drag; each move and the
    /// release send event 8 with the movement; a double click event 5.
    bool on_mouse_event(const mouse_event& e) override;
    void on_draw_overlay(const point& position) override;
    void on_draw(const point& position, double alpha) override;
    const std::vector<float>& vertices() const { return vertices_; }

    bool vertical_ = false;
    float line_width_ = 1.0f;
    bool manipulable_ = false;
    bool show_grip_ = true;

private:
    void on_drag(point pointer);

    bool dragging_ = false;
    point drag_origin_;
    std::vector<float> vertices_;
};

/// A check box (type 40).
class check_box : public toggle {
public:
    check_box(const std::string& name, int id, bool state = false);
    int get_type() const override { return 40; }
    /// With automatic size: the box square, a gap of 4 and the text.
    void update_size() override;
    /// A check box keeps the plain `<item>` element: its state is not saved.
    void read_xml(std::istream& is) override { item::read_xml(is); }
    std::ostream& write_xml(std::ostream& os) const override { return item::write_xml(os); }
    /// Press (or double click), drag out and back, release inside flips.
    bool on_mouse_event(const mouse_event& e) override;
    /// No renaming.
    bool on_key(int key, const int& phase) override { return item::on_key(key, phase); }
    /// A value event (12) addressed to it sets the state.
    void apply_event(const event& e) override;
    /// Event 12 with the state; never with undo copies.
    void raise_value_event() override;
    /// The box takes a square of the height: the text fits beside it.
    void fit_text() override;
    /// Only stores the style.
    void set_style(int style) override { item::set_style(style); }
};

/// A combo box (type 12).
class combo : public item {
public:
    class combo_drop_down;

    /// The text becomes the tooltip; the label stays empty.
    combo(const std::string& text, int id);
    int get_type() const override { return 12; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void add_entry(const std::string& text, int value);
    /// Selects the first entry with that value, else index -1; whether one was found.
    bool select_value(int value);
    /// Remembers the previous index; an index inside the entries shows its
    /// text, any other empties the text unless the combo is editable.
    void set_current_index(int index);
    /// The current index when it lies in the entries, else -1.
    int valid_index() const;

    std::vector<std::pair<std::string, int>> entries_;
    int current_index_ = -1;
    int previous_index_ = -1;
    bool editable_ = false;
    int highlighted_ = -1;
    int drop_down_width_ = 320;
    int box_style_ = 74;

    // ---- entries, drop-down, search and events (combo_box*.cpp) ----
    /// One choice: the text shown and the value reported.
    struct entry {
        std::string text;
        int value = 0;
    };
    /// A copy starts closed: no drop-down, list or search field.
    combo(const combo& other);
    ~combo() override;
    /// Appends; the first entry of a combo without a current one becomes current.
    void add_entry(const entry& e);
    /// Out of range does nothing; the current entry stays the same entry.
    void remove_entry(int index);
    /// Removes every entry; the shown text stays.
    void clear();
    int count() const { return static_cast<int>(entries_.size()); }
    /// The entry, or none out of range.
    std::optional<entry> entry_at(int index) const;
    std::optional<entry> find_entry_by_value(int value) const;
    bool select_text(const std::string& text);
    bool select_value_and_text(int value, const std::string& text);
    std::string get_current_text() const;
    int get_selected_index() const { return valid_index(); }
    std::optional<entry> get_current_entry() const { return entry_at(valid_index()); }
    int current_value() const;
    /// One entry forward or back, clamped to the entries.
    void step(bool forward);
    void open_drop_down();
    /// Deletes the pop-up with its list and search field.
    void close_drop_down();
    bool is_open() const { return open_.pop_up != nullptr; }
    /// Unless the search is kept (bit 4): forgets the search text and its entries.
    void reset_search();
    combo_drop_down* get_drop_down() const { return open_.drop_down; }
    pop_up_widget* get_pop_up() const { return open_.pop_up.get(); }
    label* search_label() const { return open_.search_label; }
    /// Event 13 with the new entry when it differs from the previous one,
    /// or the confirmation box that sends it.
    virtual void raise_change_event();
    /// The open list shows the entries whose texts contain `text` (any case).
    void filter_entries(const std::string& text);
    /// The entry of a row of the open list (filtered rows map back by text and value).
    int to_entry_index(int row) const;
    /// Keeps the open pop-up at the combo (upward under `opens_upward_`).
    void place_pop_up();
    /// What the open list and the pop-up report (13 chosen, 23 cancel, 7 typed, 41 arrow released).
    void on_drop_down_event(const event& e);
    /// What the search field reports.
    void on_search_event(const event& e);
    void init_graphics() override;
    void on_draw(const point& position, double alpha) override;
    bool on_key(int key, const int& phase) override;
    bool on_mouse_event(const mouse_event& e) override;
    /// A selection (13) addressed to the combo sets the index from `a_data`; no event.
    void apply_event(const event& e) override;
    /// The wheel steps through the entries only with this on.
    void set_wheel_enabled(bool on) { wheel_input_ = on; }
    /// The frame and fill quads (x, y pairs) of the last draw.
    const std::vector<float>& frame_geometry() const { return frame_geometry_; }

    std::vector<entry> filtered_entries_;
    int opening_index_ = -1;
    bool undoable_ = false;
    std::string search_text_;
    bool opens_upward_ = false;
    /// Bit 1 search mode, bit 2 free text, bit 4 keep the search.
    unsigned search_flags_ = 0;

private:
    /// The open parts, owned here; a copy of the combo gets none.
    struct open_parts {
        open_parts() = default;
        open_parts(const open_parts&) {}
        open_parts& operator=(const open_parts&) { return *this; }
        std::unique_ptr<pop_up_widget> pop_up;
        combo_drop_down* drop_down = nullptr;
        label* search_label = nullptr;
    };
    void append_entry_row(const std::string& text);
    point window_position() const;
    event change_event(int index) const;
    open_parts open_;
    std::vector<float> frame_geometry_;
};

} // namespace kesa::kglui
