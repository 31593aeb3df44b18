#include "kesa/calibration/bundle_adjustment_lbfgs.h"

#include <cmath>
#include <iostream>

#include "kesa/calibration/vec_ops.h"
#include "kesa/math/vectorn.h"

namespace kesa::calibration {

using namespace ops;

namespace {
constexpr double rotation_penalty_weight = 10000.0;
}

std::size_t bundle_adjustment_lbfgs::parameter_count() const
{
    return projection_model::parameter_count * models_.size() + 3 * reconstruction_.size();
}

std::size_t bundle_adjustment_lbfgs::usable_observation_count() const
{
    std::size_t n = 0;
    for (const auto& [model_id, model] : models_) {
        const auto it = priors_.pixels.find(model_id);
        if (it == priors_.pixels.end())
            continue;
        for (const auto& [point_id, obs] : it->second)
            n += reconstruction_.count(point_id);
    }
    return n;
}

void bundle_adjustment_lbfgs::solve(const priors& p, const model_map& models, const point_map& reconstruction)
{
    copy_inputs(p, models, reconstruction);
    if (parameter_count() != 0) {
        apply_fixed_priors();
        LBFGS::Params params(4);
        params.history_size = 200;
        params.max_iterations = static_cast<std::uint32_t>(options_.max_iterations);
        params.verbose = options_.verbose;
        params.epsilon_rel = 1e-7;
        params.epsilon_abs = 1e-9;
        LBFGS minimiser(params);
        std::vector<double> x;
        pack_parameters(x);
        compute_objective_scale();
        // Without a usable observation the scale would be 1/0 and every cost
        // infinite: nothing to minimise, the fixed priors stay applied.
        if (usable_observation_count() != 0) {
            minimiser.minimize(
                x, [this](const std::vector<double>& xs, std::vector<double>& g) { return objective(xs, g); },
                [this](const LBFGS::IterationInfo& info) { return report_iteration(info); });
        }
        unpack_parameters(x);
    }
    finish();
}

void bundle_adjustment_lbfgs::apply_fixed_priors()
{
    auto fixed = [](double v) { return 0.0 >= v; };
    for (const auto& [id, ip] : priors_.intrinsics) {
        const auto it = models_.find(id);
        if (it == models_.end())
            continue;
        projection_model& m = it->second;
        double q[projection_model::parameter_count];
        m.get_parameters(q);
        if (fixed(ip.aspect_ratio.variance))
            q[0] = ip.aspect_ratio.mean;
        if (fixed(ip.focal_length.variance))
            q[1] = ip.focal_length.mean;
        if (fixed(ip.skew.variance))
            q[2] = ip.skew.mean;
        for (int i = 0; i < 2; ++i) {
            if (fixed(ip.principal_point.variance[i]))
                q[3 + i] = ip.principal_point.mean[i] - 0.5;
            if (fixed(ip.radial_distortion.variance[i]))
                q[5 + i] = ip.radial_distortion.mean[i];
        }
        m.set_parameters(q);
    }
    for (const auto& [id, ep] : priors_.extrinsics) {
        const auto it = models_.find(id);
        if (it == models_.end())
            continue;
        if (fixed(ep.rotation.variance))
            it->second.set_rotation(ep.rotation.mean);
        if (fixed(ep.translation.variance))
            it->second.set_translation(ep.translation.mean);
    }
    for (const auto& [id, pp] : priors_.reconstruction.positions) {
        const auto it = reconstruction_.find(id);
        if (it == reconstruction_.end())
            continue;
        for (int i = 0; i < 3; ++i)
            if (fixed(pp.variance[i]))
                it->second[i] = pp.mean[i];
    }
}

void bundle_adjustment_lbfgs::pack_parameters(std::vector<double>& x) const
{
    x.resize(parameter_count());
    std::size_t o = 0;
    for (const auto& [id, m] : models_) {
        m.get_parameters(x.data() + o);
        o += projection_model::parameter_count;
    }
    for (const auto& [id, p] : reconstruction_) {
        for (int i = 0; i < 3; ++i)
            x[o + i] = p[i];
        o += 3;
    }
}

void bundle_adjustment_lbfgs::unpack_parameters(const std::vector<double>& x)
{
    std::size_t o = 0;
    for (auto& [id, m] : models_) {
        m.set_parameters(x.data() + o);
        o += projection_model::parameter_count;
    }
    for (auto& [id, p] : reconstruction_) {
        p = vec3{x[o], x[o + 1], x[o + 2]};
        point_offsets_[id] = o;
        o += 3;
    }
}

void bundle_adjustment_lbfgs::compute_objective_scale()
{
    objective_scale_ = 1.0 / static_cast<double>(usable_observation_count());
}

double bundle_adjustment_lbfgs::objective(const std::vector<double>& x, std::vector<double>& g)
{
    unpack_parameters(x);
    std::fill(g.begin(), g.end(), 0.0);
    cascaded_sum sum;
    math::matrixn jm;
    math::vectorn penalty_gradient;
    double jp[6];
    const bool optimize_points = options_.optimize_points;
    std::size_t f = 0;
    for (const auto& [model_id, model] : models_) {
        // Reprojection terms.
        if (const auto obs_it = priors_.pixels.find(model_id); obs_it != priors_.pixels.end()) {
            for (const auto& [point_id, obs] : obs_it->second) {
                const auto point_it = reconstruction_.find(point_id);
                if (point_it == reconstruction_.end())
                    continue;
                const vec3& point = point_it->second;
                const std::size_t o = point_offsets_[point_id];
                vec2 uv;
                model.project_with_jacobians(point, uv, jp, jm, options_.optimize_distortion);
                const double dx = uv[0] - obs.mean[0];
                const double dy = uv[1] - obs.mean[1];
                const double c = pixel_weight(obs.variance);
                double e = dx * dx + dy * dy;
                if (e > 1.0 || !model.is_in_front(point))
                    e = 1.0;
                const double l = std::sqrt(1.0 + c * e);
                sum.add(l - 1.0);
                if (!(e < 1.0))
                    continue;
                const double w = c / l;
                if (optimize_points)
                    for (int i = 0; i < 3; ++i)
                        g[o + i] += w * (dx * jp[i] + dy * jp[3 + i]);
                for (std::size_t j = 0; j < projection_model::parameter_count; ++j)
                    g[f + j] += w * (dx * jm(0, j) + dy * jm(1, j));
            }
        }

        // Keeps the nine free entries near a rotation.
        const double penalty = model.rotation_penalty(penalty_gradient);
        sum.add(rotation_penalty_weight * penalty);
        for (std::size_t j = 0; j < projection_model::parameter_count; ++j)
            g[f + j] += rotation_penalty_weight * penalty_gradient[j];

        if (const auto it = priors_.intrinsics.find(model_id); it != priors_.intrinsics.end()) {
            const intrinsics_prior& ip = it->second;
            const double value[7] = {model.aspect_ratio(),       model.focal_length(),          model.skew(),
                                     model.center_offset()[0] + 0.5, model.center_offset()[1] + 0.5,
                                     model.radial_distortion()[0], model.radial_distortion()[1]};
            const double mean[7] = {ip.aspect_ratio.mean,         ip.focal_length.mean,         ip.skew.mean,
                                    ip.principal_point.mean[0],   ip.principal_point.mean[1],   ip.radial_distortion.mean[0],
                                    ip.radial_distortion.mean[1]};
            const double variance[7] = {ip.aspect_ratio.variance,       ip.focal_length.variance,
                                        ip.skew.variance,               ip.principal_point.variance[0],
                                        ip.principal_point.variance[1], ip.radial_distortion.variance[0],
                                        ip.radial_distortion.variance[1]};
            for (int i = 0; i < 7; ++i) {
                if (0.0 >= variance[i]) {
                    g[f + i] = 0.0;
                    continue;
                }
                const double d = value[i] - mean[i];
                sum.add(0.5 * d * d / variance[i]);
                g[f + i] += d / variance[i];
            }
        }

        if (const auto it = priors_.extrinsics.find(model_id);
            it != priors_.extrinsics.end() && options_.use_extrinsics_priors) {
            const extrinsics_prior& ep = it->second;
            const mat3& r = model.rotation();
            const vec3& t = model.translation();
            const double vr = ep.rotation.variance;
            if (0.0 >= vr) {
                for (int k = 0; k < 9; ++k)
                    g[f + 7 + k] = 0.0;
            } else {
                double d2 = 0.0;
                for (int k = 0; k < 9; ++k) {
                    const double d = r[k] - ep.rotation.mean[k];
                    d2 += d * d;
                    g[f + 7 + k] += d / vr;
                }
                sum.add(0.5 * d2 / vr);
            }
            const double vt = ep.translation.variance;
            if (0.0 >= vt) {
                for (int k = 0; k < 3; ++k)
                    g[f + 16 + k] = 0.0;
            } else {
                const vec3 d = t - ep.translation.mean;
                sum.add(0.5 * dot(d, d) / vt);
                for (int k = 0; k < 3; ++k)
                    g[f + 16 + k] += d[k] / vt;
            }
            const double vc = ep.position.variance;
            if (vc > 0.0) {
                const vec3 d = model.position() - ep.position.mean;
                sum.add(0.5 * dot(d, d) / vc);
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        g[f + 7 + 3 * i + j] -= d[j] * t[i] / vc;
                const vec3 rd = mul(r, d);
                for (int i = 0; i < 3; ++i)
                    g[f + 16 + i] -= rd[i] / vc;
            }
        }
        f += projection_model::parameter_count;
    }

    for (const auto& [ids, prior] : priors_.reconstruction.distances) {
        const auto a = reconstruction_.find(ids.first);
        const auto b = reconstruction_.find(ids.second);
        if (a == reconstruction_.end() || b == reconstruction_.end())
            continue;
        const vec3 delta = b->second - a->second;
        const double len = norm(delta);
        const double r = len - prior.mean;
        const double c = distance_weight(prior.variance);
        sum.add(0.5 * c * r * r);
        // Coinciding points have no direction to move along.
        if (!optimize_points || len == 0.0)
            continue;
        const double q = c * r / len;
        const std::size_t oa = point_offsets_[ids.first], ob = point_offsets_[ids.second];
        for (int i = 0; i < 3; ++i) {
            g[oa + i] -= q * delta[i];
            g[ob + i] += q * delta[i];
        }
    }

    for (const auto& [id, prior] : priors_.reconstruction.positions) {
        const auto it = reconstruction_.find(id);
        if (it == reconstruction_.end())
            continue;
        const std::size_t o = point_offsets_[id];
        for (int i = 0; i < 3; ++i) {
            const double v = prior.variance[i];
            if (0.0 >= v) {
                g[o + i] = 0.0;
                continue;
            }
            const double d = it->second[i] - prior.mean[i];
            sum.add(0.5 * d * d / v);
            if (optimize_points)
                g[o + i] += d / v;
        }
    }

    for (auto& gi : g)
        gi *= objective_scale_;
    return objective_scale_ * sum.value();
}

bool bundle_adjustment_lbfgs::report_iteration(const LBFGS::IterationInfo& info)
{
    if (options_.verbose)
        print_iteration(info);
    if (options_.progress)
        options_.progress(static_cast<double>(info.iteration) / static_cast<double>(options_.max_iterations));
    return !cancel_requested();
}

} // namespace kesa::calibration
