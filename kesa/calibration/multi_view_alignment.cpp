// The multi-view calibration's clean-up between adjustment passes (outlier
// pruning) and its move into the scene frame.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kesa/calibration/multi_view_calibration.h"
#include "kesa/vision/similarity.h"

namespace kesa::calibration {

void multi_view_calibration::remove_view(std::uint64_t view)
{
    priors_.intrinsics.erase(view);
    priors_.extrinsics.erase(view);
    priors_.pixels.erase(view);
    models_.erase(view);
}

void multi_view_calibration::prune_outliers()
{
    const auto& references = priors_.reconstruction.positions;
    auto error_of = [this](const projection_model& model, std::uint64_t id, const pixel_prior& p) {
        const vec2 uv = model.project(reconstruction_.at(id));
        return std::hypot(uv[0] - p.mean[0], uv[1] - p.mean[1]);
    };

    // Mean plus three standard deviations of every reprojection error.
    double mean = 0.0, m2 = 0.0;
    std::size_t count = 0;
    for (const auto& [view, model] : models_) {
        const auto seen = priors_.pixels.find(view);
        if (seen == priors_.pixels.end())
            continue;
        for (const auto& [id, p] : seen->second) {
            if (reconstruction_.count(id) == 0)
                continue;
            const double e = error_of(model, id, p);
            const double n = static_cast<double>(count);
            const double d = e - mean;
            mean += d / (n + 1);
            m2 += n * d * d / (n + 1);
            ++count;
        }
    }
    const double variance = count >= 2 ? m2 / static_cast<double>(count - 1) : 0.0;
    const double threshold = count == 0 ? 0.0 : mean + 3 * std::sqrt(variance);

    for (const auto& [view, model] : models_) {
        const auto seen = priors_.pixels.find(view);
        if (seen == priors_.pixels.end())
            continue;
        std::erase_if(seen->second, [&](const auto& entry) {
            if (references.count(entry.first))
                return false;
            if (reconstruction_.count(entry.first) == 0)
                return true;
            return error_of(model, entry.first, entry.second) > threshold;
        });
    }

    // Points that only views standing at one place saw.
    std::map<std::uint64_t, std::set<std::uint64_t>> seen_by;
    for (const auto& [view, seen] : priors_.pixels)
        for (const auto& [id, p] : seen)
            seen_by[id].insert(view);
    for (const auto& [id, views] : seen_by) {
        if (references.count(id))
            continue;
        for (const auto& group : options_.colocated_views) {
            if (!std::includes(group.begin(), group.end(), views.begin(), views.end()))
                continue;
            for (auto& [view, seen] : priors_.pixels)
                seen.erase(id);
            break;
        }
    }

    for (auto it = reconstruction_.begin(); it != reconstruction_.end();) {
        const std::uint64_t id = it->first;
        std::size_t views = 0;
        for (const auto& [view, seen] : priors_.pixels)
            views += seen.count(id);
        if (views >= (references.count(id) ? 1u : 2u)) {
            ++it;
            continue;
        }
        for (auto& [view, seen] : priors_.pixels)
            seen.erase(id);
        it = reconstruction_.erase(it);
    }

    for (auto it = models_.begin(); it != models_.end();) {
        const auto seen = priors_.pixels.find(it->first);
        if (seen != priors_.pixels.end() && !seen->second.empty()) {
            ++it;
            continue;
        }
        const std::uint64_t view = it->first;
        ++it;
        remove_view(view);
    }
}

point_map multi_view_calibration::reference_positions() const
{
    point_map out;
    for (const auto& [id, p] : priors_.reconstruction.positions)
        out[id] = p.mean;
    return out;
}

point_map multi_view_calibration::model_positions() const
{
    point_map out;
    for (const auto& [view, model] : models_)
        out[view] = model.position();
    if (!reconstruction_.empty()) {
        double s[3] = {0.0, 0.0, 0.0};
        for (const auto& [id, p] : reconstruction_)
            for (int k = 0; k < 3; ++k)
                s[k] += p[k];
        const double n = static_cast<double>(reconstruction_.size());
        out[centroid_id] = vec3{s[0] / n, s[1] / n, s[2] / n};
    }
    return out;
}

point_map multi_view_calibration::prior_positions() const
{
    point_map out;
    for (const auto& [view, e] : priors_.extrinsics)
        if (e.position.variance < no_prior_variance_value)
            out[view] = e.position.mean;
    const auto c = priors_.reconstruction.positions.find(centroid_id);
    if (c != priors_.reconstruction.positions.end())
        out[centroid_id] = c->second.mean;
    return out;
}

bool multi_view_calibration::fit_similarity(const point_map& a, const point_map& b, mat4& t)
{
    std::vector<vec3> p, q;
    for (const auto& [id, x] : a) {
        const auto it = b.find(id);
        if (it == b.end())
            continue;
        p.push_back(x);
        q.push_back(it->second);
    }
    if (p.empty())
        return false;
    double s = 1.0;
    mat3 r;
    vec3 shift;
    if (!vision::estimate_similarity(p, q, s, r, shift)) {
        t = mat4{};
        return false;
    }
    t = mat4{};
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            t(i, k) = s * r(i, k);
        t(i, 3) = shift[i];
    }
    return true;
}

mat4 multi_view_calibration::normalization_transform(const point_map& points)
{
    constexpr double big = std::numeric_limits<double>::max();
    double lo[3] = {big, big, big}, hi[3] = {-big, -big, -big};
    for (const auto& [id, p] : points)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    double h = 0.0;
    for (int k = 0; k < 3; ++k)
        h += (hi[k] - lo[k]) / 2 * ((hi[k] - lo[k]) / 2);
    h = std::sqrt(h);
    h = h > 0.0 ? h / 10 : 1.0;
    mat4 t;
    for (int k = 0; k < 3; ++k) {
        t(k, k) = h;
        t(k, 3) = (lo[k] + hi[k]) / 2;
    }
    return t;
}

void multi_view_calibration::align()
{
    if (!options_.align)
        return;
    mat4 t;
    bool found = fit_similarity(reference_positions(), reconstruction_, t);
    if (!found)
        found = fit_similarity(prior_positions(), model_positions(), t);
    if (!found) {
        // An empty reconstruction has no box to normalise.
        if (reconstruction_.empty())
            return;
        t = normalization_transform(reconstruction_);
    }
    // A singular transform (a similarity of scale 0) would send every point
    // to 0/0: leave models and points as they are.
    const mat4 m = t.inverse();
    bool usable = false;
    for (int k = 0; k < 16; ++k) {
        if (!std::isfinite(m[k]) || !std::isfinite(t[k]))
            return;
        usable = usable || m[k] != 0.0;
    }
    if (!usable)
        return;
    for (auto& [id, p] : reconstruction_) {
        double q[4];
        for (int r = 0; r < 4; ++r)
            q[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
        p = vec3{q[0] / q[3], q[1] / q[3], q[2] / q[3]};
    }
    for (auto& [view, model] : models_)
        model.set_projection_matrix(math::multiply(model.projection_matrix(), t));
}

} // namespace kesa::calibration
