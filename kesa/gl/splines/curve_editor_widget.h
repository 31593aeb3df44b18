// The toolkit item that shows one curve on a grid and edits it with the
// mouse: pick and drag points, turn their handles, add points with a double
// click, delete them with a right click, pan with the middle button and
// zoom with the wheel. Every edit goes to the owner as an event carrying
// the whole curve as XML.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kesa/gl/splines/curve_interface.h"
#include "kesa/gl/ui/kglui/item.h"

namespace kesa::gl::splines {

/// The curve editor's canvas (type 33); the unit square fills the item, y up.
class curve_editor_widget : public kglui::item {
public:
    curve_editor_widget(const std::string& name, int id);
    ~curve_editor_widget() override;

    int get_type() const override { return 33; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void on_draw(const kglui::point& position, double alpha) override;
    bool on_mouse_event(const kglui::mouse_event& e) override;
    void on_mouse_enter(const kglui::point& local) override;
    void on_mouse_leave() override;

    /// Moves the current point to saved_point_ + (dx, dy): inner points
    /// stay strictly between the ends, the ends keep their x, the handles
    /// keep their slopes, and the points stay sorted by x.
    void move_current_control_point(double dx, double dy);
    /// Moves the current point to `position` (both in [0, 1]).
    void set_current_point_position(const vec2& position);
    void set_grid_divisions(std::int32_t n);
    std::int32_t grid_divisions() const { return grid_divisions_; }
    void save_current_point();
    /// Re-fits every point's handles and the drawn handle ends, and
    /// re-picks the curve's current point and part.
    void refit_handles();
    /// Handles of a third of the gap to each differing neighbour, for a
    /// point whose interpolation type is not 0.
    void refit_point_handles(control_point& point, const control_point& left, const control_point& right) const;
    /// Picks the point or drawn handle end nearest the local pixel position.
    void pick(double lx, double ly);
    /// Event 12 with the curve's XML in the text value and `flag` in the boolean.
    void notify_curve_changed(bool flag);

    curve_entry curve_;
    control_point saved_point_ = control_point::blank();
    std::int32_t current_point_index_ = -1;
    /// -1 nothing, 0 a point, 1 an in-handle end, 2 an out-handle end.
    std::int32_t picked_part_ = -1;
    kglui::point drawn_origin_{0, 0};
    kglui::point drawn_size_{0, 0};
    kglui::point pan_anchor_{-1, -1};
    bool show_ease_points_ = true;

private:
    bool valid_index(std::int32_t i) const
    {
        return i >= 0 && i < static_cast<std::int32_t>(curve_.curve.control_points_.size());
    }
    void add_point_at(double lx, double ly);
    void drag(const kglui::mouse_event& e);

    std::int32_t grid_divisions_ = 4;
};

} // namespace kesa::gl::splines
