// The editor of the four tone curves (red, green, blue, master) of a colour
// correction. Here: its construction, the mapping of the curves into its
// rectangle, the background opacity and its background; picking and
// dragging points come with the editor's behaviour.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "kesa/gl/ui/kglui/item.h"

namespace kesa::kglui {

/// Four tone curves in the unit square (type 33).
class color_curves_editor_widget : public item {
public:
    using curve = std::vector<std::pair<double, double>>;

    color_curves_editor_widget(const std::string& name, int id);
    int get_type() const override { return 33; }
    /// The black background (scaled by the opacity factor) and the curves.
    void on_draw(const point& position, double alpha) override;
    /// Copies the curves in and forgets the selection.
    void set_curves(const std::array<curve, 4>& curves);
    /// Maps every point into the rectangle at `origin` of `size`: x grows
    /// right, y grows downwards (y = 1 is the top).
    void map_curves(const point& origin, const point& size);
    /// The factor of the background's alpha (the correction panel sets 0).
    void set_background_opacity(float value) { background_opacity_ = value; }
    float background_opacity() const { return background_opacity_; }
    const std::array<curve, 4>& curves() const { return curves_; }
    const std::array<curve, 4>& mapped_curves() const { return mapped_; }
    /// The four curves as text: per curve its point count and a blank, then
    /// "x y " per point (non-finite values as 0).
    std::string curves_text() const;
    /// Event 12 with the curves text; `flag` goes into the boolean value.
    void send_curves_event(bool flag);

    std::array<bool, 4> channel_enabled_{false, false, false, true};
    std::array<int, 4> selected_point_{-1, -1, -1, -1};
    float marker_position_ = -1.0f;

private:
    std::array<curve, 4> curves_;
    std::array<curve, 4> mapped_;
    point graph_origin_{0, 0};
    point graph_size_{0, 0};
    float background_opacity_ = 1.0f;
};

} // namespace kesa::kglui
