// The preview windows' view maths, free of GL and widgets: the letterboxed
// view transform of a window and its inverse for mouse picking, point
// rotations, "Snap to UV" and the texts and box of the selected clip's
// overlay. The window drawing pass applies the matrix and draws the box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesa::show {

class layer_container;
class show_interface;
struct preview_window;

/// A column-major 4 x 4 matrix as GL takes it.
using gl_matrix = std::array<double, 16>;

/// The selected clip's FX transform as the show reports it.
struct fx_transform {
    std::array<double, 2> position{0.0, 0.0};
    double depth = 0.0;
    double rotation_x = 0.0, rotation_y = 0.0, rotation_z = 0.0;
    std::array<double, 2> anchor{0.0, 0.0};
};

/// The matrix that maps the unit square onto the letterboxed content area
/// of the window (pixels); stores the fit scale and aspect in the record.
/// Zero or non-finite sizes or zoom give the identity and leave the record.
gl_matrix view_transform(preview_window& w, const std::array<double, 2>& content, const std::array<double, 2>& window,
                         bool clip_transform, bool about_pivot, const std::optional<fx_transform>& fx);
/// A window pixel back in content coordinates (0 to 1); the point itself
/// when the record's scale or zoom or the window size is zero.
std::array<double, 2> window_to_content(const preview_window& w, const std::array<double, 2>& point, double width,
                                        double height, bool clip_transform, const std::optional<fx_transform>& fx);

/// Rotates about a pivot (x, y, 0) by degrees about X, then Y, then Z.
std::array<double, 3> rotate_point_euler(const std::array<double, 3>& p, const std::array<double, 2>& pivot,
                                         const std::array<double, 3>& degrees);
/// Rows (cos, -sin) and (sin, cos) for an angle in radians.
std::array<std::array<double, 2>, 2> rotation_matrix_2d(double radians);

/// "Snap to UV": the clip's position becomes the centre and its size the
/// extent of the UVs' bounding box; false (no change) without UVs.
bool snap_clip_to_uv(layer_container& clip, const std::vector<std::array<double, 2>>& uvs);

class container_keyframe;

/// One point of the selected clip's motion path, offset by the FX anchor.
struct motion_path_point {
    std::array<double, 2> position{0.0, 0.0};
    std::array<double, 2> in_handle{0.0, 0.0};
    std::array<double, 2> out_handle{0.0, 0.0};
    /// The key's own handle values (in, out).
    std::array<std::array<double, 2>, 2> raw_handles{};
    bool ease = false;
    /// Parameters 2 and 3 at the point's time.
    std::array<double, 2> size{0.0, 0.0};
    const container_keyframe* key = nullptr;
};
/// The path through the keys of parameters 0 and 1 in time order; empty
/// unless both are keyframed.
std::vector<motion_path_point> build_motion_path(layer_container& clip, const std::array<double, 2>& anchor);

/// What a window's 2D transform drawing hands to the overlay texts.
struct overlay_record {
    std::vector<std::string> lines;
    std::array<double, 2> window_size{0.0, 0.0};
    std::array<double, 2> anchor{0.0, 0.0};
    std::array<double, 2> alignment{0.0, 0.0};
    std::array<double, 2> position{0.0, 0.0};
    std::array<double, 2> size{1.0, 1.0};
    double angle = 0.0;
    std::int32_t sub_sequence_id = -1;
};

/// The screen size of the record's sub-sequence in the current sequence;
/// none without a current sequence or that sub-sequence.
std::optional<std::array<double, 2>> overlay_screen_size(show_interface& show, std::int32_t sub_sequence_id);
/// Appends "X: "/"Y: " (or "W: "/"H: ") lines in percent or pixels; false
/// (nothing added) when pixels are asked for without a screen size.
bool make_pair_texts(overlay_record& r, bool size_lines, bool percent,
                     const std::optional<std::array<double, 2>>& screen);
void make_angle_text(overlay_record& r);

/// The box of the overlay for its lines: left, top, width, height (pixels),
/// kept 10 pixels inside the window.
std::array<double, 4> overlay_box(const overlay_record& r, double line_height, double widest_line);

} // namespace kesa::show
