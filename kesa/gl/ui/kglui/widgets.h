// The panels and controls the toolkit's spine itself touches: movable panels
// and GL panels, pop-ups, menus, the status bar, message boxes, tab widgets
// and the value-carrying controls the by-id queries read and write. Here
// they carry their type ids and the members the spine uses; their own
// behaviour (construction defaults, drawing, input) comes with each control.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesa/gl/ui/kglui/container.h"

namespace kesa {
struct log_record;
}

namespace kesa::gl {
class framebuffer;
class texture_rectangle;
class texture_ui;
}

namespace kesa::kglui {

class tab_widget;

/// A movable panel (type 9).
class widget : public container {
public:
    widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed, point position);
    int get_type() const override { return 9; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// A null item is ignored without a report.
    void add_item(item* it) override;
    bool is_minimized() const { return minimized_; }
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

/// A panel holding a grid of GL tiles of one size, all with the same id.
class multipreview_widget : public widget {
public:
    multipreview_widget(const std::string& name, int id, int tile_id);
    /// Sizes the panel, fits `count` square tiles in a grid into it and
    /// makes sure there are exactly `count` tiles.
    void arrange(int count, int width, int height);
    /// Removes the tiles past `count` or adds missing ones of `tile_size`;
    /// a negative count changes nothing.
    void set_tile_count(int count);
    point get_tile_size() const { return tile_size_; }

private:
    int tile_id_;
    point tile_size_{150, 150};
};

/// The one open pop-up: a drop-down, a contextual menu, a colour picker (type 39).
class pop_up_widget : public widget {
public:
    pop_up_widget(const std::string& name, int id);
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
    int get_type() const override { return 24; }
};

/// A menu opened for an item (type 26).
class contextual_menu : public pop_up_widget {
public:
    contextual_menu(const std::string& name, int id);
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

private:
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
    status_bar(const std::string& name, int id);
    int get_type() const override { return 31; }
    /// Shows a log record in the message display.
    virtual void show_log_record(const log_record& record);
    const std::string& message() const { return message_; }
    int message_level() const { return message_level_; }

private:
    std::string message_;
    int message_level_ = 0;
};

/// One button of a message box: an empty caption means no button.
struct message_box_button {
    std::string caption;
    int result = 0;
    event e; ///< sent on a press unless it is the default event
    int key_code = -1;
};

/// A push button (type 2).
class button : public item {
public:
    button(const std::string& caption, int id);
    button(const button& other) = default;
    int get_type() const override { return 2; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// A left release over the button clicks it.
    bool on_mouse_event(const mouse_event& e) override;
    void on_draw(const point& position, double alpha) override;
    void click();

    std::function<void(event)> on_click;
};

/// A line of text (type 21); with automatic size it fits its text.
class label : public item {
public:
    label(const std::string& name, int id);
    int get_type() const override { return 21; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void set_text(const std::string& text) override;
    void on_draw(const point& position, double alpha) override;
};

/// A picture (type 29).
class icon : public item {
public:
    icon(const std::string& name, int id);
    int get_type() const override { return 29; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// Shows a copy of the handle; with `fit` the icon takes the picture's size.
    void set_texture(const gl::texture_ui& picture, bool fit);
    void release_texture() { texture_.reset(); }
    gl::texture_ui* texture() const { return texture_.get(); }
    void on_draw(const point& position, double alpha) override;

private:
    std::shared_ptr<gl::texture_ui> texture_;
};

/// A message, information or confirmation box (type 20).
class message_box : public widget {
public:
    message_box(const std::string& title, int id, bool modal);
    int get_type() const override { return 20; }
    bool is_open() const { return open_; }
    void set_open(bool on) { open_ = on; }
    bool is_modal() const { return modal_; }
    /// Button entries 0 to 3.
    void set_button(int index, const message_box_button& b);
    const message_box_button& get_button(int index) const;
    /// A plain row widget of push buttons, one per entry with a caption (one
    /// "Ok" when none has one), added to `box` and returned.
    static widget* build_button_row(message_box* box);
    /// Pressing entry i: its event, then the result event, then the box closes.
    virtual void on_button_0(event) { on_button(0); }
    virtual void on_button_1(event) { on_button(1); }
    virtual void on_button_2(event) { on_button(2); }
    virtual void on_button_3(event) { on_button(3); }

private:
    void on_button(int index);

    bool open_ = true;
    bool modal_ = true;
    message_box_button buttons_[4];
};

/// Pages with a tab bar (type 10).
class tab_widget : public container {
public:
    tab_widget(const std::string& name, int id);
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

private:
    std::vector<widget*> pages_;
    std::vector<item_ref> floating_pages_;
};

class list_item;

/// A list of rows (type 13).
class list : public container {
public:
    list(const std::string& name, int id);
    int get_type() const override { return 13; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// Empties the row records and the selection, deletes every row and
    /// sets the row width to the list's inner width.
    void clear();
    /// Rows leave the row records with their children.
    void remove_child(item* it, bool destroy) override;
    void clear_children(bool relayout) override;
    const std::vector<list_item*>& rows() const { return rows_; }
    int current_index() const { return current_index_; }
    int row_width() const { return row_width_; }

    std::vector<list_item*> rows_;
    std::vector<int> selection_;
    int current_index_ = -1;
    int hovered_index_ = -1;
    int pending_ = 0;
    int row_width_ = 0;
    int second_row_width_ = 0;
    bool second_width_follows_ = false;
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
    void refresh_value_text();
    const std::string& value_text() const { return value_text_; }

    double value_ = 0.0;
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    bool vertical_ = false;
    bool show_value_ = true;
    bool editable_ = true;
    int precision_ = 2;
    std::string label_;
    std::string value_text_;
    /// Run when the user changes the value.
    std::function<void(double)> value_callback_;
};

/// A time-code slider (type 5).
class slider_ltc : public slider {
public:
    using slider::slider;
    int get_type() const override { return 5; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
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
    std::pair<double, double> value_{0.0, 0.0};
    std::pair<double, double> minimum_{0.0, 0.0};
    std::pair<double, double> maximum_{1.0, 1.0};
};

/// An on/off control (type 3).
class toggle : public item {
public:
    toggle(const std::string& name, int id, bool state = false);
    int get_type() const override { return 3; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    bool state_ = false;
};

/// A row of a list (type 14).
class list_item : public toggle {
public:
    list_item(const std::string& name, int id) : toggle(name, id) {}
    int get_type() const override { return 14; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    int level_ = 0;
};

/// A separator line (type 22).
class line : public item {
public:
    line(const std::string& name, int id) : item(name, id) {}
    line(const line& other) = default;
    int get_type() const override { return 22; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    int thickness_ = 1;
    bool vertical_ = false;
    int length_ = 0;
};

/// A check box (type 40).
class check_box : public toggle {
public:
    using toggle::toggle;
    int get_type() const override { return 40; }
    /// A check box keeps the plain `<item>` element.
    void read_xml(std::istream& is) override { item::read_xml(is); }
    std::ostream& write_xml(std::ostream& os) const override { return item::write_xml(os); }
};

/// A combo box (type 12).
class combo : public item {
public:
    combo(const std::string& name, int id);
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
};

} // namespace kesa::kglui
