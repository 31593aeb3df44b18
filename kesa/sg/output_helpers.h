// What the scene core offers on its output kinds: the current projector or
// LED key of a primitive, the fixture-tracking status of a projector shown
// in the editor, the normalised pan and tilt of the PTZ camera fixture that
// drives a camera, and the channel counts of LED pixel formats.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class projector;
class projector_animation_key;
class led_processor_animation_key;

/// Projectors, cameras, moving lights and depth sensors (types 4, 5, 10).
bool is_projector_family(const primitive& p);
/// The projector family and LED processors.
bool is_output_primitive(const primitive& p);

/// The primitive's current key when it is an LED processor key, else null
/// (also for a null primitive).
led_processor_animation_key* get_current_led_key(primitive* p);

/// For a primitive whose parent is a camera, the parent's current projector
/// key; else null.
projector_animation_key* get_parent_camera_key(const primitive& p);

/// The lowest of the projector's three fixture-tracking faders.
double get_tracking_level(const projector& p);
double get_tracking_level(const projector& p, std::int64_t now_ms);

/// "Tracking Disabled" while the current key turns tracking off, "Ok -
/// 100%" at full level, else one line per fader that is out or fading.
std::string get_tracking_status(projector& p);
std::string get_tracking_status(projector& p, std::int64_t now_ms);

/// The camera fixture's pan and tilt as fractions of their ranges; (0, 0)
/// without a current projector key. An empty range gives 0 for its axis.
vec2 get_ptz_position(primitive& p);

/// A pixel format of an LED fixture.
struct led_pixel_format {
    std::int32_t min_channels = 0;
    std::int32_t color_format = 0; ///< 0 one channel, 1 RGB, 2 four, 3 five
    std::int32_t bit_depth = 0;    ///< 2: two channels per colour
};

/// 1, 3, 4 or 5 for colour formats 0 to 3; 0 for any other.
std::int32_t led_channels_per_pixel(const led_pixel_format& format);
/// The channels per pixel (doubled at bit depth 2), at least the minimum.
std::int32_t led_channel_footprint(const led_pixel_format& format);

} // namespace kesa::sg
