#include "kesa/sg/scene_setters.h"

#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

void set_resolution_aspect_ratio_locked(primitive& p, bool locked) { p.resolution_aspect_ratio_locked_ = locked; }

void request_mask_blending_update(scene_graph& sg) { sg.mask_blending_dirty = true; }

void set_light_tracker_sensor_id(primitive& p, std::int32_t sensor_id)
{
    const std::int32_t i = p.selected_ps_item_;
    if (i >= 0 && static_cast<std::size_t>(i) < p.ps_items_.size())
        p.ps_items_[static_cast<std::size_t>(i)].id = sensor_id;
}

void set_projector_resolution(virtual_camera& camera, std::int32_t width, std::int32_t height)
{
    camera.projector_resolution_ = {width, height};
}

double get_shadow_map_z_offset(const virtual_camera& camera) { return camera.shadow_map_z_offset_; }

void set_object_texture(object& o, const gl::texture_rectangle& texture) { o.texture_ = texture; }

} // namespace kesa::sg
