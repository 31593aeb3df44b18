// The views: the output windows, the main view, the projector views and the
// hidden window whose GL context every window context shares. Built from
// the local server's output configuration and the displays' layout, drawn
// once per frame in the view update phase.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/sivrel_view.h"

namespace kesa {

namespace gl {
class gl_context;
class gl_window;
} // namespace gl

class sivrel_controller;
class sivrel_dialog;
class sivrel_model;
struct sivrel_data;

class views {
public:
    views();
    /// Deletes the projector views, the windows last first, then the hidden
    /// window, and prints its duration.
    ~views();
    views(const views&) = delete;
    views& operator=(const views&) = delete;

    void set_model(sivrel_model* model);
    void set_controller(sivrel_controller* controller);
    void set_windows_visible(bool visible) { windows_visible_ = visible; }
    /// Start-up: the main view's size, the projector views, the windows
    /// with their contexts, and their places.
    void create_windows(bool auto_window_creation);
    /// After a configuration change: stops the draw threads and builds
    /// views and windows anew.
    void rebuild_windows(bool auto_window_creation);
    void show_windows(bool visible);
    /// The hidden window's context, created on first use (with the texture
    /// manager's upload context); null when no window can be made.
    gl::gl_context* get_shared_gl_context();
    /// The shared context when it was made; null otherwise (makes nothing).
    gl::gl_context* existing_shared_gl_context();
    /// Draws every output window, in list order.
    void update();
    void refresh_menus();

    void set_msaa(bool on) { msaa_ = on; }
    bool get_msaa() const { return msaa_; }
    void set_context_type(std::int32_t type) { context_type_ = type; }
    std::int32_t get_context_type() const { return context_type_; }
    void set_vsync(bool on);
    bool is_vsync() const { return vsync_; }
    int dialog_count() const { return static_cast<int>(sivrel_dialog_list_.size()); }
    /// Window `i`; null out of range.
    sivrel_dialog* get_dialog(int i) const;
    bool is_main_window_foreground() const;
    bool bring_main_window_to_foreground();
    void update_cursor();
    /// Display 1's size becomes the controller resolution.
    void adopt_display_resolution();

    sivrel_view& get_main_view() { return main_view_; }
    const std::vector<std::unique_ptr<projector_view>>& get_projector_views() const { return projector_view_list_; }

    /// Controller resolution copied from the local settings by `create_windows`.
    int view_width() const { return main_view_.width; }
    int view_height() const { return main_view_.height; }

protected:
    sivrel_model* model_ = nullptr;
    sivrel_controller* controller_ = nullptr;

private:
    sivrel_data* local_settings() const;
    void build_projector_views(bool auto_window_creation);
    void build_fixed_projector_views();
    void create_dialogs(bool auto_window_creation);
    void layout_dialogs(bool auto_window_creation);
    void set_default_dialog_layout();
    void delete_dialogs();
    /// Makes the window's context and shares the shared context's objects
    /// with it; a failure is logged and leaves the window unused.
    void make_context(sivrel_dialog& dialog, std::int32_t type, const std::string& index_text);

    std::unique_ptr<gl::gl_window> gl_window_base_;
    std::vector<std::unique_ptr<sivrel_dialog>> sivrel_dialog_list_;
    sivrel_view main_view_;
    std::vector<std::unique_ptr<projector_view>> projector_view_list_;
    bool windows_visible_ = true;
    bool msaa_ = false;
    bool vsync_ = true;
    bool single_window_ = true;
    std::int32_t context_type_ = 0;
};

namespace detail {
/// The next view update starts the fade-in again (tests).
void reset_first_view_update();
} // namespace detail

} // namespace kesa
