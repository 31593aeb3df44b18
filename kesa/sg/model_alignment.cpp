#include "kesa/sg/model_alignment.h"

#include <omp.h>

#include <cmath>
#include <limits>

#include "kesa/math/kd_tree.h"
#include "kesa/math/svd3x3.h"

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

bool model_alignment::compute_update(affine3x4& out) const
{
    // Each pass gives (source, target) index pairs; the second pass has them
    // the other way round. Both count alike, so a target that no source
    // reaches still pulls the model towards it.
    std::vector<std::pair<const vec3*, const vec3*>> pairs;
    pairs.reserve(source_query_indices_.size() + target_query_indices_.size());
    const auto add = [&](std::uint64_t s, std::uint64_t t) {
        if (s < source_points_.size() && t < target_points_.size())
            pairs.emplace_back(&source_points_[s], &target_points_[t]);
    };
    for (std::size_t i = 0; i < source_query_indices_.size() && i < source_match_indices_.size(); ++i)
        add(source_query_indices_[i], source_match_indices_[i]);
    for (std::size_t i = 0; i < target_query_indices_.size() && i < target_match_indices_.size(); ++i)
        add(target_match_indices_[i], target_query_indices_[i]);
    if (pairs.size() < 3)
        return false;

    vec3 cs{0.0, 0.0, 0.0};
    vec3 ct{0.0, 0.0, 0.0};
    for (const auto& [s, t] : pairs)
        for (std::size_t k = 0; k < 3; ++k) {
            cs[k] += (*s)[k];
            ct[k] += (*t)[k];
        }
    const double n = static_cast<double>(pairs.size());
    for (std::size_t k = 0; k < 3; ++k) {
        cs[k] /= n;
        ct[k] /= n;
    }
    // Cross-covariance of the centred pairs, target by source: its nearest
    // rotation maps the source directions onto the target ones.
    matrix3 h = matrix3::zero();
    for (const auto& [s, t] : pairs)
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                h(r, c) += ((*t)[r] - ct[r]) * ((*s)[c] - cs[c]);
    const matrix3 rot = math::svd3x3::nearest_rotation(h);

    affine3x4 update;
    for (std::size_t r = 0; r < 3; ++r) {
        double moved = 0.0;
        for (std::size_t c = 0; c < 3; ++c) {
            update(r, c) = rot(r, c);
            moved += rot(r, c) * cs[c];
        }
        update(r, 3) = ct[r] - moved;
    }
    for (std::size_t i = 0; i < 12; ++i)
        if (!std::isfinite(update[i]))
            return false;
    out = update;
    return true;
}

void model_alignment::apply_update(const affine3x4& update)
{
    for (vec3& p : source_points_) {
        vec3 q;
        for (std::size_t r = 0; r < 3; ++r)
            q[r] = update(r, 0) * p[0] + update(r, 1) * p[1] + update(r, 2) * p[2] + update(r, 3);
        p = q;
    }
    transform_ = affine3x4::multiply(update, transform_);
}

int run_model_alignment(model_alignment& alignment, int iterations)
{
    alignment.build_target_tree();
    int done = 0;
    for (int i = 0; i < iterations; ++i) {
        alignment.build_source_tree();
        alignment.match_source_points();
        alignment.match_target_points();
        affine3x4 update;
        if (!alignment.compute_update(update))
            break;
        alignment.apply_update(update);
        ++done;
    }
    return done;
}

} // namespace kesa::sg
