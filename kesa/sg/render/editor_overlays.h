// Overlays of the editor's views: what a tracking camera sees (its detected
// points, the calibration's reference points and the tracked markers with
// id and quality), the message card of an empty preview, and the pulsing
// beam cone of a moving light.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::gl {
class texture;
}

namespace kesa::sg {

class primitive;
class projector;

/// What the overlay draws, gathered from the camera's input device and the
/// current view's calibration (all positions normalised to 0..1).
struct marker_overlay_data {
    struct marker {
        vec2 position{0.0, 0.0};
        float quality = 0.0f;
        std::uint32_t id = 0;
        /// Normalised to the picture width; drawn for OptiTrack cameras only.
        double size = 0.001;
    };
    bool origin_at_top = false;
    /// The device is an OptiTrack camera (kind 7).
    bool optitrack = false;
    std::vector<vec2> detected_points;
    std::vector<vec2> reference_points;
    std::vector<marker> markers;
};

/// Where one marker's decorations go, in overlay pixels (y down).
struct marker_layout {
    double x = 0.0, y = 0.0;             ///< the marker itself
    double outline_x = 0.0, outline_y = 0.0; ///< 40 x 6 quality frame
    double bar_x = 0.0, bar_y = 0.0, bar_width = 0.0; ///< 4 pixels high
    double text_x = 0.0, text_y = 0.0;   ///< top-left of the id
    double radius = 0.0;                 ///< OptiTrack circle (0: none)
};

/// Pixel position of a normalised point in a `w` x `h` overlay: y is taken
/// from the top when the device's origin is at the top.
vec2 marker_overlay_point(const vec2& p, std::int32_t w, std::int32_t h, bool origin_at_top);
std::vector<marker_layout> layout_marker_overlay(const marker_overlay_data& data, std::int32_t w, std::int32_t h);

/// Draws the overlay for a camera primitive (type 5); nothing for others.
void render_marvelins_ids(const primitive& camera, const marker_overlay_data& data, std::int32_t w, std::int32_t h,
                          float alpha);

/// What the camera input view needs of the editor and of the input device
/// (the device lookup by input id belongs to the video input layer).
struct input_view_options {
    /// The primitive's input (-1: none).
    std::int32_t input_id = -1;
    /// The input's live picture; null or invalid: nothing to show.
    const gl::texture* texture = nullptr;
    /// An OptiTrack camera in its picture-less video mode (7).
    bool picture_less = false;
    /// The editor's view mode; 1 zooms the picture by `zoom` about the centre.
    std::int32_t view_mode = 0;
    double zoom = 1.0;
    bool magnifier = false;
};

/// Where the picture goes in the unit square: offset e and size s on both axes.
struct input_view_placement {
    double offset = 0.0;
    double size = 1.0;
};
input_view_placement place_input_view(std::int32_t view_mode, double zoom);

/// The magnifier's centre in the unit square (y up), or nothing: a moving
/// light always magnifies the middle; others only a calibration point
/// strictly inside the picture.
std::optional<vec2> magnifier_centre(bool moving_light, bool has_correspondences, const vec2& current_point,
                                     const input_view_placement& placement);

/// Draws the input's picture for a virtual camera, camera or moving light
/// (with the magnifier and, for moving lights, a cross-hair); 1 when drawn.
int render_input_texture(primitive& p, const input_view_options& options);

/// Black over the whole `width` x `height` area and `text` centred in white.
void draw_message_card(const std::string& text, std::int32_t width, std::int32_t height, float alpha);

/// A moving light's beam as 20 triangles from the beam origin (alpha
/// pulsing with the clock) to the base ring (alpha 0); nothing for other
/// kinds, orthographic views or a field of view outside (0, 180).
void render_beam_cone(projector& moving_light);

} // namespace kesa::sg
