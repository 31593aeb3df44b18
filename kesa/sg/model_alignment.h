// The nearest-neighbour passes of the editor's model alignment and of the
// warp to nearest geometry: each pairs the points of one set with their
// nearest points of another, within a maximum distance.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::math {
class kd_tree;
}

namespace kesa::sg {

/// Query counts above this run a pass on the OpenMP team.
inline constexpr std::size_t alignment_parallel_threshold = 1000;

/// Empties both lists, then for every query point appends its index to
/// `from` and the index of its nearest tree point within `max_distance` (0
/// or less: unlimited) to `to`. Above `alignment_parallel_threshold` queries
/// the loop runs in parallel (`threads`, 0 for the team's default): the
/// pairs then come in no fixed order, but the two lists stay aligned.
void match_nearest_points(const std::vector<vec3>& queries, const math::kd_tree* tree, double max_distance,
                          int threads, std::vector<std::uint64_t>& from, std::vector<std::uint64_t>& to);

/// The alignment state: the target points, the moved source points, a tree
/// over each and the pairs of the two passes.
class model_alignment {
public:
    model_alignment();
    ~model_alignment();

    void build_target_tree();
    void build_source_tree();
    /// The moved source points against the target tree.
    void match_source_points();
    /// The target points against the source tree.
    void match_target_points();

    double max_distance_ = 0.0;
    std::vector<vec3> target_points_;
    std::vector<vec3> source_points_;
    std::unique_ptr<math::kd_tree> target_tree_;
    std::unique_ptr<math::kd_tree> source_tree_;
    std::vector<std::uint64_t> source_query_indices_;
    std::vector<std::uint64_t> source_match_indices_;
    std::vector<std::uint64_t> target_query_indices_;
    std::vector<std::uint64_t> target_match_indices_;
    /// Threads of the passes; 0 the OpenMP team's default.
    int thread_count_ = 0;

    /// The rigid motion that moves the paired source points of both passes
    /// onto their targets in the least-squares sense. False (`out` left
    /// alone) with fewer than three pairs or a non-finite result.
    bool compute_update(affine3x4& out) const;
    /// Applies a motion to the source points and composes it into
    /// `transform_`.
    void apply_update(const affine3x4& update);

    /// The motion applied to the source points so far.
    affine3x4 transform_;
};

/// The alignment loop: the target tree once, then per iteration the source
/// tree, both passes and the update. Stops early when an iteration finds too
/// few pairs; returns the iterations that moved the sources.
int run_model_alignment(model_alignment& alignment, int iterations);

} // namespace kesa::sg
