// Triangulation of identified points from several calibrated views: every
// pair of views triangulates the points both saw, the candidates are
// averaged per point and filtered, then refined together by reprojection
// error. Also the pair list that the multi-view calibration walks.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "kesa/calibration/bundle_adjustment.h"

namespace kesa::calibration {

using view_pair = std::pair<std::uint64_t, std::uint64_t>;

/// Every pair (a, b) of the map's keys with a < b, by a then b.
template <class Map>
std::vector<view_pair> view_pairs(const Map& map)
{
    std::vector<view_pair> out;
    for (auto a = map.begin(); a != map.end(); ++a)
        for (auto b = std::next(a); b != map.end(); ++b)
            out.emplace_back(a->first, b->first);
    return out;
}

/// Observations of each view: point id -> image position prior.
using observation_maps = std::map<std::uint64_t, std::map<std::uint64_t, pixel_prior>>;

struct map_triangulation_options {
    /// Largest distance between the two rays at their closest approach.
    double max_ray_gap = std::numeric_limits<double>::max();
    /// Fewest views that must have contributed to a point.
    std::int64_t min_views = 2;
    /// Smallest angle between two rays, degrees.
    double min_angle = 0.0;
    /// Distance range of a point from each view centre.
    double min_distance = 0.0;
    double max_distance = std::numeric_limits<double>::max();
    /// Refine the points by reprojection error.
    bool optimize = true;
    /// The box, in the coordinates `bbox_transform` maps world points to.
    vec3 bbox_min{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                  std::numeric_limits<double>::max()};
    vec3 bbox_max{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                  std::numeric_limits<double>::lowest()};
    bool use_bbox = false;
    mat3x4 bbox_transform;
    std::function<void(double)> progress;
    std::function<bool()> cancelled;
};

/// The points of one pair of views, by id.
point_map triangulate_camera_pair(const map_triangulation_options& options,
                                  const std::map<std::uint64_t, pixel_prior>& a,
                                  const std::map<std::uint64_t, pixel_prior>& b, const projection_model& model_a,
                                  const projection_model& model_b);

/// The points of all views; empty when cancelled.
point_map triangulate_from_maps(const map_triangulation_options& options, const model_map& models,
                                const observation_maps& observations);

} // namespace kesa::calibration
