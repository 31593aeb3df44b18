#include "kesa/calibration/two_view.h"

#include <cmath>
#include <limits>

#include "kesa/calibration/dynamic_svd.h"
#include "kesa/calibration/lbfgs.h"
#include "kesa/calibration/projection_model.h"
#include "kesa/calibration/vec_ops.h"
#include "kesa/math/svd3x3.h"

namespace kesa::calibration {
namespace {

using namespace ops;

constexpr double largest = std::numeric_limits<double>::max();

double frobenius(const m3& m)
{
    double s = 0.0;
    for (int i = 0; i < 9; ++i)
        s += m[i] * m[i];
    return std::sqrt(s);
}

m3 cross_matrix(const v3& u)
{
    m3 m = m3::zero();
    m(0, 1) = -u[2], m(0, 2) = u[1];
    m(1, 0) = u[2], m(1, 2) = -u[0];
    m(2, 0) = -u[1], m(2, 1) = u[0];
    return m;
}

v2 normalise(const m3& k_inv, const v2& p)
{
    const v3 q = mul(k_inv, v3{p[0], p[1], 1.0});
    return {q[0] / q[2], q[1] / q[2]};
}

// The view's translation and its variance from its position prior, then its
// translation prior, whichever are present.
void prior_translation(const extrinsics_prior& e, v3& t, double& v)
{
    t = v3{};
    v = 0.0;
    if (!e.position.is_absent()) {
        const v3 p = mul(e.rotation.mean, e.position.mean);
        t = v3{-p[0], -p[1], -p[2]};
        v = e.position.variance;
    }
    if (!e.translation.is_absent()) {
        t = e.translation.mean;
        v = e.translation.variance;
    }
}

bool has_distortion_variance(const intrinsics_prior& p)
{
    return p.radial_distortion.variance[0] != 0.0 || p.radial_distortion.variance[1] != 0.0;
}

// The similarity that moves the points' centroid to the origin and their
// mean distance from it to sqrt(2); the identity for coinciding points.
m3 conditioning(const std::vector<v2>& points)
{
    double cx = 0.0, cy = 0.0;
    for (const v2& p : points)
        cx += p[0], cy += p[1];
    cx /= static_cast<double>(points.size());
    cy /= static_cast<double>(points.size());
    double spread = 0.0;
    for (const v2& p : points)
        spread += std::hypot(p[0] - cx, p[1] - cy);
    spread /= static_cast<double>(points.size());
    m3 t;
    if (!(spread > 0.0) || !std::isfinite(spread))
        return t;
    const double s = std::sqrt(2.0) / spread;
    t(0, 0) = s, t(0, 2) = -s * cx;
    t(1, 1) = s, t(1, 2) = -s * cy;
    return t;
}

// The nearest matrix of rank 2 (Frobenius norm).
m3 rank_two(const m3& m)
{
    const math::svd3x3 s = math::svd3x3::decompose(m);
    m3 d = m3::zero();
    d(0, 0) = s.w[0], d(1, 1) = s.w[1];
    return math::multiply(math::multiply(s.u, d), transposed(s.v));
}

} // namespace

double epipolar_error(const m3& f, const v2& xa, const v2& xb)
{
    const v3 a{xa[0], xa[1], 1.0}, b{xb[0], xb[1], 1.0};
    const v3 g = mul(f, b);
    const v3 h = mul(transposed(f), a);
    const double l = a[0] * g[0] + a[1] * g[1] + a[2] * g[2];
    const double dg = g[0] * g[0] + g[1] * g[1], dh = h[0] * h[0] + h[1] * h[1];
    if (!(dg > 0.0) || !(dh > 0.0))
        return largest;
    return (std::sqrt(l * l / dg) + std::sqrt(l * l / dh)) / 2.0;
}

void decompose_essential(const m3& e, m3& r1, m3& r2, v3& t)
{
    const math::svd3x3 s = math::svd3x3::decompose(e);
    const double sigma = (s.w[0] + s.w[1]) / 2.0;
    m3 w = m3::zero();
    w(0, 1) = -1.0, w(1, 0) = 1.0, w(2, 2) = 1.0;
    const m3 ut = transposed(s.u);
    r1 = math::multiply(math::multiply(s.v, w), ut);
    r2 = math::multiply(math::multiply(s.v, transposed(w)), ut);
    for (m3* r : {&r1, &r2})
        if (math::detail::determinant3(r->data(), 3) < 0.0)
            r->negate();
    m3 d = m3::zero();
    d(0, 0) = sigma, d(1, 1) = sigma;
    const m3 tm = math::multiply(math::multiply(math::multiply(s.v, w), d), transposed(s.v));
    t = v3{tm(2, 1), tm(0, 2), tm(1, 0)};
    const double n = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
    t = n > 0.0 ? v3{t[0] / n, t[1] / n, t[2] / n} : v3{};
}

bool fundamental_matrix::estimate(const intrinsics_prior& intrinsics_a, const intrinsics_prior& intrinsics_b,
                                  const extrinsics_prior& extrinsics_a, const extrinsics_prior& extrinsics_b,
                                  const observations& a, const observations& b)
{
    intrinsics_a_ = intrinsics_a, intrinsics_b_ = intrinsics_b;
    extrinsics_a_ = extrinsics_a, extrinsics_b_ = extrinsics_b;
    observations_a_ = a, observations_b_ = b;
    points_a_.clear(), points_b_.clear();
    for (const auto& [id, p] : observations_a_) {
        const auto it = observations_b_.find(id);
        if (it == observations_b_.end())
            continue;
        points_a_.push_back(p);
        points_b_.push_back(it->second);
    }
    const std::size_t n = points_a_.size();
    if (n < 8)
        return false;

    const m3 ka_inv = intrinsics_a_.intrinsic_matrix().inverse();
    const m3 kb_inv = intrinsics_b_.intrinsic_matrix().inverse();
    std::vector<v2> na(n), nb(n);
    for (std::size_t i = 0; i < n; ++i) {
        na[i] = normalise(ka_inv, points_a_[i]);
        nb[i] = normalise(kb_inv, points_b_[i]);
    }
    // Eight-point system, padded to at least nine rows. Each view's points
    // are first centred and scaled to a mean distance of sqrt(2): with the
    // small coordinates of a normal field of view the plain system weighs
    // its rows so unevenly that noise moves the solution far more.
    const m3 ta = conditioning(na), tb = conditioning(nb);
    const std::size_t rows = std::max<std::size_t>(n, 9);
    std::vector<double> m(rows * 9, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double xa = ta(0, 0) * na[i][0] + ta(0, 2), ya = ta(1, 1) * na[i][1] + ta(1, 2);
        const double xb = tb(0, 0) * nb[i][0] + tb(0, 2), yb = tb(1, 1) * nb[i][1] + tb(1, 2);
        const double row[9] = {xa * xb, xa * yb, xa, ya * xb, ya * yb, ya, xb, yb, 1.0};
        std::copy(row, row + 9, m.begin() + static_cast<std::ptrdiff_t>(i * 9));
    }
    dynamic_svd svd;
    svd.assign(m.data(), rows, 9);
    svd.decompose();
    svd.sort_singular_values();
    m3 conditioned;
    for (int k = 0; k < 9; ++k)
        conditioned[k] = svd.V(k, 8);
    // Rank 2 where the points are well scaled (done again below, where it
    // then changes nothing unless the refinement ran), then back from the
    // conditioned points: x_a^T (Ta^T E Tb) x_b.
    conditioned = rank_two(conditioned);
    f_ = math::multiply(math::multiply(transposed(ta), conditioned), tb);
    if (options_.refine)
        refine(na, nb);

    // Rank 2, back to image coordinates, largest entry 1.
    const m3 e = rank_two(f_);
    f_ = math::multiply(math::multiply(transposed(ka_inv), e), kb_inv);
    double biggest = 0.0;
    for (int k = 0; k < 9; ++k)
        biggest = std::max(biggest, std::abs(f_[k]));
    for (int k = 0; k < 9; ++k)
        f_[k] = biggest > 0.0 ? f_[k] / biggest : 0.0;
    return true;
}

void fundamental_matrix::refine(const std::vector<v2>& na, const std::vector<v2>& nb)
{
    // The essential matrix that the pose priors imply, and its weight.
    const m3 r_ab = math::multiply(extrinsics_a_.rotation.mean, transposed(extrinsics_b_.rotation.mean));
    const m3 r_ba = transposed(r_ab);
    v3 ta, tb;
    double va = 0.0, vb = 0.0;
    prior_translation(extrinsics_a_, ta, va);
    prior_translation(extrinsics_b_, tb, vb);
    const v3 rt = mul(r_ba, ta);
    m3 e0 = math::multiply(r_ab, cross_matrix(v3{tb[0] - rt[0], tb[1] - rt[1], tb[2] - rt[2]}));
    const double n0 = frobenius(e0);
    if (n0 > 0.0)
        for (int k = 0; k < 9; ++k)
            e0[k] /= n0;
    // Quarters first: four absent variances would overflow their sum.
    const double w = extrinsics_a_.rotation.variance / 4 + extrinsics_b_.rotation.variance / 4 + va / 4 + vb / 4;
    const bool use_la = has_distortion_variance(intrinsics_a_);
    const bool use_lb = has_distortion_variance(intrinsics_b_);
    const double c = options_.loss_constant;

    auto cost = [&](const std::vector<double>& x) {
        m3 e;
        for (int k = 0; k < 9; ++k)
            e[k] = x[k];
        const double la = use_la ? x[9] : 0.0, lb = use_lb ? x[10] : 0.0;
        double sum = 0.0;
        for (std::size_t i = 0; i < na.size(); ++i) {
            const v3 a{na[i][0], na[i][1], 1.0 + la * (na[i][0] * na[i][0] + na[i][1] * na[i][1])};
            const v3 b{nb[i][0], nb[i][1], 1.0 + lb * (nb[i][0] * nb[i][0] + nb[i][1] * nb[i][1])};
            const v3 eb = mul(e, b);
            const v3 ea = mul(transposed(e), a);
            const double l = a[0] * eb[0] + a[1] * eb[1] + a[2] * eb[2];
            const double s = l * l / (eb[0] * eb[0] + eb[1] * eb[1] + ea[0] * ea[0] + ea[1] * ea[1]);
            sum += std::sqrt(s * s + c) - std::sqrt(c);
        }
        const double fn = frobenius(e);
        const double det = math::detail::determinant3(e.data(), 3);
        double reg = la * la + lb * lb + (fn - 1.0) * (fn - 1.0) + det * det;
        if (w > 0.0) {
            double dm = 0.0, dp = 0.0;
            for (int k = 0; k < 9; ++k) {
                dm += (e[k] - e0[k]) * (e[k] - e0[k]);
                dp += (e[k] + e0[k]) * (e[k] + e0[k]);
            }
            reg += std::min(dm, dp) / w;
        }
        return sum + 0.001 * reg;
    };

    const double fn = frobenius(f_);
    std::vector<double> x(11, 0.0);
    for (int k = 0; k < 9; ++k)
        x[k] = fn > 0.0 ? f_[k] / fn : 0.0;
    LBFGS::Params params(4);
    params.history_size = 11;
    params.max_iterations = 1000;
    params.verbose = options_.verbose;
    LBFGS(params).minimize(
        x,
        [&cost](const std::vector<double>& p, std::vector<double>& g) {
            constexpr double h = 1e-8;
            std::vector<double> q = p;
            for (std::size_t i = 0; i < p.size(); ++i) {
                q[i] = p[i] + h;
                const double up = cost(q);
                q[i] = p[i] - h;
                const double down = cost(q);
                q[i] = p[i];
                g[i] = (up - down) / (2 * h);
            }
            return cost(p);
        },
        verbose_progress(options_.verbose));
    for (int k = 0; k < 9; ++k)
        f_[k] = x[k];
}

double fundamental_matrix::mean_error() const
{
    if (points_a_.empty())
        return largest;
    double sum = 0.0;
    for (std::size_t i = 0; i < points_a_.size(); ++i)
        sum += epipolar_error(f_, points_a_[i], points_b_[i]);
    return sum / static_cast<double>(points_a_.size());
}

bool fundamental_matrix::relative_pose(const m3& ka, const m3& kb, math::matrix<3, 4, double>& pose) const
{
    const m3 e = math::multiply(math::multiply(transposed(ka), f_), kb);
    m3 r1, r2;
    v3 t;
    decompose_essential(e, r1, r2, t);
    projection_model view_a;
    view_a.set_projection_matrix(math::multiply(ka, math::matrix<3, 4, double>{}));
    const struct {
        const m3* r;
        double sign;
    } candidates[4] = {{&r1, 1.0}, {&r1, -1.0}, {&r2, 1.0}, {&r2, -1.0}};
    int chosen = -1;
    for (int c = 0; c < 4; ++c) {
        math::matrix<3, 4, double> p;
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k)
                p(i, k) = (*candidates[c].r)(i, k);
            p(i, 3) = candidates[c].sign * t[i];
        }
        projection_model view_b;
        view_b.set_projection_matrix(math::multiply(kb, p));
        std::size_t in_front = 0;
        for (std::size_t i = 0; i < points_a_.size(); ++i) {
            v3 x;
            in_front += view_a.triangulate(view_b, points_a_[i], points_b_[i], x);
        }
        if (in_front == 0)
            continue;
        if (chosen >= 0)
            return false;
        chosen = c;
    }
    math::matrix<3, 4, double> out;
    if (chosen >= 0)
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < 3; ++k)
                out(i, k) = (*candidates[chosen].r)(i, k);
            out(i, 3) = candidates[chosen].sign * t[i];
        }
    pose = out;
    return true;
}

} // namespace kesa::calibration
