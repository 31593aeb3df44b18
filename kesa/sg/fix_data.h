// A fixture preset of a projector view: a stored pose with its pan and tilt,
// the output blending parameters, and the list of primitives the view shows
// (with those that only block light).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

/// A primitive a view shows; a blocker only casts shadows into the view.
struct visibility_entry {
    std::int32_t id = -1;
    bool blocker = false;

    bool operator==(const visibility_entry&) const = default;
};

/// The output gain and curves of a projector.
struct blending_parameters_data {
    double brightness = 0.0;
    double contrast = 1.0;
    double proj_gamma_new = 1.0;
    double alpha_brightness = 0.0;
    double alpha_contrast = 1.0;
    double alpha_gamma_new = 2.2;
    double alpha_blend_1 = 1.0;
    double alpha_offset_x = 0.0;
    double alpha_offset_y = 0.0;
    double black_level = 0.0;
    double black_level_gamma = 2.0;

    bool operator==(const blending_parameters_data&) const = default;
};

struct fix_data {
    std::string name = "Fixture Preset";
    std::int32_t id = -1;
    double pan = 0.0;
    double tilt_v2 = 0.0;
    double pee = 0.0; ///< error value of the stored pose
    affine3x4 pe;     ///< the stored pose
    std::vector<visibility_entry> vis;
    blending_parameters_data bpd;

    bool operator==(const fix_data&) const = default;

    /// Every id (with blockers) or only those that are not blockers, in
    /// list order.
    std::vector<std::int32_t> visible_ids(bool include_blockers) const
    {
        std::vector<std::int32_t> out;
        for (const auto& entry : vis)
            if (include_blockers || !entry.blocker)
                out.push_back(entry.id);
        return out;
    }
};

} // namespace kesa::sg
