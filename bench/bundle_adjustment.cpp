// Bundle adjustment on seeded synthetic scenes, each back end next to an
// independent Ceres problem written here from the formulas of the problem
// (not through the adjusters' classes), with the same start, solver
// settings and thread count. Prints final costs, times and ratios.
//
// Ceres back end: the independent problem states the same least-squares
// problem (angle-axis blocks, bounded intrinsics, sqrt loss, scaled priors).
// L-BFGS back end: a second independent problem states its objective: nine
// free rotation entries with the penalty as residuals, the capped loss and
// the 1/N scale; Ceres solves it to convergence and the L-BFGS result is
// compared with that optimum.
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <benchmark/benchmark.h>
#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "bench_support.h"
#include "kesa/calibration/bundle_adjustment_ceres.h"
#include "kesa/calibration/bundle_adjustment_lbfgs.h"

namespace {

using namespace kesa::calibration;

// ------------------------------------------------------------------ scene

constexpr int behind_count = 5;

struct scene {
    model_map models; // the start
    point_map points; // the start
    priors p;
};

mat3 look_at(const vec3& eye)
{
    double z[3] = {-eye[0], -eye[1], -eye[2]};
    double n = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    for (double& v : z)
        v /= n;
    double x[3] = {z[2], 0.0, -z[0]}; // up (0, 1, 0) x z
    n = std::sqrt(x[0] * x[0] + x[2] * x[2]);
    x[0] /= n;
    x[2] /= n;
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    mat3 r;
    for (int c = 0; c < 3; ++c) {
        r(0, c) = x[c];
        r(1, c) = y[c];
        r(2, c) = z[c];
    }
    return r;
}

// Views on a circle around a cube of points, 1e-3 image noise, intrinsics,
// extrinsics, point and distance priors, and a few points behind view 0.
scene make_scene(int views, int count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 1e-3);
    scene s;
    model_map truth;
    for (int v = 0; v < views; ++v) {
        const double a = 0.6 * v;
        const vec3 eye{4 * std::sin(a), 0.2 * (v % 3) - 0.2, -4 * std::cos(a)};
        const mat3 r = look_at(eye);
        vec3 t;
        for (int i = 0; i < 3; ++i)
            t[i] = -(r(i, 0) * eye[0] + r(i, 1) * eye[1] + r(i, 2) * eye[2]);
        truth[v] = projection_model(1.0 + 0.02 * v, 1.3 + 0.05 * v, 0.0, vec2{0.01, -0.02}, vec2{0.03, 0.0}, r, t);
    }
    point_map true_points;
    for (int i = 0; i < count; ++i)
        true_points[i] = vec3{unit(rng), unit(rng), unit(rng)};
    // Behind view 0: its centre pushed further out along its own axis.
    const vec3 c0 = truth[0].position();
    for (int i = 0; i < behind_count; ++i)
        true_points[count + i] = vec3{1.3 * c0[0] + 0.1 * i, c0[1] + 0.05 * i, 1.3 * c0[2]};
    for (const auto& [id, m] : truth)
        for (const auto& [pid, x] : true_points) {
            const vec2 uv = m.project(x);
            s.p.pixels[id][pid] = pixel_prior(vec2{uv[0] + noise(rng), uv[1] + noise(rng)}, 1e-6);
        }
    for (int v = 0; v < views; v += 2) {
        intrinsics_prior& ip = s.p.intrinsics[v];
        ip.aspect_ratio = scalar_prior(truth[v].aspect_ratio(), 1e-4);
        ip.skew = scalar_prior(0.0, 0.0);
        ip.principal_point = vector2_prior(vec2{0.51, 0.48}, vec2{1e-4, 1e-4});
    }
    s.p.extrinsics[0].rotation = rotation_prior(truth[0].rotation(), 0.0);
    s.p.extrinsics[0].translation = translation_prior(truth[0].translation(), 0.0);
    s.p.extrinsics[3].position = translation_prior(truth.at(3).position(), 1e-4);
    if (views > 5)
        s.p.extrinsics[5].rotation = rotation_prior(truth.at(5).rotation(), 1e-2);
    for (int i = 0; i < 20; ++i)
        s.p.reconstruction.positions[i * 7] = point_prior(true_points[i * 7], vec3{1e-4, 1e-4, 1e-4});
    for (int i = 0; i < 10; ++i) {
        const vec3& a = true_points[3 * i + 1];
        const vec3& b = true_points[3 * i + 500 % count];
        const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
        s.p.reconstruction.distances[{3 * i + 1, 3 * i + 500 % count}] = scalar_prior(d, 1e-4);
    }
    // The start: everything a little off.
    s.models = truth;
    for (auto& [id, m] : s.models) {
        if (id == 0)
            continue;
        vec3 t = m.translation();
        t[0] += 0.03 * std::sin(id + 1.0);
        t[1] -= 0.02;
        m.set_translation(t);
        m.set_focal_length(m.focal_length() * (1.0 + 0.02 * std::cos(id)));
    }
    s.points = true_points;
    int k = 0;
    for (auto& [id, x] : s.points)
        for (int i = 0; i < 3; ++i)
            x[i] += 0.01 * std::sin(++k);
    return s;
}

bool fixed(double v)
{
    return 0.0 >= v;
}

// Points that share a residual cannot be eliminated together.
std::shared_ptr<ceres::ParameterBlockOrdering> ordering(std::map<std::uint64_t, std::vector<double>>& models,
                                                        std::map<std::uint64_t, std::array<double, 3>>& points,
                                                        const priors& p)
{
    std::set<std::uint64_t> coupled;
    for (const auto& [ids, prior] : p.reconstruction.distances)
        coupled.insert({ids.first, ids.second});
    auto o = std::make_shared<ceres::ParameterBlockOrdering>();
    for (auto& [id, x] : points)
        o->AddElementToGroup(x.data(), coupled.count(id) ? 1 : 0);
    for (auto& [id, b] : models)
        o->AddElementToGroup(b.data(), 1);
    return o;
}

void solver_settings(ceres::Solver::Options& o, int max_iterations)
{
    o.linear_solver_type = ceres::SPARSE_SCHUR;
    if (ceres::IsSparseLinearAlgebraLibraryTypeAvailable(ceres::EIGEN_SPARSE))
        o.sparse_linear_algebra_library_type = ceres::EIGEN_SPARSE;
    o.num_threads = omp_get_max_threads();
    o.max_num_iterations = max_iterations;
}

// ------------------------------------------- independent least-squares problem

struct observation_cost {
    double u, v;
    int lens;
    template <class T>
    bool operator()(const T* m, const T* x, T* r) const
    {
        T p[3];
        ceres::AngleAxisRotatePoint(m, x, p);
        for (int i = 0; i < 3; ++i)
            p[i] += m[3 + i];
        if (!(p[2] >= T(1e-8))) {
            r[0] = r[1] = T(1000.0);
            return true;
        }
        const T xn = p[0] / p[2], yn = p[1] / p[2];
        const T rr = xn * xn + yn * yn;
        const T scale = lens == 0 ? T(1.0) + m[11] * rr + m[12] * rr * rr : T(1.0);
        const T dx = scale * xn, dy = scale * yn;
        r[0] = m[7] * dx + m[8] * dy + m[9] + T(0.5) - T(u);
        r[1] = m[7] * m[6] * dy + m[10] + T(0.5) - T(v);
        for (int i = 0; i < 2; ++i) {
            if (r[i] > T(1000.0))
                r[i] = T(1000.0);
            if (!(r[i] > T(-1000.0)))
                r[i] = T(-1000.0);
        }
        return true;
    }
};

class sqrt_loss : public ceres::LossFunction {
public:
    explicit sqrt_loss(double c) : c_(c) {}
    void Evaluate(double s, double rho[3]) const override
    {
        const double root = std::sqrt(1.0 + c_ * s);
        rho[0] = 2.0 * (root - 1.0);
        rho[1] = std::max(c_ / root, 2.2250738585072014e-308);
        rho[2] = -0.5 * c_ * rho[1] / (1.0 + c_ * s);
    }

private:
    double c_;
};

struct entry_cost {
    double target;
    int index;
    template <class T>
    bool operator()(const T* b, T* r) const
    {
        r[0] = b[index] - T(target);
        return true;
    }
};

struct rotation_cost {
    double mean[9];
    template <class T>
    bool operator()(const T* m, T* r) const
    {
        T rm[9];
        ceres::AngleAxisToRotationMatrix(m, ceres::RowMajorAdapter3x3(rm));
        for (int k = 0; k < 9; ++k)
            r[k] = rm[k] - T(mean[k]);
        return true;
    }
};

struct centre_cost {
    double mean[3];
    template <class T>
    bool operator()(const T* m, T* r) const
    {
        T rm[9];
        ceres::AngleAxisToRotationMatrix(m, ceres::RowMajorAdapter3x3(rm));
        for (int i = 0; i < 3; ++i)
            r[i] = -(rm[i] * m[3] + rm[3 + i] * m[4] + rm[6 + i] * m[5]) - T(mean[i]);
        return true;
    }
};

struct distance_cost {
    double d;
    template <class T>
    bool operator()(const T* a, const T* b, T* r) const
    {
        using std::sqrt;
        r[0] = sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) -
               T(d);
        return true;
    }
};

ceres::LossFunction* weight(double a)
{
    return new ceres::ScaledLoss(nullptr, a, ceres::TAKE_OWNERSHIP);
}

void hold(ceres::Problem& pb, double* b, int size, const std::vector<int>& k)
{
    if (static_cast<int>(k.size()) == size)
        pb.SetParameterBlockConstant(b);
    else if (!k.empty())
        pb.SetManifold(b, new ceres::SubsetManifold(size, k));
}

// Intrinsics priors on entries first..first+6 of a block of `size`: fixed
// ones set and listed in `k`, the others weighted 1 / (variance n).
template <int Size>
void add_intrinsics(ceres::Problem& problem, std::vector<double>& b, int first, const intrinsics_prior& ip, double n,
                    std::vector<int>& k)
{
    const std::pair<double, double> e[7] = {{ip.aspect_ratio.mean, ip.aspect_ratio.variance},
                                            {ip.focal_length.mean, ip.focal_length.variance},
                                            {ip.skew.mean, ip.skew.variance},
                                            {ip.principal_point.mean[0] - 0.5, ip.principal_point.variance[0]},
                                            {ip.principal_point.mean[1] - 0.5, ip.principal_point.variance[1]},
                                            {ip.radial_distortion.mean[0], ip.radial_distortion.variance[0]},
                                            {ip.radial_distortion.mean[1], ip.radial_distortion.variance[1]}};
    for (int i = 0; i < 7; ++i) {
        if (fixed(e[i].second)) {
            b[first + i] = e[i].first;
            k.push_back(first + i);
        } else {
            problem.AddResidualBlock(
                new ceres::AutoDiffCostFunction<entry_cost, 1, Size>(new entry_cost{e[i].first, first + i}),
                weight(1.0 / (e[i].second * n)), b.data());
        }
    }
}

// Distance and position priors on the points, weighted 1 / n more.
void add_point_priors(ceres::Problem& problem, std::map<std::uint64_t, std::array<double, 3>>& points,
                      const priors& p, double n)
{
    for (const auto& [ids, prior] : p.reconstruction.distances)
        problem.AddResidualBlock(new ceres::AutoDiffCostFunction<distance_cost, 1, 3, 3>(new distance_cost{prior.mean}),
                                 weight((prior.variance > 0 ? 1.0 / prior.variance : 1.0) / n),
                                 points.at(ids.first).data(), points.at(ids.second).data());
    for (const auto& [id, prior] : p.reconstruction.positions) {
        std::vector<int> k;
        for (int i = 0; i < 3; ++i) {
            if (fixed(prior.variance[i])) {
                points.at(id)[i] = prior.mean[i];
                k.push_back(i);
            } else {
                problem.AddResidualBlock(
                    new ceres::AutoDiffCostFunction<entry_cost, 1, 3>(new entry_cost{prior.mean[i], i}),
                    weight(1.0 / (prior.variance[i] * n)), points.at(id).data());
            }
        }
        hold(problem, points.at(id).data(), 3, k);
    }
}

// The problem of the Ceres back end, stated again from its formulas.
struct least_squares {
    std::map<std::uint64_t, std::vector<double>> models;
    std::map<std::uint64_t, std::array<double, 3>> points;
    ceres::Problem problem;
    const priors* priors_;

    least_squares(const scene& s) : priors_(&s.p)
    {
        for (const auto& [id, m] : s.models) {
            std::vector<double> b(13);
            ceres::RotationMatrixToAngleAxis(ceres::RowMajorAdapter3x3(m.rotation().data()), b.data());
            const double rest[10] = {m.translation()[0], m.translation()[1], m.translation()[2], m.aspect_ratio(),
                                     m.focal_length(), m.skew(), m.center_offset()[0], m.center_offset()[1],
                                     m.radial_distortion()[0], m.radial_distortion()[1]};
            std::copy(rest, rest + 10, b.begin() + 3);
            models[id] = b;
        }
        for (const auto& [id, x] : s.points)
            points[id] = {x[0], x[1], x[2]};
        for (auto& [id, b] : models)
            problem.AddParameterBlock(b.data(), 13);
        for (auto& [id, x] : points)
            problem.AddParameterBlock(x.data(), 3);
        for (auto& [id, b] : models) {
            std::vector<int> k;
            if (s.p.intrinsics.count(id))
                add_intrinsics<13>(problem, b, 6, s.p.intrinsics.at(id), 1.0, k);
            const double lo[7] = {0.1, 0.1, -1, -2, -2, -2, -2}, hi[7] = {10, 20, 1, 2, 2, 2, 2};
            for (int i = 0; i < 7; ++i) {
                problem.SetParameterLowerBound(b.data(), 6 + i, lo[i]);
                problem.SetParameterUpperBound(b.data(), 6 + i, hi[i]);
            }
            if (s.p.extrinsics.count(id)) {
                const extrinsics_prior& ep = s.p.extrinsics.at(id);
                if (fixed(ep.rotation.variance)) {
                    ceres::RotationMatrixToAngleAxis(ceres::RowMajorAdapter3x3(ep.rotation.mean.data()), b.data());
                    k.insert(k.end(), {0, 1, 2});
                } else {
                    auto* f = new rotation_cost{};
                    std::copy_n(ep.rotation.mean.data(), 9, f->mean);
                    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<rotation_cost, 9, 13>(f),
                                             weight(1.0 / ep.rotation.variance), b.data());
                }
                if (fixed(ep.translation.variance)) {
                    for (int i = 0; i < 3; ++i)
                        b[3 + i] = ep.translation.mean[i];
                    k.insert(k.end(), {3, 4, 5});
                } else {
                    for (int i = 0; i < 3; ++i)
                        problem.AddResidualBlock(new ceres::AutoDiffCostFunction<entry_cost, 1, 13>(
                                                     new entry_cost{ep.translation.mean[i], 3 + i}),
                                                 weight(1.0 / ep.translation.variance), b.data());
                }
                if (ep.position.variance > 0.0)
                    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<centre_cost, 3, 13>(new centre_cost{
                                                 {ep.position.mean[0], ep.position.mean[1], ep.position.mean[2]}}),
                                             weight(1.0 / ep.position.variance), b.data());
            }
            hold(problem, b.data(), 13, k);
        }
        add_point_priors(problem, points, s.p, 1.0);
        for (auto& [id, b] : models)
            for (const auto& [pid, o] : s.p.pixels.at(id))
                problem.AddResidualBlock(new ceres::AutoDiffCostFunction<observation_cost, 2, 13, 3>(
                                             new observation_cost{o.mean[0], o.mean[1], s.models.at(id).lens_type()}),
                                         new sqrt_loss(o.variance > 0 ? 1.0 / o.variance : 1.0), b.data(),
                                         points.at(pid).data());
    }

    double solve(int max_iterations)
    {
        ceres::Solver::Options o;
        solver_settings(o, max_iterations);
        o.linear_solver_ordering = ordering(models, points, *priors_);
        ceres::Solver::Summary summary;
        ceres::Solve(o, &problem, &summary);
        return summary.final_cost;
    }

    // The cost at an adjuster's result.
    double cost_at(const model_map& ms, const point_map& ps)
    {
        for (auto& [id, b] : models) {
            const projection_model& m = ms.at(id);
            ceres::RotationMatrixToAngleAxis(ceres::RowMajorAdapter3x3(m.rotation().data()), b.data());
            const double rest[10] = {m.translation()[0], m.translation()[1], m.translation()[2], m.aspect_ratio(),
                                     m.focal_length(), m.skew(), m.center_offset()[0], m.center_offset()[1],
                                     m.radial_distortion()[0], m.radial_distortion()[1]};
            std::copy(rest, rest + 10, b.begin() + 3);
        }
        for (auto& [id, x] : points)
            for (int i = 0; i < 3; ++i)
                x[i] = ps.at(id)[i];
        double cost = 0.0;
        problem.Evaluate(ceres::Problem::EvaluateOptions{}, &cost, nullptr, nullptr, nullptr);
        return cost;
    }
};

// ------------------------------------------- independent L-BFGS objective

// 2/N (sqrt(1 + c min(s, 1)) - 1): the capped loss with the 1/N scale.
class capped_loss : public ceres::LossFunction {
public:
    capped_loss(double c, double n) : c_(c), n_(n) {}
    void Evaluate(double s, double rho[3]) const override
    {
        const double e = std::min(s, 1.0);
        const double root = std::sqrt(1.0 + c_ * e);
        rho[0] = 2.0 * (root - 1.0) / n_;
        rho[1] = s < 1.0 ? c_ / root / n_ : 2.2250738585072014e-308;
        rho[2] = s < 1.0 ? -0.5 * c_ * c_ / (root * root * root) / n_ : 0.0;
    }

private:
    double c_, n_;
};

struct free_observation_cost {
    double u, v;
    template <class T>
    bool operator()(const T* m, const T* x, T* r) const
    {
        // m: aspect, focal, skew, cx, cy, k1, k2, R (9), t (3)
        T p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = m[7 + 3 * i] * x[0] + m[8 + 3 * i] * x[1] + m[9 + 3 * i] * x[2] + m[16 + i];
        if (!(p[2] > T(0.0))) {
            r[0] = T(1.0); // not in front: the capped term, no gradient
            r[1] = T(0.0);
            return true;
        }
        T z = p[2];
        if (z < T(1e-8))
            z = T(1e-8);
        const T xn = p[0] / z, yn = p[1] / z;
        const T rr = xn * xn + yn * yn;
        const T scale = T(1.0) + m[5] * rr + m[6] * rr * rr;
        r[0] = m[1] * scale * xn + m[2] * scale * yn + m[3] + T(0.5) - T(u);
        r[1] = m[1] * m[0] * scale * yn + m[4] + T(0.5) - T(v);
        return true;
    }
};

// 100 (det R - 1) and 100 (R^T R - I): 0.5 |r|^2 = 10000 times the penalty.
struct penalty_cost {
    template <class T>
    bool operator()(const T* m, T* r) const
    {
        const T* a = m + 7;
        r[0] = T(100.0) * (a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                           a[2] * (a[3] * a[7] - a[4] * a[6]) - T(1.0));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                T e = a[i] * a[j] + a[3 + i] * a[3 + j] + a[6 + i] * a[6 + j];
                if (i == j)
                    e -= T(1.0);
                r[1 + 3 * i + j] = T(100.0) * e;
            }
        return true;
    }
};

struct free_rotation_prior {
    double mean[9];
    template <class T>
    bool operator()(const T* m, T* r) const
    {
        for (int k = 0; k < 9; ++k)
            r[k] = m[7 + k] - T(mean[k]);
        return true;
    }
};

struct free_centre_cost {
    double mean[3];
    template <class T>
    bool operator()(const T* m, T* r) const
    {
        for (int i = 0; i < 3; ++i)
            r[i] = -(m[7 + i] * m[16] + m[10 + i] * m[17] + m[13 + i] * m[18]) - T(mean[i]);
        return true;
    }
};

struct lbfgs_objective {
    std::map<std::uint64_t, std::vector<double>> models;
    std::map<std::uint64_t, std::array<double, 3>> points;
    ceres::Problem problem;
    const priors* priors_;

    lbfgs_objective(const scene& s) : priors_(&s.p)
    {
        double n = 0;
        for (const auto& [id, obs] : s.p.pixels)
            n += obs.size();
        for (const auto& [id, m] : s.models) {
            std::vector<double> b(19);
            m.get_parameters(b.data());
            models[id] = b;
        }
        for (const auto& [id, x] : s.points)
            points[id] = {x[0], x[1], x[2]};
        for (auto& [id, b] : models) {
            problem.AddParameterBlock(b.data(), 19);
            problem.AddResidualBlock(new ceres::AutoDiffCostFunction<penalty_cost, 10, 19>(new penalty_cost),
                                     weight(1.0 / n), b.data());
            std::vector<int> k;
            if (s.p.intrinsics.count(id))
                add_intrinsics<19>(problem, b, 0, s.p.intrinsics.at(id), n, k);
            if (s.p.extrinsics.count(id)) {
                const extrinsics_prior& ep = s.p.extrinsics.at(id);
                if (fixed(ep.rotation.variance)) {
                    std::copy_n(ep.rotation.mean.data(), 9, b.begin() + 7);
                    for (int i = 7; i < 16; ++i)
                        k.push_back(i);
                } else {
                    auto* f = new free_rotation_prior{};
                    std::copy_n(ep.rotation.mean.data(), 9, f->mean);
                    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<free_rotation_prior, 9, 19>(f),
                                             weight(1.0 / (ep.rotation.variance * n)), b.data());
                }
                if (fixed(ep.translation.variance)) {
                    for (int i = 0; i < 3; ++i)
                        b[16 + i] = ep.translation.mean[i];
                    k.insert(k.end(), {16, 17, 18});
                } else {
                    for (int i = 0; i < 3; ++i)
                        problem.AddResidualBlock(new ceres::AutoDiffCostFunction<entry_cost, 1, 19>(
                                                     new entry_cost{ep.translation.mean[i], 16 + i}),
                                                 weight(1.0 / (ep.translation.variance * n)), b.data());
                }
                if (ep.position.variance > 0.0)
                    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<free_centre_cost, 3, 19>(
                                                 new free_centre_cost{{ep.position.mean[0], ep.position.mean[1],
                                                                       ep.position.mean[2]}}),
                                             weight(1.0 / (ep.position.variance * n)), b.data());
            }
            hold(problem, b.data(), 19, k);
        }
        for (auto& [id, x] : points)
            problem.AddParameterBlock(x.data(), 3);
        add_point_priors(problem, points, s.p, n);
        for (auto& [id, b] : models)
            for (const auto& [pid, o] : s.p.pixels.at(id))
                problem.AddResidualBlock(new ceres::AutoDiffCostFunction<free_observation_cost, 2, 19, 3>(
                                             new free_observation_cost{o.mean[0], o.mean[1]}),
                                         new capped_loss(o.variance > 0 ? 1.0 / o.variance : 1.0, n), b.data(),
                                         points.at(pid).data());
    }

    double solve()
    {
        ceres::Solver::Options o;
        solver_settings(o, 1000);
        o.function_tolerance = 1e-14;
        o.gradient_tolerance = 1e-16;
        o.parameter_tolerance = 1e-14;
        o.linear_solver_ordering = ordering(models, points, *priors_);
        ceres::Solver::Summary summary;
        ceres::Solve(o, &problem, &summary);
        return summary.final_cost;
    }
};

// Observations of points that lie behind (or on the image plane of) their view.
int behind(const model_map& models, const point_map& points, const priors& p)
{
    int count = 0;
    for (const auto& [id, obs] : p.pixels)
        for (const auto& [pid, o] : obs) {
            const projection_model& m = models.at(id);
            const vec3& x = points.at(pid);
            const mat3& r = m.rotation();
            count += r(2, 0) * x[0] + r(2, 1) * x[1] + r(2, 2) * x[2] + m.translation()[2] < 1e-8;
        }
    return count;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct figures {
    double ours_cost = 0, ours_time = 0, reference_cost = 0, reference_time = 0;
    // The part of the cost that no parameter changes (the points behind view
    // 0 with their constant residuals), left out of the comparison.
    double constant = 0;
};


figures ceres_figures, lbfgs_figures;

void BM_ceres_back_end(benchmark::State& state)
{
    const scene s = make_scene(10, 2000, 1);
    bundle_adjustment_options o;
    o.max_iterations = 100;
    for (auto _ : state) {
        // Alternating runs, the best time of each side: the first solve of
        // the process pays for warming up what both sides share.
        bundle_adjustment_ceres adjuster(o);
        ceres_figures.ours_time = ceres_figures.reference_time = 1e300;
        for (int run = 0; run < 3; ++run) {
            auto start = std::chrono::steady_clock::now();
            adjuster.solve(s.p, s.models, s.points);
            ceres_figures.ours_time = std::min(ceres_figures.ours_time, seconds_since(start));

            start = std::chrono::steady_clock::now();
            least_squares reference(s);
            ceres_figures.reference_cost = reference.solve(100);
            ceres_figures.reference_time = std::min(ceres_figures.reference_time, seconds_since(start));
        }
        least_squares evaluator(s);
        ceres_figures.ours_cost = evaluator.cost_at(adjuster.models(), adjuster.reconstruction());
        // Residuals (1000, 1000) with c = 1e6: sqrt(1 + c s) - 1 each.
        ceres_figures.constant =
            behind(adjuster.models(), adjuster.reconstruction(), s.p) * (std::sqrt(1.0 + 1e6 * 2e6) - 1.0);
    }
    state.counters["cost"] = ceres_figures.ours_cost;
    state.counters["reference_cost"] = ceres_figures.reference_cost;
    state.counters["time_ratio"] = ceres_figures.ours_time / ceres_figures.reference_time;
}
BENCHMARK(BM_ceres_back_end)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_lbfgs_back_end(benchmark::State& state)
{
    const scene s = make_scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 2);
    bundle_adjustment_options o;
    for (auto _ : state) {
        bundle_adjustment_lbfgs adjuster(o);
        auto start = std::chrono::steady_clock::now();
        adjuster.solve(s.p, s.models, s.points);
        lbfgs_figures.ours_time = seconds_since(start);
        std::vector<double> x, g(adjuster.parameter_count());
        adjuster.pack_parameters(x);
        lbfgs_figures.ours_cost = adjuster.objective(x, g);

        start = std::chrono::steady_clock::now();
        lbfgs_objective reference(s);
        lbfgs_figures.reference_cost = reference.solve();
        lbfgs_figures.reference_time = seconds_since(start);
        double n = 0;
        for (const auto& [id, obs] : s.p.pixels)
            n += obs.size();
        // Capped terms of the points behind a view: sqrt(1 + c) - 1 each.
        lbfgs_figures.constant =
            behind(adjuster.models(), adjuster.reconstruction(), s.p) * (std::sqrt(1.0 + 1e6) - 1.0) / n;
    }
    state.counters["cost"] = lbfgs_figures.ours_cost;
    state.counters["reference_cost"] = lbfgs_figures.reference_cost;
    state.counters["time_ratio"] = lbfgs_figures.ours_time / lbfgs_figures.reference_time;
}
BENCHMARK(BM_lbfgs_back_end)->Args({10, 2000})->Args({4, 200})->Unit(benchmark::kMillisecond)->Iterations(1);

void report(const char* name, const figures& f)
{
    const double ours = f.ours_cost - f.constant, reference = f.reference_cost - f.constant;
    std::printf("%s: cost %.12g in %.3f s, independent Ceres %.12g in %.3f s (constant part %.12g), relative "
                "difference of the variable part %.3g, time ratio %.3f\n",
                name, f.ours_cost, f.ours_time, f.reference_cost, f.reference_time, f.constant,
                std::fabs(ours - reference) / std::fabs(reference), f.ours_time / f.reference_time);
}

} // namespace

int main(int argc, char** argv)
{
    kesa::bench::use_temp_log_folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    report("Ceres back end (last run)", ceres_figures);
    report("L-BFGS back end (last run)", lbfgs_figures);
    return 0;
}
