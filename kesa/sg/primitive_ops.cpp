// Small operations on primitives that the scene's readers, the editor, the
// calibration and the show renderer call: the aspect-locked pixel size, the
// label, light-tracker points, aiming a linked fixture, the content map and
// the model-extent scaling.
#include <algorithm>
#include <cmath>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/primitive.h"

namespace kesa::sg {

void primitive::set_label(const std::string& label)
{
    label_ = label;
    invalidate_caches();
}

void primitive::set_pixel_width(double width)
{
    const double height = pix_res_[1];
    if (resolution_aspect_ratio_locked_ && height > 0.0) {
        const double ratio = pix_res_[0] / height;
        pix_res_[0] = width;
        if (ratio > 0.0)
            pix_res_[1] = width / ratio;
        return;
    }
    pix_res_[0] = width;
}

void primitive::set_pixel_height(double height)
{
    const double old_height = pix_res_[1];
    pix_res_[1] = height;
    if (resolution_aspect_ratio_locked_ && old_height > 0.0)
        pix_res_[0] = pix_res_[0] / old_height * height;
}

void primitive::set_light_tracker_id(const vec3& position, std::int32_t sensor_id)
{
    for (std::size_t i = 0; i < ps_items_.size(); ++i) {
        const vec3& p = ps_items_[i].position;
        const double dx = p[0] - position[0], dy = p[1] - position[1], dz = p[2] - position[2];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= 0.01) {
            ps_items_[i].id = sensor_id;
            selected_ps_item_ = static_cast<std::int32_t>(i);
            return;
        }
    }
    ps_items_.emplace_back(sensor_id, position);
    selected_ps_item_ = static_cast<std::int32_t>(ps_items_.size() - 1);
}

void primitive::aim_linked_fixture(const vec2& xy)
{
    const projector_animation_key* key = get_projector_key(state_keys_.current_id_);
    if (!key)
        return;
    dmx_fixture_interface* dmx = dmx_fixture_interface::get();
    double pan[2] = {0.0, 0.0};
    double tilt[2] = {0.0, 0.0};
    if (!dmx || !dmx->get_fixture_pan_tilt_range(key->fix_id_, pan, tilt))
        return;
    // Written so that a NaN clamps to 0 as well.
    const auto unit = [](double v) { return v > 1.0 ? 1.0 : (v > 0.0 ? v : 0.0); };
    dmx->set_fixture_pan(key->fix_id_, (pan[1] - pan[0]) * unit(xy[0]) + pan[0]);
    dmx->set_fixture_tilt(key->fix_id_, (tilt[1] - tilt[0]) * unit(xy[1]) + tilt[0]);
}

void primitive::set_content_map(const std::map<std::int32_t, double>& map)
{
    if (&map != &aux_map_)
        aux_map_ = map;
}

bool primitive::scale_by_model_extent(const vec3& point, vec3& out) const
{
    const auto model = get_model();
    if (!model)
        return false;
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = point[c] * (model->bbox_max_[c] - model->bbox_min_[c]) * scale_freeze_[c];
    return true;
}

} // namespace kesa::sg
