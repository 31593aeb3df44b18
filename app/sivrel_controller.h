// The application controller: the toolkit callbacks, shortcuts and menus of
// the application. The application model issue fills in its panels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa {

namespace kglui {
class event;
struct mouse_data;
} // namespace kglui

class sivrel_model;

class sivrel_controller {
public:
    /// The toolkit item of the scene editor's 3D view, which takes the mouse
    /// over the canvas when the view arrangement shows it.
    static constexpr int scene_3d_view_item = 120000032;
    /// The item id the toolkit gives a mouse record over no widget.
    static constexpr int no_widget_item = -999999998;

    sivrel_controller() = default;
    /// Takes the toolkit callbacks back when they still lead here.
    ~sivrel_controller();
    sivrel_controller(const sivrel_controller&) = delete;
    sivrel_controller& operator=(const sivrel_controller&) = delete;

    void set_model(sivrel_model* model) { model_ = model; }
    sivrel_model* get_model() const { return model_; }
    void set_owner(void* owner) { owner_ = owner; }

    /// Builds the controller's panels, menus and services: the toolkit's two
    /// accent colours, its event and mouse-data callbacks (leading to this
    /// controller), the Undo Stack panel, then every top-level widget
    /// hidden. Without a model it reports "sivrel_model_ != 0" and does
    /// nothing.
    void build();
    bool is_built() const { return built_; }
    /// 0 hides the user interface, anything else shows it.
    void set_ui_visible(int visible);
    int is_ui_visible() const { return ui_visible_; }
    /// Saves toolkit workspace `slot` (0 to 4) while the interface is shown.
    bool save_workspace(int slot);
    /// Refreshes every menu; the last refresh's result.
    bool refresh_all_menus() { return true; }
    /// Refreshes the panels of one id base (the scene editor's 120000000,
    /// the recorder's 120500000, the scheduler's 160000000), then the menus'
    /// panel of that id. Counted for the callers' checks.
    void refresh_panel(std::int32_t id);
    /// The menus, then the scene editor and the recorder.
    void refresh_panels();
    std::uint64_t panel_refresh_count() const { return panel_refresh_count_; }

    /// "<kglui_save> ", the length, a space and the zlib stream (level 1) of
    /// the toolkit's description of the containers `ids`; empty when the
    /// compression failed.
    std::string make_kglui_save(const std::vector<int>& ids);

    /// The toolkit's event callback: the interface settings it answers
    /// itself (snap distance, brightness, widget opacity, display scale,
    /// and the text colour through the colour picker: 309 opens it, its
    /// answer 310 sets the colour), then the model's command handler for
    /// every event.
    void on_kglui_event(const kglui::event& e);
    /// The toolkit's mouse-data callback: over no widget, the canvas's 3D
    /// view takes the record when the view arrangement shows it (3: the
    /// whole canvas; 5: its right half, x and width halved to it).
    void on_mouse_data(kglui::mouse_data& record);

    /// A key message of an output window (the toolkit still gets keys
    /// through the window class until the controller routes them itself).
    void on_key(std::uint32_t message, std::uint64_t wparam)
    {
        last_key_message_ = message;
        last_key_ = wparam;
        ++input_count_;
    }
    /// A mouse message of an output window, with its client size and the
    /// window's top-left corner on the screen. Ignored while the model's
    /// update is throttled (1 or 2).
    void on_mouse(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam, int client_width,
                  int client_height, int left, int top);
    std::uint32_t last_key_message() const { return last_key_message_; }
    std::uint64_t last_key() const { return last_key_; }
    std::uint32_t last_mouse_message() const { return last_mouse_message_; }
    std::uint64_t input_count() const { return input_count_; }

private:
    void apply_interface_setting(const kglui::event& e);

    sivrel_model* model_ = nullptr;
    void* owner_ = nullptr;
    bool built_ = false;
    int ui_visible_ = 1;
    std::uint32_t last_key_message_ = 0;
    std::uint64_t last_key_ = 0;
    std::uint32_t last_mouse_message_ = 0;
    std::uint64_t input_count_ = 0;
    std::uint64_t panel_refresh_count_ = 0;
};

} // namespace kesa
