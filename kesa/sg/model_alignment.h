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
};

} // namespace kesa::sg
