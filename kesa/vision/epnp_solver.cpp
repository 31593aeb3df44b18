#include "kesa/vision/epnp_solver.h"

#include <cmath>

#include "kesa/calibration/geometry.h"
#include "kesa/calibration/random.h"
#include "kesa/math/svd3x3.h"
#include "kesa/vision/svd.h"

namespace kesa::vision {

namespace {

using vec3 = math::vector<3, double>;

constexpr int pair_a[6] = {0, 0, 0, 1, 1, 2};
constexpr int pair_b[6] = {1, 2, 3, 2, 3, 3};

double dot3(const vec3& a, const vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

vec3 unit_or_zero(const vec3& v)
{
    const double n = std::sqrt(dot3(v, v));
    return n != 0.0 ? vec3{v[0] / n, v[1] / n, v[2] / n} : vec3{};
}

bool finite_pose(const math::matrix<3, 4, double>& pose, double error)
{
    for (int k = 0; k < 12; ++k)
        if (!std::isfinite(pose[k]))
            return false;
    return std::isfinite(error);
}

// The least-squares solution over columns `cols` of L against rho.
template <std::size_t K>
std::array<double, K> solve_columns(const std::array<double, 60>& l, const std::array<double, 6>& rho,
                                    const int (&cols)[K])
{
    double a[6 * K];
    for (int r = 0; r < 6; ++r)
        for (std::size_t c = 0; c < K; ++c)
            a[r * K + c] = l[r * 10 + cols[c]];
    svd<6, K> s(a);
    s.decompose();
    s.sort_singular_values();
    return s.solve(rho, 1e-8);
}

} // namespace

double mean_bearing_error(const std::vector<point_bearing>& pairs, const math::matrix<3, 4, double>& pose)
{
    double sum = 0.0;
    for (const auto& [x, b] : pairs) {
        vec3 q;
        for (int r = 0; r < 3; ++r)
            q[r] = pose(r, 0) * x[0] + pose(r, 1) * x[1] + pose(r, 2) * x[2] + pose(r, 3);
        const vec3 qh = unit_or_zero(q), bh = unit_or_zero(b);
        const vec3 d{qh[0] - bh[0], qh[1] - bh[1], qh[2] - bh[2]};
        sum += std::sqrt(dot3(d, d));
    }
    return sum / static_cast<double>(pairs.size());
}

void epnp_solver::place_control_points(const std::vector<point_bearing>& pairs)
{
    const double n = static_cast<double>(pairs.size());
    vec3 c0;
    for (const auto& pr : pairs)
        for (int i = 0; i < 3; ++i)
            c0[i] += pr.first[i];
    for (int i = 0; i < 3; ++i)
        c0[i] *= 1.0 / n;
    math::svd3x3 s;
    s.u = math::matrix<3, 3, double>::zero();
    for (const auto& pr : pairs)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                s.u(i, j) += (pr.first[i] - c0[i]) * (pr.first[j] - c0[j]);
    s.decompose();
    s.sort_singular_values();
    world_control_[0] = c0;
    for (int k = 0; k < 3; ++k) {
        const double f = std::sqrt(s.w[k] / n);
        for (int i = 0; i < 3; ++i)
            world_control_[k + 1][i] = c0[i] + f * s.u(i, k);
    }
    for (const auto& pr : pairs)
        world_points_.push_back(pr.first);
}

void epnp_solver::compute_barycentric_weights(const std::vector<point_bearing>& pairs)
{
    math::svd3x3 s;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            s.u(i, k) = world_control_[k + 1][i] - world_control_[0][i];
    s.decompose();
    s.sort_singular_values();
    double pinv[9] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                if (s.w[k] > 1e-8)
                    pinv[i * 3 + j] += s.v(i, k) / s.w[k] * s.u(j, k);
    alphas_.resize(pairs.size());
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        double d[3];
        for (int i = 0; i < 3; ++i)
            d[i] = pairs[p].first[i] - world_control_[0][i];
        auto& a = alphas_[p];
        for (int i = 0; i < 3; ++i)
            a[i + 1] = pinv[i * 3] * d[0] + pinv[i * 3 + 1] * d[1] + pinv[i * 3 + 2] * d[2];
        a[0] = 1.0 - a[1] - a[2] - a[3];
    }
}

void epnp_solver::accumulate_normal_matrix(const vec3& b, const std::array<double, 4>& alpha)
{
    const double bx = b[0], by = b[1], bz = b[2];
    double v1[3] = {}, v2[3] = {};
    if (std::fabs(bx) > std::fabs(by) && std::fabs(bx) > std::fabs(bz)) {
        v1[0] = -bz, v1[2] = bx;
        v2[0] = -by, v2[1] = bx;
    } else if (std::fabs(by) > std::fabs(bz)) {
        v1[1] = -bz, v1[2] = by;
        v2[0] = by, v2[1] = -bx;
    } else if (std::fabs(bz) > 0.0) {
        v1[1] = bz, v1[2] = -by;
        v2[0] = bz, v2[2] = -bx;
    } else {
        return;
    }
    double r1[12], r2[12];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i) {
            r1[3 * j + i] = alpha[j] * v1[i];
            r2[3 * j + i] = alpha[j] * v2[i];
        }
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j)
            normal_[i * 12 + j] += r1[i] * r1[j] + r2[i] * r2[j];
}

void epnp_solver::distance_constraints()
{
    for (int p = 0; p < 6; ++p) {
        vec3 d[4];
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 3; ++i)
                d[k][i] = null_space_[k][3 * pair_a[p] + i] - null_space_[k][3 * pair_b[p] + i];
        double* row = l_.data() + p * 10;
        row[0] = dot3(d[0], d[0]);
        row[1] = 2.0 * dot3(d[0], d[1]);
        row[2] = dot3(d[1], d[1]);
        row[3] = 2.0 * dot3(d[0], d[2]);
        row[4] = 2.0 * dot3(d[1], d[2]);
        row[5] = dot3(d[2], d[2]);
        row[6] = 2.0 * dot3(d[0], d[3]);
        row[7] = 2.0 * dot3(d[1], d[3]);
        row[8] = 2.0 * dot3(d[2], d[3]);
        row[9] = dot3(d[3], d[3]);
    }
}

void epnp_solver::control_point_distances()
{
    for (int p = 0; p < 6; ++p) {
        const vec3& a = world_control_[pair_a[p]];
        const vec3& b = world_control_[pair_b[p]];
        const vec3 d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        rho_[p] = dot3(d, d);
    }
}

epnp_solver::betas epnp_solver::initial_betas_n4() const
{
    const auto s = solve_columns(l_, rho_, {0, 1, 3, 6});
    betas b{};
    const double sign = s[0] < 0.0 ? -1.0 : 1.0;
    b[0] = std::sqrt(sign * s[0]);
    for (int k = 1; k < 4; ++k)
        b[k] = sign * s[k] / b[0];
    return b;
}

namespace {
// beta0 and beta1 from s0, s1 and s2 (signs as the two- and three-column
// starts share them).
void leading_betas(double s0, double s1, double s2, double& b0, double& b1)
{
    if (s0 < 0.0) {
        b0 = std::sqrt(-s0);
        b1 = s2 < 0.0 ? std::sqrt(-s2) : 0.0;
    } else {
        b0 = std::sqrt(s0);
        b1 = s2 > 0.0 ? std::sqrt(s2) : 0.0;
    }
    if (s1 < 0.0)
        b0 = -b0;
}
} // namespace

epnp_solver::betas epnp_solver::initial_betas_n2() const
{
    const auto s = solve_columns(l_, rho_, {0, 1, 2});
    betas b{};
    leading_betas(s[0], s[1], s[2], b[0], b[1]);
    return b;
}

epnp_solver::betas epnp_solver::initial_betas_n3() const
{
    const auto s = solve_columns(l_, rho_, {0, 1, 2, 3, 4});
    betas b{};
    leading_betas(s[0], s[1], s[2], b[0], b[1]);
    b[2] = s[3] / b[0];
    return b;
}

void epnp_solver::refine_betas(betas& b) const
{
    for (int step = 0; step < 6; ++step) {
        double a[24], r[6];
        for (int i = 0; i < 6; ++i) {
            const double* l = l_.data() + i * 10;
            a[i * 4 + 0] = 2 * l[0] * b[0] + l[1] * b[1] + l[3] * b[2] + l[6] * b[3];
            a[i * 4 + 1] = l[1] * b[0] + 2 * l[2] * b[1] + l[4] * b[2] + l[7] * b[3];
            a[i * 4 + 2] = l[3] * b[0] + l[4] * b[1] + 2 * l[5] * b[2] + l[8] * b[3];
            a[i * 4 + 3] = l[6] * b[0] + l[7] * b[1] + l[8] * b[2] + 2 * l[9] * b[3];
            r[i] = rho_[i] - (l[0] * b[0] * b[0] + l[1] * b[0] * b[1] + l[2] * b[1] * b[1] + l[3] * b[0] * b[2] +
                              l[4] * b[1] * b[2] + l[5] * b[2] * b[2] + l[6] * b[0] * b[3] + l[7] * b[1] * b[3] +
                              l[8] * b[2] * b[3] + l[9] * b[3] * b[3]);
        }
        double ata[16] = {};
        std::array<double, 4> atr{};
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < 6; ++k)
                    ata[i * 4 + j] += a[k * 4 + i] * a[k * 4 + j];
            for (int k = 0; k < 6; ++k)
                atr[i] += a[k * 4 + i] * r[k];
        }
        svd<4, 4> s(ata);
        s.decompose();
        s.sort_singular_values();
        const auto delta = s.solve(atr, 1e-8);
        const double d2 = delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2] + delta[3] * delta[3];
        if (d2 < 1e-12)
            return;
        for (int k = 0; k < 4; ++k)
            b[k] += delta[k];
    }
}

void epnp_solver::fix_depth_sign(const std::vector<point_bearing>& pairs)
{
    std::size_t against = 0;
    for (std::size_t i = 0; i < pairs.size(); ++i)
        against += dot3(device_points_[i], pairs[i].second) < 0.0;
    if (against < pairs.size() / 2)
        return;
    for (auto& c : device_control_)
        for (int i = 0; i < 3; ++i)
            c[i] = -c[i];
    for (auto& p : device_points_)
        for (int i = 0; i < 3; ++i)
            p[i] = -p[i];
}

double epnp_solver::pose_from_betas(const betas& b, const std::vector<point_bearing>& pairs,
                                    math::matrix<3, 4, double>& pose)
{
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += b[k] * null_space_[k][3 * j + i];
            device_control_[j][i] = sum;
        }
    device_points_.resize(alphas_.size());
    for (std::size_t p = 0; p < alphas_.size(); ++p)
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int j = 0; j < 4; ++j)
                sum += alphas_[p][j] * device_control_[j][i];
            device_points_[p][i] = sum;
        }
    fix_depth_sign(pairs);
    math::matrix<3, 3, double> r;
    vec3 t;
    calibration::rigid_transform_from_points(r, t, world_points_, device_points_);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            pose(i, j) = r(i, j);
        pose(i, 3) = t[i];
    }
    return mean_bearing_error(pairs, pose);
}

bool epnp_solver::solve(const std::vector<point_bearing>& pairs, math::matrix<3, 4, double>& pose_out,
                        double& error_out)
{
    if (pairs.size() < 4)
        return false;
    place_control_points(pairs);
    compute_barycentric_weights(pairs);
    normal_.fill(0.0);
    for (std::size_t i = 0; i < pairs.size(); ++i)
        accumulate_normal_matrix(pairs[i].second, alphas_[i]);
    svd<12, 12> s(normal_.data());
    s.decompose();
    s.sort_singular_values();
    for (int k = 0; k < 4; ++k)
        for (int r = 0; r < 12; ++r)
            null_space_[k][r] = s.U[r * 12 + (11 - k)];
    distance_constraints();
    control_point_distances();

    math::matrix<3, 4, double> pose = pose_out;
    double error = 1.7976931348623157e308;
    if (pairs.size() == 4) {
        for (int start = 0; start < 25; ++start) {
            betas b;
            for (double& v : b)
                v = calibration::calibration_rand() / 32767.0 - 0.5;
            refine_betas(b);
            math::matrix<3, 4, double> candidate;
            const double e = pose_from_betas(b, pairs, candidate);
            if (error > e) {
                error = e;
                pose = candidate;
            }
        }
    } else {
        math::matrix<3, 4, double> candidates[3];
        double errors[3];
        const betas starts[3] = {initial_betas_n4(), initial_betas_n2(), initial_betas_n3()};
        for (int c = 0; c < 3; ++c) {
            betas b = starts[c];
            refine_betas(b);
            errors[c] = pose_from_betas(b, pairs, candidates[c]);
        }
        int chosen = 0;
        if (errors[0] > errors[1])
            chosen = 1;
        if (errors[chosen] > errors[2])
            chosen = 2;
        pose = candidates[chosen];
        error = errors[chosen];
    }
    // A non-finite pose is no pose: report failure and keep the caller's
    // values, so that callers skip the hypothesis or keep their fallback.
    if (!finite_pose(pose, error))
        return false;
    pose_out = pose;
    error_out = error;
    return true;
}

} // namespace kesa::vision
