// The panel that shows a 3D view rendered by its owner through callbacks,
// with an orbiting camera and a hidden combo that chooses how the pointer
// moves it. Here: its construction and members; the camera gestures come
// with the viewer's behaviour.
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
    using drop_callback = std::function<void(viewer_3d_widget&, const drag_payload&, const point&)>;
    using mouse_callback = std::function<bool(viewer_3d_widget&, const mouse_event&)>;
    using enter_callback = std::function<void(viewer_3d_widget&, const point&)>;
    using leave_callback = std::function<void(viewer_3d_widget&)>;

    viewer_3d_widget(const std::string& name, int id);
    ~viewer_3d_widget() override;
    int get_type() const override { return 36; }
    /// The item's drag-over handling; an accepted drop remembers the pointer.
    void on_drag_over(const drag_payload& drag, const point& position) override;
    /// The mode combo's choice: a mode value, or 7 to reset the view.
    void on_mode_event(const event& e);
    void reset_view();
    combo& mode_combo() { return *mode_combo_; }
    gl::texture_rectangle* view_texture() const { return texture_.get(); }
    point drop_pointer() const { return drop_pointer_; }

    double yaw_ = 0;
    double pitch_ = 0;
    double distance_ = 1.0;
    std::array<double, 3> target_{0, 0, 0};
    float field_of_view_ = 60;
    float depth_ = 500;
    int view_control_mode_ = 0;
    draw_callback draw_callback_;
    drop_callback drop_callback_;
    mouse_callback mouse_callback_;
    enter_callback enter_callback_;
    leave_callback leave_callback_;
    rgba background_{0.4, 0.4, 0.4, 1.0};

private:
    std::unique_ptr<gl::texture_rectangle> texture_;
    std::unique_ptr<combo> mode_combo_;
    point drop_pointer_;
};

} // namespace kesa::kglui
