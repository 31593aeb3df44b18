// The Gaussian-dot analysis of the dot-grid structured-light modes: blobs of
// high contrast in the code map, each decoding to one target id, measured,
// filtered and paired with the projector position of their grid cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "kesa/calibration/dot_analysis.h"
#include "kesa/math/vector.h"

namespace kesa {
class structured_light;
}

namespace kesa::calibration {

/// A 2D k-d tree over a copy of points, split at the median index of every
/// range (x at the root, then alternating); ranges of at most 8 are leaves.
class point_index {
public:
    using point = math::vector<2, double>;

    explicit point_index(std::vector<point> points);

    /// Up to `k` point indices by increasing squared distance to `query`
    /// (the first found stays ahead on equal distances).
    std::vector<std::size_t> nearest(const point& query, std::size_t k) const;

private:
    void build(std::size_t begin, std::size_t end, int axis);
    void search(const point& query, std::size_t begin, std::size_t end, int axis, std::size_t k,
                std::vector<std::pair<std::size_t, double>>& best) const;

    std::vector<point> points_;
    std::vector<std::size_t> indices_;
};

/// The target id of the code-map value `x` (channel 0) for `resolution`
/// code steps: -1 when it is not finite or falls outside the table.
std::int32_t target_id(float x, std::int32_t resolution, const std::vector<std::int32_t>& table);

/// One correspondence per identified dot of `code_map`; progress lines go to
/// standard output.
dot_correspondences analyse_gaussian_dots(const dot_analysis_options& options, const picture_float3& code_map,
                                          const structured_light& sequence);

} // namespace kesa::calibration
