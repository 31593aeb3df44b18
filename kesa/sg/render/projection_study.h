// The projection study: what every visible projector and moving light puts
// on the scene's objects, as lux or as a heat map, drawn in one pass that
// reads the lights from two float parameter textures, one row per light.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "kesa/gl/texture.h"
#include "kesa/sg/sg_renderer.h"

namespace kesa::sg::render {

/// The study program's per-light arrays are this long; more lights are left
/// out of the study.
constexpr std::int32_t max_study_projectors = 500;

/// What the study shows besides the lights themselves.
struct study_settings {
    /// Below this lux the heat map fades to black (0: never).
    double min_full_lux = 0.0;
    /// The lux shown at full brightness (and as red in the heat map).
    double max_lux = 1000.0;
    /// Light behind an object seen by a light's depth map is shadowed.
    bool shadows = true;
    /// Overlapping lights share each fragment by their blend weights:
    /// x on, y threshold share, z weighted by facing, w weight scale.
    std::array<double, 4> blend_params{0.0, 0.0, 0.0, 1.0};
    std::array<double, 3> ambient{0.0, 0.0, 0.0};
    std::array<double, 3> diffuse{1.0, 1.0, 1.0};
    /// rgb and exponent.
    std::array<double, 4> specular{0.0, 0.0, 0.0, 1.0};
};

/// One light's rows: its view projection (row-major) and its six parameter
/// texels (centre, channel and slice, lens and power, mixing and depth
/// offset, portal, colour and kind).
struct study_row {
    std::int32_t id = -1;
    std::array<float, 16> view_projection{};
    std::array<float, 24> params{};
};

/// The study's lights in list order: visible projectors (type 4) and moving
/// lights (type 10), at most `max_study_projectors` (the rest are logged and
/// left out). A light whose depth map is in `depth_maps` (of `slices` slices)
/// is marked as shadowing, with the index that makes the program's slice
/// coordinate (index + 0.5) / rows fall on the middle of its own slice.
std::vector<study_row> build_study_rows(const std::vector<primitive*>& primitives,
                                        const std::map<std::int32_t, depth_map_record>& depth_maps,
                                        std::int32_t slices, bool shadows);

/// The index to hand the program for slice `slice` of `slices` when it
/// divides by `rows`.
float slice_coordinate_index(std::int32_t slice, std::int32_t slices, std::int32_t rows);

/// A projector-class primitive's view projection (row-major), at its view's
/// own aspect; false when it has no view.
bool light_view_projection(primitive& light, math::matrix4& view_projection);

/// The two parameter textures and the settings of the study.
struct study_state {
    study_settings settings;
    gl::texture_rectangle pov_tex{true};
    gl::texture_rectangle params_tex{true};
    /// Rows of the last upload.
    std::int32_t rows = 0;
};

} // namespace kesa::sg::render
