#include "kesa/calibration/self_calibration.h"

#include <cmath>
#include <vector>

#include "kesa/calibration/lbfgs.h"
#include "kesa/calibration/vec_ops.h"

namespace kesa::calibration {
namespace {

using namespace ops;

m3 intrinsic(const double* p)
{
    m3 k;
    k(0, 0) = p[1], k(0, 1) = p[2], k(0, 2) = p[3];
    k(1, 1) = p[1] * p[0], k(1, 2) = p[4];
    return k;
}

// dC/dK carried to (aspect, focal, skew, px, py).
void add_parameter_gradient(const m3& gk, const double* p, double* g)
{
    g[0] += p[1] * gk(1, 1);
    g[1] += gk(0, 0) + p[0] * gk(1, 1);
    g[2] += gk(0, 1);
    g[3] += gk(0, 2);
    g[4] += gk(1, 2);
}

} // namespace

double self_calibration_objective(const pair_matrices& pairs, const std::map<std::uint64_t, std::size_t>& index,
                                  const std::map<std::uint64_t, intrinsics_prior>& priors,
                                  const std::vector<double>& x, std::vector<double>& gradient)
{
    std::fill(gradient.begin(), gradient.end(), 0.0);
    double cost = 0.0;
    for (const auto& [pair, f] : pairs) {
        const double* pa = &x[5 * index.at(pair.first)];
        const double* pb = &x[5 * index.at(pair.second)];
        const m3 ka = intrinsic(pa), kb = intrinsic(pb);
        const m3 e = math::multiply(math::multiply(transposed(ka), f), kb);
        double n = 0.0;
        for (int k = 0; k < 9; ++k)
            n += e[k] * e[k];
        n = std::sqrt(n);
        m3 eh = e;
        if (n > 0.0)
            for (int k = 0; k < 9; ++k)
                eh[k] /= n;
        const m3 g = math::multiply(eh, transposed(eh));
        double g2 = 0.0;
        for (int k = 0; k < 9; ++k)
            g2 += g[k] * g[k];
        cost += g2 - 0.5;
        const m3 ge = math::multiply(g, eh);
        const double scale = n > 0.0 ? 4.0 / n : 4.0;
        m3 de;
        for (int k = 0; k < 9; ++k)
            de[k] = scale * (ge[k] - g2 * eh[k]);
        // E = Ka^T F Kb: dC/dKa = F Kb dE^T, dC/dKb = F^T Ka dE.
        const m3 gka = math::multiply(math::multiply(f, kb), transposed(de));
        const m3 gkb = math::multiply(math::multiply(transposed(f), ka), de);
        add_parameter_gradient(gka, pa, &gradient[5 * index.at(pair.first)]);
        add_parameter_gradient(gkb, pb, &gradient[5 * index.at(pair.second)]);
    }
    if (!pairs.empty()) {
        const double scale = 1000.0 / static_cast<double>(pairs.size());
        cost *= scale;
        for (double& v : gradient)
            v *= scale;
    }
    for (const auto& [view, prior] : priors) {
        const auto it = index.find(view);
        if (it == index.end())
            continue;
        const double means[5] = {prior.aspect_ratio.mean, prior.focal_length.mean, prior.skew.mean,
                                 prior.principal_point.mean[0], prior.principal_point.mean[1]};
        const double variances[5] = {prior.aspect_ratio.variance, prior.focal_length.variance, prior.skew.variance,
                                     prior.principal_point.variance[0], prior.principal_point.variance[1]};
        for (int k = 0; k < 5; ++k) {
            const std::size_t i = 5 * it->second + k;
            const double d = x[i] - means[k];
            if (variances[k] > 0.0) {
                cost += d * d / (2 * variances[k]);
                gradient[i] += d / variances[k];
            } else {
                gradient[i] = 0.0;
            }
        }
    }
    return cost;
}

std::map<std::uint64_t, m3>& self_calibrate_intrinsics(const self_calibration_options& options,
                                                       std::map<std::uint64_t, m3>& out, const pair_matrices& pairs,
                                                       const std::map<std::uint64_t, intrinsics_prior>& priors)
{
    std::map<std::uint64_t, std::size_t> index;
    for (const auto& [pair, f] : pairs) {
        index.emplace(pair.first, index.size());
        index.emplace(pair.second, index.size());
    }
    std::vector<double> x(5 * index.size());
    const intrinsics_prior neutral;
    for (const auto& [view, i] : index) {
        const auto it = priors.find(view);
        const intrinsics_prior& p = it == priors.end() ? neutral : it->second;
        const double start[5] = {p.aspect_ratio.mean, p.focal_length.mean, p.skew.mean, p.principal_point.mean[0],
                                 p.principal_point.mean[1]};
        std::copy(start, start + 5, x.begin() + static_cast<std::ptrdiff_t>(5 * i));
    }
    LBFGS::Params params(4);
    params.max_iterations = static_cast<std::uint32_t>(std::max(options.iterations, 0));
    params.history_size = static_cast<std::uint32_t>(std::max(options.iterations, 1));
    params.verbose = options.verbose;
    LBFGS(params).minimize(
        x,
        [&](const std::vector<double>& p, std::vector<double>& g) {
            return self_calibration_objective(pairs, index, priors, p, g);
        },
        verbose_progress(options.verbose));
    for (const auto& [view, i] : index) {
        double p[5];
        std::copy(x.begin() + static_cast<std::ptrdiff_t>(5 * i), x.begin() + static_cast<std::ptrdiff_t>(5 * i + 5),
                  p);
        p[1] = std::abs(p[1]);
        out[view] = intrinsic(p);
    }
    return out;
}

} // namespace kesa::calibration
