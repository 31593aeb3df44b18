#include "kesa/calibration/calibration_report.h"

#include <cmath>

#include "kesa/calibration/vec_ops.h"

namespace kesa::calibration {

using namespace ops;

calibration_report::calibration_report(const priors& input_priors, const multi_view_calibration& calibration,
                                       const std::map<std::uint64_t, std::string>& view_names)
    : input_priors_(input_priors), calibration_(calibration), view_names_(view_names)
{
    const priors& pruned = calibration_.get_priors();
    const point_map& points = calibration_.reconstruction();
    for (const auto& [view, model] : calibration_.models()) {
        // A view given as a model that never had observations has nothing
        // to report.
        const auto seen = pruned.pixels.find(view);
        if (seen == pruned.pixels.end())
            continue;
        const vec3 c = model.back_project(vec2{0.0, 0.0}, 0.0);
        for (const auto& [id, p] : seen->second) {
            const auto x = points.find(id);
            if (x == points.end())
                continue;
            const vec2 uv = model.project(x->second);
            reprojection_errors_[view][id] = std::hypot(uv[0] - p.mean[0], uv[1] - p.mean[1]);
            const vec3 q = model.back_project(p.mean, 1.0) - c;
            const double n = norm(q);
            const vec3 d = n > 0.0 ? (1.0 / n) * q : vec3{};
            ray_distances_[id][view] = norm(cross(x->second - c, d));
        }
    }
    for (const auto& [id, x] : points) {
        const auto known = pruned.reconstruction.positions.find(id);
        if (known != pruned.reconstruction.positions.end())
            reference_errors_[id] = norm(x - known->second.mean);
    }
    for (const auto& [view, seen] : input_priors_.pixels)
        if (calibration_.models().count(view) == 0)
            uncalibrated_views_.insert(view);
    for (const auto& [view, model] : calibration_.models()) {
        const auto before = input_priors_.pixels.find(view);
        const auto after = pruned.pixels.find(view);
        if (before == input_priors_.pixels.end() || after == pruned.pixels.end())
            continue;
        std::set<std::uint64_t> removed;
        for (const auto& [id, p] : before->second)
            if (after->second.count(id) == 0)
                removed.insert(id);
        if (!removed.empty())
            rejected_points_[view] = std::move(removed);
    }
    for (const auto& [id, p] : input_priors_.reconstruction.positions)
        if (points.count(id) == 0)
            missing_references_.insert(id);
}

std::map<std::uint64_t, error_statistics> calibration_report::view_statistics() const
{
    std::map<std::uint64_t, error_statistics> out;
    for (const auto& [view, errors] : reprojection_errors_) {
        if (errors.empty())
            continue;
        error_statistics s;
        for (const auto& [id, e] : errors) {
            if (s.count == 0) {
                s.min = s.max = e;
            } else {
                s.min = e < s.min ? e : s.min;
                s.max = e > s.max ? e : s.max;
            }
            const double n = static_cast<double>(s.count);
            const double d = e - s.mean;
            s.mean += d / (n + 1);
            s.m2 += n * d * d / (n + 1);
            ++s.count;
        }
        s.samples = static_cast<double>(s.count);
        out[view] = s;
    }
    return out;
}

} // namespace kesa::calibration
