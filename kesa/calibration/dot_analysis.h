// The records of the structured-light dot analyses: their options and the
// camera-to-projector correspondences they produce.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kesa/math/vector.h"
#include "kesa/picture.h"

namespace kesa::calibration {

/// Where a target is expected, normalised to the camera image.
struct reference_position {
    math::vector<2, double> position;
};

/// Options of the code-cell and Gaussian-dot analyses.
struct dot_analysis_options {
    double weight_cut = 0.3;
    double min_roundness = 0.3;
    double min_relative_weight = 0.1;
    std::int64_t reserved_index = -1;
    /// Nearest other cells a code cell is checked against (0: no check).
    std::uint64_t neighbour_count = 0;
    double min_consistent_ratio = 0.5;
    double max_reference_distance = 0.0;
    std::map<std::int32_t, reference_position> reference_positions;
    /// Used as an integer.
    double min_samples = 1.0;
    double max_asymmetry = 0.0;
    /// Used as an integer.
    double neighbour_radius = 0.0;
    std::int32_t debug_view = 0;
    /// Also the light threshold of the decoding pass for modes 0 to 2.
    double contrast_threshold = 0.1;
};

/// One camera position (normalised to the image) and the projector position it sees.
struct dot_correspondence {
    math::vector<2, double> camera;
    math::vector<2, double> projector;
    double weight = 0.0;
};

/// The result of an analysis.
struct dot_correspondences {
    std::vector<dot_correspondence> points;
    std::map<std::int32_t, dot_correspondence> points_by_id;
    picture_float3 code_map;
    picture_float3 view_map;
};

} // namespace kesa::calibration
