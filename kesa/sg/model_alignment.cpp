#include "kesa/sg/model_alignment.h"

#include <omp.h>

#include <limits>

#include "kesa/math/kd_tree.h"

namespace kesa::sg {

void match_nearest_points(const std::vector<vec3>& queries, const math::kd_tree* tree, double max_distance,
                          int threads, std::vector<std::uint64_t>& from, std::vector<std::uint64_t>& to)
{
    from.clear();
    to.clear();
    if (!tree || tree->points().empty())
        return;
    const double bound = max_distance > 0.0 ? max_distance * max_distance : std::numeric_limits<double>::max();
    const auto n = static_cast<std::int64_t>(queries.size());
    const bool parallel = queries.size() > alignment_parallel_threshold;
    const int team = threads > 0 ? threads : omp_get_max_threads();
#pragma omp parallel for schedule(static) if (parallel) num_threads(team)
    for (std::int64_t i = 0; i < n; ++i) {
        const std::uint64_t found = tree->nearest(queries[static_cast<std::size_t>(i)], bound);
        if (found >= tree->points().size())
            continue;
        // One lock for both lists keeps them aligned entry by entry.
#pragma omp critical(nearest_point_pairs)
        {
            from.push_back(static_cast<std::uint64_t>(i));
            to.push_back(found);
        }
    }
}

model_alignment::model_alignment() = default;
model_alignment::~model_alignment() = default;

void model_alignment::build_target_tree() { target_tree_ = std::make_unique<math::kd_tree>(target_points_); }
void model_alignment::build_source_tree() { source_tree_ = std::make_unique<math::kd_tree>(source_points_); }

void model_alignment::match_source_points()
{
    match_nearest_points(source_points_, target_tree_.get(), max_distance_, thread_count_, source_query_indices_,
                         source_match_indices_);
}

void model_alignment::match_target_points()
{
    match_nearest_points(target_points_, source_tree_.get(), max_distance_, thread_count_, target_query_indices_,
                         target_match_indices_);
}

} // namespace kesa::sg
