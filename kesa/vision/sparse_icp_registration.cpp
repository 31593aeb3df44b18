// The sparse ICP run: centring, normals and descriptors, the outer loop of
// correspondences and minimisations, and the energy minimised at each step.
#include <array>
#include <cmath>
#include <limits>

#include "kesa/calibration/geometry.h"
#include "kesa/calibration/lbfgs.h"
#include "kesa/kesa_utils.h"
#include "kesa/vision/icp_detail.h"
#include "kesa/vision/sparse_icp.h"

namespace kesa::vision {

namespace {

using namespace calibration::ops;
using detail::normal_or_zero;
using detail::squared_norm;
using math::matrix3;
using math::matrix4;

matrix4 from_values(const std::vector<double>& v)
{
    matrix4 m;
    for (std::size_t i = 0; i < 16 && i < v.size(); ++i)
        m[i] = v[i];
    return m;
}

std::vector<double> to_values(const matrix4& m) { return std::vector<double>(m.data(), m.data() + 16); }

/// All 16 entries divided by the bottom-right one; the zero matrix when it is 0.
matrix4 normalised(const matrix4& m)
{
    if (m(3, 3) == 0.0)
        return matrix4::zero();
    matrix4 out;
    for (std::size_t i = 0; i < 16; ++i)
        out[i] = m[i] / m(3, 3);
    return out;
}

matrix4 transposed4(const matrix4& m)
{
    matrix4 t;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            t(r, c) = m(c, r);
    return t;
}

/// The half transform of the energy: x with its linear block times x[15]
/// and a bottom-right 1.
matrix4 half_transform(const std::vector<double>& x)
{
    matrix4 m = from_values(x);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            m(r, c) *= x[15];
    m(3, 3) = 1.0;
    return m;
}

bool keeps_rotation(transformation_type t)
{
    return t == transformation_type::rigid || t == transformation_type::similarity;
}

std::array<double, 4> times4(const matrix4& m, const point3& p)
{
    std::array<double, 4> out{};
    for (std::size_t r = 0; r < 4; ++r)
        out[r] = m(r, 0) * p[0] + m(r, 1) * p[1] + m(r, 2) * p[2] + m(r, 3);
    return out;
}

} // namespace

double sparse_icp::energy(const std::vector<double>& x, std::vector<double>& gradient) const
{
    gradient.assign(16, 0.0);
    const transformation_type family = params_.transformation;
    double e = 0.0;
    // dE/dX over the 16 entries of the half transform X.
    matrix4 gx = matrix4::zero();

    if (keeps_rotation(family)) {
        // On the unscaled block.
        matrix3 a, g = matrix3::zero();
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                a(r, c) = x[4 * r + c];
        e += rotation_penalty(a, 1.0, g);
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                gradient[4 * r + c] += g(r, c);
    }

    const matrix4 hx = half_transform(x);
    const matrix4 hx_inverse = hx.inverse();
    const matrix4 hx_inverse_t = transposed4(hx_inverse);
    const double total = static_cast<double>(source_points_.size() + target_points_.size());
    const double c = params_.inlier_distance > 0.0 ? 0.5 / params_.inlier_distance : 1.0;
    for (std::size_t k = 0; k < pairs_.size(); ++k) {
        const auto [i, j] = pairs_[k];
        const point3& p = source_points_[i];
        const point3& q = target_points_[j];
        const std::array<double, 4> y = times4(hx, p);
        const std::array<double, 4> z = times4(hx_inverse, q);
        point3 d;
        for (std::size_t a = 0; a < 3; ++a)
            d[a] = z[3] * y[a] - y[3] * z[a];
        const matrix3 m = pair_metric(normal_or_zero(source_normals_, i), normal_or_zero(target_normals_, j));
        const point3 r = mul(m, d);
        const double w = params_.use_feature_descriptors ? (k < weights_.size() ? weights_[k] : 0.0) : 1.0;
        const double kernel = std::exp(-c * squared_norm(r));
        e += w * 0.5 / total * (1.0 - kernel);
        // dE/dd = w / N c exp(-c |r|^2) M^T r.
        const point3 g = (w / total * c * kernel) * mul_transposed(m, r);
        const double gy[4] = {z[3] * g[0], z[3] * g[1], z[3] * g[2], -(z[0] * g[0] + z[1] * g[1] + z[2] * g[2])};
        const double gz[4] = {-y[3] * g[0], -y[3] * g[1], -y[3] * g[2], y[0] * g[0] + y[1] * g[1] + y[2] * g[2]};
        // y = X p moves X directly; z = X^-1 q through d(X^-1) = -X^-1 dX X^-1.
        double back[4];
        for (std::size_t a = 0; a < 4; ++a)
            back[a] = hx_inverse_t(a, 0) * gz[0] + hx_inverse_t(a, 1) * gz[1] + hx_inverse_t(a, 2) * gz[2] +
                      hx_inverse_t(a, 3) * gz[3];
        const double ph[4] = {p[0], p[1], p[2], 1.0};
        for (std::size_t a = 0; a < 4; ++a)
            for (std::size_t b = 0; b < 4; ++b)
                gx(a, b) += gy[a] * ph[b] - back[a] * z[b];
    }

    if (params_.use_prior && family == transformation_type::rigid)
        e += prior_energy(hx, gx);

    // From X to x: the linear entries carry the factor s = x[15].
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t col = 0; col < 3; ++col) {
            gradient[4 * r + col] += x[15] * gx(r, col);
            if (family == transformation_type::similarity)
                gradient[15] += x[4 * r + col] * gx(r, col);
        }
        gradient[4 * r + 3] += gx(r, 3);
    }
    if (family == transformation_type::projective)
        for (std::size_t col = 0; col < 3; ++col)
            gradient[12 + col] += gx(3, col);
    return e;
}

double sparse_icp::prior_energy(const math::matrix4& hx, math::matrix4& gx) const
{
    const double none = calibration::no_prior_variance_value;
    const double v_r = prior_.rotation.variance, v_p = prior_.position.variance;
    const bool rotation = v_r != none && v_r > 0.0, position = v_p != none && v_p > 0.0;
    if (!rotation && !position)
        return 0.0;
    // T = F^-1 X X (F T0), the whole transform in the caller's frame.
    const matrix4 t = math::multiply(math::multiply(math::multiply(centring_inverse_, hx), hx), centred_start_);
    double e = 0.0;
    matrix4 gt = matrix4::zero();
    if (rotation)
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c) {
                const double diff = t(r, c) - prior_.rotation.mean(r, c);
                e += 0.5 / v_r * diff * diff;
                gt(r, c) = diff / v_r;
            }
    if (position)
        for (std::size_t r = 0; r < 3; ++r) {
            const double diff = t(r, 3) - prior_.position.mean[r];
            e += 0.5 / v_p * diff * diff;
            gt(r, 3) = diff / v_p;
        }
    // dT = F^-1 (dX X + X dX) F T0: with H = F^-T G_T (F T0)^T the gradient
    // is H X^T + X^T H.
    const matrix4 h = math::multiply(math::multiply(transposed4(centring_inverse_), gt), transposed4(centred_start_));
    const matrix4 hxt = transposed4(hx);
    const matrix4 g = math::multiply(h, hxt);
    const matrix4 g2 = math::multiply(hxt, h);
    for (std::size_t i = 0; i < 12; ++i)
        gx[i] += g[i] + g2[i];
    return e;
}

std::vector<double> sparse_icp::register_points(const std::vector<double>& t0_values,
                                                const std::vector<point3>& source, const std::vector<point3>& target,
                                                const std::vector<point3>& source_normals,
                                                const std::vector<point3>& target_normals,
                                                const calibration::extrinsics_prior& prior)
{
    if (!KESA_ASSERT(target_normals.empty() || target_normals.size() == target.size()))
        return t0_values;
    const matrix4 t0 = from_values(t0_values);

    // Centre on the box of the moved source, so that the 16 unknowns keep
    // comparable magnitudes.
    std::vector<point3> moved = transform_points(t0, source);
    point3 low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               std::numeric_limits<double>::max()};
    point3 high{-low[0], -low[1], -low[2]};
    for (const point3& p : moved)
        for (std::size_t a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
    centring_.set_identity();
    centring_inverse_.set_identity();
    for (std::size_t a = 0; a < 3; ++a) {
        centring_(a, 3) = -(low[a] + high[a]) / 2.0;
        centring_inverse_(a, 3) = (low[a] + high[a]) / 2.0;
    }
    centred_start_ = math::multiply(centring_, t0);

    std::vector<point3> centred_source = transform_points(centring_, moved);
    std::vector<point3> centred_target = transform_points(centring_, target);
    if (params_.use_prior)
        prior_ = prior;

    std::vector<point3> source_n, target_n;
    if (params_.anisotropy > 0.0) {
        // A source list of another length is as good as none: estimate it, as for the target.
        if (source_normals.size() != source.size() || source_normals.empty()) {
            source_n = estimate_normals(centred_source, 20);
        } else {
            // Normals move with the inverse transpose of the start transform.
            const matrix4 it = transposed4(t0.inverse());
            source_n.reserve(source_normals.size());
            for (const point3& n : source_normals) {
                point3 m;
                for (std::size_t r = 0; r < 3; ++r)
                    m[r] = it(r, 0) * n[0] + it(r, 1) * n[1] + it(r, 2) * n[2];
                const double length = std::sqrt(squared_norm(m));
                source_n.push_back(length > 0.0 ? (1.0 / length) * m : m);
            }
        }
        target_n = target_normals.empty() ? estimate_normals(centred_target, 20) : target_normals;
    }
    if (params_.use_feature_descriptors) {
        source_features_.build(centred_source, 20, source_n);
        target_features_.build(centred_target, 20, target_n);
    }
    set_point_sets(std::move(centred_source), std::move(centred_target), std::move(source_n), std::move(target_n));

    const bool automatic_scale = params_.inlier_distance <= 0.0;
    if (params_.inlier_distance < 0.0)
        params_.inlier_distance = 0.0;

    matrix4 u;
    std::vector<double> x = to_values(matrix4{});
    LBFGS::Params lbfgs_params(4);
    lbfgs_params.max_iterations = params_.max_inner_iterations;
    lbfgs_params.verbose = params_.verbose;
    for (std::uint64_t k = 0; k < params_.max_iterations; ++k) {
        const matrix4 u_old = u;
        find_correspondences(u);
        if (automatic_scale)
            estimate_inlier_scale(u);
        LBFGS minimiser(lbfgs_params);
        minimiser.minimize(
            x, [this](const std::vector<double>& v, std::vector<double>& g) { return energy(v, g); },
            verbose_progress(params_.verbose));
        u = normalised(math::multiply(current_half_transform(x), current_half_transform(x)));
        double change = 0.0;
        for (std::size_t i = 0; i < 16; ++i)
            change += (u[i] - u_old[i]) * (u[i] - u_old[i]);
        if (change < params_.tolerance)
            break;
    }
    return to_values(normalised(math::multiply(math::multiply(centring_inverse_, u), centred_start_)));
}

math::matrix4 sparse_icp::current_half_transform(const std::vector<double>& x) const
{
    matrix3 a;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            a(r, c) = x[4 * r + c];
    const double s = x[15] >= 1e-6 ? x[15] : 1e-6;
    if (keeps_rotation(params_.transformation))
        a = calibration::nearest_rotation(a);
    matrix4 m = from_values(x);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            m(r, c) = s * a(r, c);
    m(3, 3) = 1.0;
    return m;
}

} // namespace kesa::vision
