#include "kesa/sg/mask_blending.h"

#include "kesa/monitoring/profiler.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"

namespace kesa::sg {

void mask_blending::clear_masks()
{
    mode = 0;
    mask_records.clear();
}

void mask_blending::prepare_gpu_cache(scene_graph&, const scene_state_key* preset)
{
    cache_preset_id = preset ? preset->id : -1;
}

bool mask_blending::dynamic_blending(scene_graph&)
{
    return enable_blending && (mode == 7 || mode == 8) && !mask_records.empty();
}

void mask_blending::update(scene_graph& sg)
{
    monitoring::profile_scope section("mask_blending - update");
    if (!sg.mask_blending_dirty)
        return;
    blended_ids.clear();
    for (std::int32_t id : sg.mask_blend_ids) {
        const primitive* p = sg.get_primitive(id);
        if (p && is_output_primitive(*p))
            blended_ids.push_back(id);
    }
    sg.mask_blending_dirty = false;
}

} // namespace kesa::sg
