// The editor of the four tone curves (red, green, blue, master) of a colour
// correction: each channel's points drawn as a smooth spline over a grid,
// points added with the left button, dragged, and removed with the right
// button; every change goes out as one event carrying all four curves.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "kesa/gl/splines/curve_interface.h"
#include "kesa/gl/ui/kglui/item.h"

namespace kesa::kglui {

/// Four tone curves in the unit square (type 33).
class color_curves_editor_widget : public item {
public:
    using curve = std::vector<std::pair<double, double>>;

    color_curves_editor_widget(const std::string& name, int id);
    int get_type() const override { return 33; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    /// The black background (scaled by the opacity factor), the grid, the
    /// curves, the selected points and the marker.
    void on_draw(const point& position, double alpha) override;
    bool on_mouse_event(const mouse_event& e) override;
    /// Hovered, and the point under the pointer picked (highlighted).
    void on_mouse_enter(const point& local) override;
    /// Not hovered, and no point selected.
    void on_mouse_leave() override;

    /// Copies the curves in, forgets the selection and rebuilds the handles; no event.
    void set_curves(const std::array<curve, 4>& curves);
    /// Takes the graph's screen rectangle and rebuilds the handles.
    void map_curves(const point& origin, const point& size);
    /// Each channel's smooth curve through its points, mapped to the screen:
    /// x grows right, y grows downwards (y = 1 is the top).
    void rebuild_handles();
    /// Per enabled channel, the first point within 15 pixels of the screen
    /// position in both x and y becomes the selected one; -1 elsewhere.
    void pick(const point& screen);
    /// The factor of the background's alpha (the correction panel sets 0).
    void set_background_opacity(float value) { background_opacity_ = value; }
    float background_opacity() const { return background_opacity_; }
    const std::array<curve, 4>& curves() const { return curves_; }
    /// The points on the screen, per channel.
    const std::array<curve, 4>& mapped_curves() const { return mapped_; }
    const std::array<std::vector<gl::splines::control_point>, 4>& handles() const { return handles_; }
    /// The four curves as text: per curve its point count and a blank, then
    /// "x y " per point (non-finite values as 0).
    std::string curves_text() const;
    /// Event 12 with the curves text; `final` goes into the boolean value.
    void raise_curves_event(bool final);

    std::array<bool, 4> channel_enabled_{false, false, false, true};
    std::array<int, 4> selected_point_{-1, -1, -1, -1};
    float marker_position_ = -1.0f;

private:
    // Moves channel c's point i toward the front while its x is below its
    // predecessor's (never below index 1) and toward the back while above
    // its successor's (never past the last inner index); the selection follows.
    void keep_sorted(std::size_t c, std::size_t i);
    bool add_points(const mouse_event& e);
    bool drag(const mouse_event& e);

    std::array<curve, 4> curves_;
    std::array<curve, 4> mapped_;
    std::array<std::vector<gl::splines::control_point>, 4> handles_;
    std::array<gl::splines::control_point, 4> grabbed_handle_;
    point graph_origin_{0, 0};
    point graph_size_{0, 0};
    float background_opacity_ = 1.0f;
};

} // namespace kesa::kglui
