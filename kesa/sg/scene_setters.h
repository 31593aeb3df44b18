// Small setters and getters on scene objects that other subsystems call:
// show editing, the application's commands, the calibration panels and
// import, effects and show playback.
#pragma once

#include <cstdint>

namespace kesa::gl {
class texture_rectangle;
}

namespace kesa::sg {

class object;
class primitive;
class scene_graph;
class virtual_camera;

/// A sequence's linked primitive keeps its resolution's aspect ratio.
void set_resolution_aspect_ratio_locked(primitive& p, bool locked);
/// Asks the next mask-blending update to recompute (it clears the flag).
void request_mask_blending_update(scene_graph& sg);
/// The sensor id of the current light-tracker point; nothing when no point
/// is current.
void set_light_tracker_sensor_id(primitive& p, std::int32_t sensor_id);
void set_projector_resolution(virtual_camera& camera, std::int32_t width, std::int32_t height);
double get_shadow_map_z_offset(const virtual_camera& camera);
/// The object shows the texture (sharing its record).
void set_object_texture(object& o, const gl::texture_rectangle& texture);

} // namespace kesa::sg
