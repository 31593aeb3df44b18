// The scene's dynamic mask-blending engine as the scene core drives it: its
// settings (the blending options of the blending panel), the per-projector
// mask records, the preparation of its GPU cache for a preset and the two
// per-frame steps of the scene update. The blending itself (masks rendered
// and combined on the GPU) is the blending subsystem's.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "kesa/math/bbox.h"
#include "kesa/math/matrix.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class scene_graph;
class scene_state_key;

/// One projector view as one object sees it: what the projector output
/// shader takes as a point of view, and the weight dynamic blending fades.
struct pov_record {
    std::int32_t projector_id = -1;
    /// Position of the projector among those the cache was built from.
    std::int32_t projector_index = -1;
    std::int32_t reserved_int = -1;
    double reserved_double = 0.0;
    /// 0..1; the shader's contribution of this point of view.
    double weight = 1.0;
    /// The view's calibration has no active points or is solved.
    bool usable = true;
    /// World to clip, row-major.
    math::matrix4 view_projection;
    /// The calibration's GL matrices (only with lens distortion, else zero).
    math::matrix4 projection = math::matrix4::zero();
    math::matrix4 modelview = math::matrix4::zero();
    double k1 = 0.0;
    double k2 = 0.0;
    bool fisheye = false;
    bool distortion = false;
    /// The view's eye and viewing direction in the world.
    vec3 position{0.0, 0.0, 0.0};
    vec3 direction{0.0, 0.0, 0.0};
};

/// The points of view that may light one object, and the one it chose.
struct blend_object_entry {
    /// Index into `records`; -1 when none is chosen.
    std::int32_t chosen = -1;
    std::vector<pov_record> records;
};

/// Blend channel -> object id -> entry.
using blend_gpu_cache = std::map<std::int32_t, std::map<std::int32_t, blend_object_entry>>;

class mask_blending {
public:
    /// Mode 0 and no masks.
    void clear_masks();
    /// Rebuilds the points of view of every object that a projector with
    /// blend targets shows, keeping the weights and choices of entries whose
    /// records stay in the same order. `preset` (null: none) is remembered.
    void prepare_gpu_cache(scene_graph& sg, const scene_state_key* preset);
    /// The dynamic-blending step of the scene update: per object in mode 6,
    /// chooses the point of view that sees it best and moves every weight
    /// one step toward 1 (chosen) or 0; other objects get weight 1. False
    /// when the cache is empty.
    bool dynamic_blending(scene_graph& sg);
    /// Whether the projector's current views show an object that may be
    /// blended (blend mode 0, 2, 4 or 6, not a blocker).
    static bool projector_has_blend_targets(scene_graph& sg, primitive& projector);
    /// The screen box (0..1 over the view) of the object's tracked points
    /// through the record's view projection; with `clip`, cut to the view.
    /// Points at or behind the projector's eye plane are left out.
    static math::bbox project_rigid_points(const primitive& object, const pov_record& record, bool clip);
    /// The entry of an object in a blend channel, or null.
    const blend_object_entry* find_entry(std::int32_t channel, std::int32_t object_id) const;
    /// The per-frame mask-blending update: after a change of the scene
    /// (`mask_blending_dirty`) the projectors and LED processors named by
    /// `mask_blend_ids` are chosen again and, in modes 7 and 8, the GPU
    /// cache is rebuilt; the flag is then cleared.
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
    /// Built by `prepare_gpu_cache`, faded by `dynamic_blending`.
    blend_gpu_cache gpu_cache;
};

} // namespace kesa::sg
