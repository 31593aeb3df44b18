// The views: the output windows and the hidden window whose GL context all
// others share. The output windows issue completes it; until then only the
// hidden window exists, so every frame runs through all its phases.
#pragma once

#include <memory>

namespace kesa {

namespace gl {
class gl_context;
class gl_window;
} // namespace gl

class sivrel_controller;
class sivrel_model;

class views {
public:
    views();
    /// Deletes the windows, the hidden one last, and prints its duration.
    ~views();
    views(const views&) = delete;
    views& operator=(const views&) = delete;

    void set_model(sivrel_model* model) { model_ = model; }
    void set_controller(sivrel_controller* controller) { controller_ = controller; }
    void set_windows_visible(bool visible) { windows_visible_ = visible; }
    /// Builds the output windows of the configuration; the shared context
    /// comes first.
    void create_windows(bool auto_window_creation);
    void show_windows(bool visible);
    /// The hidden window's context, created on first use (with the texture
    /// manager's upload context); null when no window can be made.
    gl::gl_context* get_shared_gl_context();
    /// Draws every output window (none yet).
    void update() {}
    void refresh_menus();

    /// Controller resolution copied from the local settings by `create_windows`.
    int view_width() const { return view_width_; }
    int view_height() const { return view_height_; }

protected:
    sivrel_model* model_ = nullptr;
    sivrel_controller* controller_ = nullptr;

private:
    std::unique_ptr<gl::gl_window> gl_window_base_;
    bool windows_visible_ = true;
    int view_width_ = 1920;
    int view_height_ = 1080;
};

} // namespace kesa
