// The entries of menus and drop-downs (command entries, check entries, the
// bar's titles and the entries that open nested drop-downs) and the item
// drawn by callbacks. Entries never take the mouse themselves: the menu
// that holds them does.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

/// The drop-downs of a menu bar (type 24) in title order; none for any other
/// container. They are not the bar's children, yet searches, string ids and
/// the zoomable flag reach them through the bar.
std::vector<container*> drop_downs_of(const container& c);

/// An item whose drawing and pointer handling are callbacks (type 42).
class custom_item : public item {
public:
    using draw_callback = std::function<void(const point&, float, custom_item&)>;
    using mouse_callback = std::function<bool(const mouse_event&, custom_item&)>;
    using enter_callback = std::function<void(const point&, custom_item&)>;
    using leave_callback = std::function<void()>;

    custom_item(const std::string& name, int id) : item(name, id) {}
    int get_type() const override { return 42; }
    void on_draw(const point& position, double alpha) override;
    /// The mouse callback's answer; false without one.
    bool on_mouse_event(const mouse_event& e) override;
    /// Hovered; the item's own cursor when it is not the arrow; the enter callback.
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;

    draw_callback draw_callback_;
    mouse_callback mouse_callback_;
    enter_callback enter_callback_;
    leave_callback leave_callback_;
};

/// A command entry of a drop-down (type 28).
class menu_button : public item {
public:
    /// Shows the first key binding of its id as its shortcut text.
    menu_button(const std::string& text, int id);
    int get_type() const override { return 28; }
    /// Text, then shortcut; at least the default item width; "..." when cut.
    void update_size() override;
    void on_draw(const point& position, double alpha) override;
    /// Sends event type 0 with the caller that opened the drop-down.
    void raise_event(int caller_id, const std::string& caller_name);
    const std::string& shortcut_text() const { return shortcut_text_; }
    bool hovered_entry_ = false;

protected:
    std::string shortcut_text_;
    int shortcut_width_ = 0;
    int shortcut_height_ = 0;
};

/// A check entry of a drop-down (type 30).
class menu_toggle : public item {
public:
    /// Shows the first key binding of its id, unless the id is the empty id.
    menu_toggle(const std::string& text, int id, bool checked);
    int get_type() const override { return 30; }
    /// Text, then shortcut, with no minimum width; "..." when cut.
    void update_size() override;
    void on_draw(const point& position, double alpha) override;
    /// Replaces the shortcut text, measures it and refits.
    void set_shortcut_text(const std::string& text);
    /// Sends event type 12 with the check state and the caller.
    void raise_event(int caller_id, const std::string& caller_name);
    const std::string& shortcut_text() const { return shortcut_text_; }
    bool checked_ = false;
    bool hovered_entry_ = false;

protected:
    std::string shortcut_text_;
    int shortcut_width_ = 0;
    int shortcut_height_ = 0;
};

/// A title of a menu bar (type 25): checked while its drop-down is open.
class sub_menu_toggle : public menu_toggle {
public:
    sub_menu_toggle(const std::string& text, int id, bool checked);
    int get_type() const override { return 25; }
    void on_draw(const point& position, double alpha) override;
    /// Sends event type 12 with the drop-down's index as the item id.
    void raise_state_event();
    int index_ = -1;
    button& arrow_button() { return arrow_button_; }

private:
    button arrow_button_;
};

/// An entry that opens a nested drop-down (type 27).
class sub_contextual_menu_toggle : public menu_toggle {
public:
    sub_contextual_menu_toggle(const std::string& text, int id, bool checked);
    int get_type() const override { return 27; }
    void raise_state_event();
    int index_ = -1;
};

} // namespace kesa::kglui
