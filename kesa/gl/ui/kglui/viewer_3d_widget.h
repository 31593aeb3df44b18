// The panel that shows a 3D view rendered by its owner through callbacks,
// with an orbiting camera that the pointer orbits, dollies, travels and
// pans, and a hidden combo that chooses how the pointer moves it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::gl {
class texture_rectangle;
}

namespace kesa::kglui {

/// The common base of the viewer panels; it has no type id of its own.
class viewer_widget : public container {
public:
    viewer_widget(const std::string& name, int id);
};

/// A 3D view panel (type 36).
class viewer_3d_widget : public viewer_widget {
public:
    using draw_callback = std::function<void(viewer_3d_widget&, const point&, double)>;
    using matrix = std::array<float, 16>;
    /// The drop position, the dropped data, and the model-view and projection
    /// matrices and viewport saved by the last zoom-mode frame (to pick where
    /// the drop landed in the scene).
    using drop_callback = std::function<void(viewer_3d_widget&, const drag_payload&, const point&, const matrix&,
                                             const matrix&, const std::array<int, 4>&)>;
    using mouse_callback = std::function<bool(viewer_3d_widget&, const mouse_event&)>;
    using enter_callback = std::function<void(viewer_3d_widget&, const point&)>;
    using leave_callback = std::function<void(viewer_3d_widget&)>;

    viewer_3d_widget(const std::string& name, int id);
    ~viewer_3d_widget() override;
    int get_type() const override { return 36; }
    /// The item's drag-over handling; an accepted drop remembers the pointer.
    void on_drag_over(const drag_payload& drag, const point& position) override;
    /// The item's drop handling, then the owner's drop callback.
    void on_drop(const drag_payload& drag, const point& position) override;
    /// The container's handling, then R alone resets the camera.
    bool on_key(int key, const int& phase) override;
    /// The container's handling, the combo, the owner's callback, then the
    /// camera gestures: left orbit (Ctrl look around), middle dolly (Ctrl
    /// travel), right pan, the wheel dolly (Ctrl travel); Shift tenfold finer.
    bool on_mouse_event(const mouse_event& e) override;
    /// Viewport, camera and depth test for the owner's draw callback, which
    /// runs with the viewer's context current; then the children.
    void on_draw(const point& position, double alpha) override;
    /// The mode combo's choice: a mode value, or 7 to reset the view.
    void on_view_mode_chosen(const event& e);
    /// Field of view 60, yaw and pitch 0, distance 1, target at the origin.
    void reset_camera();

    /// Columns right, up and back, each scaled by the distance, then the target.
    std::array<std::array<double, 3>, 4> camera_frame() const;
    /// The eye: target + back.
    std::array<double, 3> eye() const;
    void pan(double a, double b);
    /// Moves the target (and the eye with it) along the view by s distances.
    void travel(double s);
    /// Turns the view about the eye: -a about the up axis, -b about the right axis.
    void look_around(double a, double b);
    /// Looks from `eye` at `target`; returns the new pitch.
    double look_at(const std::array<double, 3>& eye, const std::array<double, 3>& target);
    /// From (5, 7, 11) at the origin.
    void set_standard_view();
    /// distance_ times exp(-s), kept within [0.000001, 1000000].
    void dolly(double s);
    combo& mode_combo() { return *mode_combo_; }
    gl::texture_rectangle* view_texture() const { return texture_.get(); }
    point drop_pointer() const { return drop_pointer_; }

    double yaw_ = 0;
    double pitch_ = 0;
    double distance_ = 1.0;
    std::array<double, 3> target_{0, 0, 0};
    float fov_ = 60;
    float far_plane_ = 500;
    /// 0 none, 1 look at, 2 orbit, 3 travel, 4 dolly, 5 pan, 6 zoom.
    int control_mode_ = 0;
    bool use_camera_ = true;
    bool show_border_ = false;
    /// The ground grid on y = 0 and the axis tripod, drawn before the content.
    bool show_grid_ = false;
    bool show_axes_ = false;
    /// Saved in zoom mode (and while something is dragged over the view).
    matrix model_view_matrix_{};
    matrix projection_matrix_{};
    std::array<int, 4> viewport_{};
    draw_callback draw_callback_;
    drop_callback drop_callback_;
    mouse_callback mouse_callback_;
    enter_callback enter_callback_;
    leave_callback leave_callback_;
    rgba background_{0.4, 0.4, 0.4, 1.0};

private:
    // viewer_3d_overlays.cpp
    void draw_grid(double alpha) const;
    void draw_axes(double alpha) const;
    /// Copies the viewport into the capture texture and draws the lens over
    /// the pointer; nothing when the pointer is not strictly inside.
    void draw_magnifier(int width, int height);
    /// The pointer the lens follows: the drag's while something is dragged over.
    point lens_pointer() const;

    std::unique_ptr<gl::texture_rectangle> texture_;
    std::unique_ptr<combo> mode_combo_;
    point drop_pointer_;
    point pointer_;
    point last_pointer_{-1, -1};
};

} // namespace kesa::kglui
