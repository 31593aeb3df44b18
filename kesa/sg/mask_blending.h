// The scene's dynamic mask-blending engine as the scene core drives it: its
// settings (the blending options of the blending panel), the per-projector
// mask records, the preparation of its GPU cache for a preset and the two
// per-frame steps of the scene update. The blending itself (masks rendered
// and combined on the GPU) is the blending subsystem's.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

namespace kesa::sg {

class scene_graph;
class scene_state_key;

class mask_blending {
public:
    /// Mode 0 and no masks.
    void clear_masks();
    /// Prepares the GPU data of dynamic blending for that preset (null: none).
    void prepare_gpu_cache(scene_graph& sg, const scene_state_key* preset);
    /// The dynamic-blending step of the scene update; returns at once (false)
    /// when there is nothing to blend.
    bool dynamic_blending(scene_graph& sg);
    /// The per-frame mask-blending update: after a change of the scene
    /// (`mask_blending_dirty`) the projectors and LED processors named by
    /// `mask_blend_ids` are chosen again; the flag is then cleared.
    void update(scene_graph& sg);

    // Blending options.
    bool enable_blending = true;
    bool show_blending_debug = false;
    std::int32_t mask_width = 512;
    std::int32_t mask_height = 512;
    /// The blending type; 7 and 8 are the dynamic mask modes.
    std::int32_t mode = 7;
    double preset_mix_time = 0.0;
    double blending_blur = 0.0;
    double blending_zone_size = 0.0;
    /// The types the blending panel offers.
    std::set<std::int32_t> allowed_modes{6, 7, 8};

    /// Working picture of 640 x 480 with 3 channels.
    std::int32_t width = 640;
    std::int32_t height = 480;
    std::int32_t channels = 3;
    /// Ids of the primitives whose masks are held.
    std::vector<std::int32_t> mask_records;
    /// The preset whose GPU cache was prepared last (-1: none).
    std::int32_t cache_preset_id = -1;
    /// The projectors and LED processors the last update chose, in id order.
    std::vector<std::int32_t> blended_ids;
};

} // namespace kesa::sg
