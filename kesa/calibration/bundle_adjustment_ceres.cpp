// Every Ceres functor of the back end lives in this one translation unit.
#include "kesa/calibration/bundle_adjustment_ceres.h"

#include <omp.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include <ceres/autodiff_cost_function.h>
#include <ceres/iteration_callback.h>
#include <ceres/loss_function.h>
#include <ceres/manifold.h>
#include <ceres/ordered_groups.h>
#include <ceres/problem.h>
#include <ceres/rotation.h>
#include <ceres/solver.h>

namespace kesa::calibration {

namespace {

// The lens mapping on doubles and jets. The fisheye ratio atan(r)/r comes
// from its series near the centre, so that no square root of zero (whose
// derivative is infinite) reaches a jet: one point on a view's axis must not
// turn the whole solve into NaN.
template <class T>
void distort_jet(const T& x, const T& y, std::int32_t lens_type, const T& k1, const T& k2, T& dx, T& dy)
{
    using std::atan;
    using std::sqrt;
    const T r2 = x * x + y * y;
    T s;
    if (lens_type == 0) {
        s = T(1.0) + k1 * r2 + k2 * r2 * r2;
    } else if (lens_type == 1) {
        T ratio; // atan(r) / r
        T r = T(0.0); // only where it is needed and non-zero
        if (r2 < T(1e-4)) {
            ratio = T(1.0) + r2 * (T(-1.0 / 3) + r2 * (T(1.0 / 5) + r2 * (T(-1.0 / 7) + r2 * T(1.0 / 9))));
        } else {
            r = sqrt(r2);
            ratio = atan(r) / r;
        }
        const T theta2 = r2 * ratio * ratio;
        const T poly = T(1.0) + k1 * theta2 + k2 * theta2 * theta2;
        if (r2 > T(1e-16)) {
            s = ratio * poly;
        } else {
            // Within 1e-8 of the centre the radius divides by 1e-8 instead.
            if (r2 > T(0.0))
                r = sqrt(r2);
            else
                r = T(0.0);
            s = ratio * r * T(1e8) * poly;
        }
    } else {
        dx = x;
        dy = y;
        return;
    }
    dx = s * x;
    dy = s * y;
}

template <class T>
T clamp_residual(T r)
{
    if (r > T(1000.0))
        r = T(1000.0);
    if (!(r > T(-1000.0)))
        r = T(-1000.0);
    return r;
}

template <class T>
void reprojection(const T* m, const T* p, double ox, double oy, std::int32_t lens_type, T* r)
{
    T xc[3];
    ceres::AngleAxisRotatePoint(m, p, xc);
    xc[0] += m[3];
    xc[1] += m[4];
    xc[2] += m[5];
    if (xc[2] < T(1e-8)) {
        r[0] = T(1000.0);
        r[1] = T(1000.0);
        return;
    }
    const T px = xc[0] / xc[2];
    const T py = xc[1] / xc[2];
    T dx, dy;
    distort_jet(px, py, lens_type, m[11], m[12], dx, dy);
    const T u = m[7] * dx + m[8] * dy + m[9] + T(0.5);
    const T v = m[7] * m[6] * dy + m[10] + T(0.5);
    r[0] = clamp_residual(u - T(ox));
    r[1] = clamp_residual(v - T(oy));
}

} // namespace

struct bundle_adjustment_ceres::reprojection_error {
    double observed[2];
    double variance;
    std::int32_t lens_type;

    template <class T>
    bool operator()(const T* m, const T* p, T* r) const
    {
        reprojection(m, p, observed[0], observed[1], lens_type, r);
        return true;
    }
};

struct bundle_adjustment_ceres::model_position_error {
    double mean_position[3];

    template <class T>
    bool operator()(const T* m, T* r) const
    {
        const T axis[3] = {-m[0], -m[1], -m[2]};
        const T t[3] = {-m[3], -m[4], -m[5]};
        T c[3];
        ceres::AngleAxisRotatePoint(axis, t, c);
        for (int i = 0; i < 3; ++i)
            r[i] = c[i] - T(mean_position[i]);
        return true;
    }
};

struct bundle_adjustment_ceres::model_rotation_error {
    double mean_rotation[9];

    template <class T>
    bool operator()(const T* m, T* r) const
    {
        T rotation[9];
        ceres::AngleAxisToRotationMatrix(m, ceres::RowMajorAdapter3x3(rotation));
        for (int k = 0; k < 9; ++k)
            r[k] = rotation[k] - T(mean_rotation[k]);
        return true;
    }
};

struct bundle_adjustment_ceres::reconstruction_distance_error {
    double distance;

    template <class T>
    bool operator()(const T* p, const T* q, T* r) const
    {
        using std::sqrt;
        const T d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
        r[0] = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) - T(distance);
        return true;
    }
};

struct bundle_adjustment_ceres::trivial_error {
    double target;
    std::int64_t index;

    template <class T>
    bool operator()(const T* x, T* r) const
    {
        r[0] = x[index] - T(target);
        return true;
    }
};

class bundle_adjustment_ceres::reprojection_loss_function : public ceres::LossFunction {
public:
    explicit reprojection_loss_function(double scale) : scale_(scale) {}
    void Evaluate(double s, double rho[3]) const override { evaluate_reprojection_loss(scale_, s, rho); }

private:
    double scale_;
};

class bundle_adjustment_ceres::iteration_callback : public ceres::IterationCallback {
public:
    iteration_callback(bool verbose, std::function<bool()> cancelled, std::function<void(std::uint64_t)> on_iteration)
        : verbose_(verbose), cancelled_(std::move(cancelled)), on_iteration_(std::move(on_iteration))
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        if (verbose_)
            std::cout << summary.iteration << ' ' << summary.cost << ' ' << summary.gradient_norm << std::endl;
        if (cancelled_ && cancelled_())
            return ceres::SOLVER_TERMINATE_SUCCESSFULLY;
        if (on_iteration_)
            on_iteration_(static_cast<std::uint64_t>(summary.iteration));
        return ceres::SOLVER_CONTINUE;
    }

private:
    bool verbose_;
    std::function<bool()> cancelled_;
    std::function<void(std::uint64_t)> on_iteration_;
};

void bundle_adjustment_ceres::evaluate_reprojection_loss(double c, double s, double rho[3])
{
    const double a = 1.0 + c * s;
    const double b = std::sqrt(a);
    rho[0] = 2.0 * (b - 1.0);
    rho[1] = std::max(c / b, 2.2250738585072014e-308);
    rho[2] = -c * rho[1] / (2.0 * a);
}

void bundle_adjustment_ceres::reprojection_residual(const model_block& block, const vec3& point, const vec2& observed,
                                                    std::int32_t lens_type, double residual[2])
{
    reprojection(block.data(), point.data(), observed[0], observed[1], lens_type, residual);
}

namespace {

template <class F, int... Sizes>
ceres::CostFunction* autodiff(F* functor)
{
    return new ceres::AutoDiffCostFunction<F, Sizes...>(functor);
}

ceres::LossFunction* scaled(double a)
{
    return new ceres::ScaledLoss(nullptr, a, ceres::TAKE_OWNERSHIP);
}

bool fixed(double variance)
{
    return 0.0 >= variance;
}

void hold_constant(ceres::Problem& problem, double* block, int size, const std::vector<int>& constant)
{
    if (static_cast<int>(constant.size()) == size)
        problem.SetParameterBlockConstant(block);
    else if (!constant.empty())
        problem.SetManifold(block, new ceres::SubsetManifold(size, constant));
}

} // namespace

void bundle_adjustment_ceres::make_model_blocks(model_blocks& blocks) const
{
    blocks.clear();
    for (const auto& [id, m] : models_) {
        model_block b{};
        ceres::RotationMatrixToAngleAxis(ceres::RowMajorAdapter3x3(m.rotation().data()), b.data());
        for (int i = 0; i < 3; ++i)
            b[3 + i] = m.translation()[i];
        b[6] = m.aspect_ratio();
        b[7] = m.focal_length();
        b[8] = m.skew();
        b[9] = m.center_offset()[0];
        b[10] = m.center_offset()[1];
        b[11] = m.radial_distortion()[0];
        b[12] = m.radial_distortion()[1];
        blocks.emplace(id, b);
    }
}

void bundle_adjustment_ceres::store_model_blocks(const model_blocks& blocks)
{
    for (const auto& [id, b] : blocks) {
        projection_model& m = models_.at(id);
        mat3 r;
        ceres::AngleAxisToRotationMatrix(b.data(), ceres::RowMajorAdapter3x3(r.data()));
        // The lens type is not a parameter: set_parameters keeps it.
        double q[projection_model::parameter_count] = {b[6], b[7], b[8], b[9], b[10], b[11], b[12]};
        for (int i = 0; i < 9; ++i)
            q[7 + i] = r[i];
        for (int i = 0; i < 3; ++i)
            q[16 + i] = b[3 + i];
        m.set_parameters(q);
    }
}

void bundle_adjustment_ceres::add_model_priors(ceres::Problem& problem, model_blocks& blocks)
{
    for (auto& [id, b] : blocks) {
        std::vector<int> constant;
        if (const auto it = priors_.intrinsics.find(id); it != priors_.intrinsics.end()) {
            const intrinsics_prior& ip = it->second;
            struct entry {
                int index;
                double mean, variance;
                bool enabled;
            };
            const entry entries[7] = {
                {6, ip.aspect_ratio.mean, ip.aspect_ratio.variance, true},
                {7, ip.focal_length.mean, ip.focal_length.variance, true},
                {8, ip.skew.mean, ip.skew.variance, true},
                {9, ip.principal_point.mean[0] - 0.5, ip.principal_point.variance[0], true},
                {10, ip.principal_point.mean[1] - 0.5, ip.principal_point.variance[1], true},
                {11, ip.radial_distortion.mean[0], ip.radial_distortion.variance[0], options_.optimize_distortion},
                {12, ip.radial_distortion.mean[1], ip.radial_distortion.variance[1], options_.optimize_distortion},
            };
            for (const entry& e : entries) {
                if (!e.enabled) {
                    constant.push_back(e.index);
                } else if (fixed(e.variance)) {
                    constant.push_back(e.index);
                    b[e.index] = e.mean;
                } else {
                    problem.AddResidualBlock(autodiff<trivial_error, 1, 13>(new trivial_error{e.mean, e.index}),
                                             scaled(1.0 / e.variance), b.data());
                }
            }
        }
        const double lower[7] = {0.1, 0.1, -1.0, -2.0, -2.0, -2.0, -2.0};
        const double upper[7] = {10.0, 20.0, 1.0, 2.0, 2.0, 2.0, 2.0};
        for (int i = 0; i < 7; ++i) {
            problem.SetParameterLowerBound(b.data(), 6 + i, lower[i]);
            problem.SetParameterUpperBound(b.data(), 6 + i, upper[i]);
        }
        if (const auto it = priors_.extrinsics.find(id); it != priors_.extrinsics.end()) {
            const extrinsics_prior& ep = it->second;
            if (fixed(ep.rotation.variance)) {
                ceres::RotationMatrixToAngleAxis(ceres::RowMajorAdapter3x3(ep.rotation.mean.data()), b.data());
                constant.insert(constant.end(), {0, 1, 2});
            } else if (options_.use_extrinsics_priors) {
                auto* f = new model_rotation_error{};
                std::copy_n(ep.rotation.mean.data(), 9, f->mean_rotation);
                problem.AddResidualBlock(autodiff<model_rotation_error, 9, 13>(f), scaled(1.0 / ep.rotation.variance),
                                         b.data());
            }
            if (fixed(ep.translation.variance)) {
                for (int i = 0; i < 3; ++i)
                    b[3 + i] = ep.translation.mean[i];
                constant.insert(constant.end(), {3, 4, 5});
            } else if (options_.use_extrinsics_priors) {
                for (int i = 0; i < 3; ++i)
                    problem.AddResidualBlock(
                        autodiff<trivial_error, 1, 13>(new trivial_error{ep.translation.mean[i], 3 + i}),
                        scaled(1.0 / ep.translation.variance), b.data());
            }
            if (ep.position.variance > 0.0 && options_.use_extrinsics_priors) {
                auto* f = new model_position_error{{ep.position.mean[0], ep.position.mean[1], ep.position.mean[2]}};
                problem.AddResidualBlock(autodiff<model_position_error, 3, 13>(f), scaled(1.0 / ep.position.variance),
                                         b.data());
            }
        }
        hold_constant(problem, b.data(), 13, constant);
    }
}

void bundle_adjustment_ceres::add_reconstruction_priors(ceres::Problem& problem)
{
    if (!options_.optimize_points) {
        for (auto& [id, p] : reconstruction_)
            problem.SetParameterBlockConstant(p.data());
        return;
    }
    for (const auto& [ids, prior] : priors_.reconstruction.distances) {
        const auto a = reconstruction_.find(ids.first);
        const auto b = reconstruction_.find(ids.second);
        if (a == reconstruction_.end() || b == reconstruction_.end())
            continue;
        problem.AddResidualBlock(
            autodiff<reconstruction_distance_error, 1, 3, 3>(new reconstruction_distance_error{prior.mean}),
            scaled(distance_weight(prior.variance)), a->second.data(), b->second.data());
    }
    for (const auto& [id, prior] : priors_.reconstruction.positions) {
        const auto it = reconstruction_.find(id);
        if (it == reconstruction_.end())
            continue;
        double* p = it->second.data();
        std::vector<int> constant;
        for (int i = 0; i < 3; ++i) {
            if (fixed(prior.variance[i])) {
                constant.push_back(i);
                p[i] = prior.mean[i];
            } else {
                problem.AddResidualBlock(autodiff<trivial_error, 1, 3>(new trivial_error{prior.mean[i], i}),
                                         scaled(1.0 / prior.variance[i]), p);
            }
        }
        hold_constant(problem, p, 3, constant);
    }
}

void bundle_adjustment_ceres::solve(const priors& pr, const model_map& models, const point_map& reconstruction)
{
    copy_inputs(pr, models, reconstruction);
    auto problem = std::make_unique<ceres::Problem>();
    model_blocks blocks;
    make_model_blocks(blocks);
    for (auto& [id, b] : blocks)
        problem->AddParameterBlock(b.data(), 13);
    for (auto& [id, p] : reconstruction_)
        problem->AddParameterBlock(p.data(), 3);
    add_model_priors(*problem, blocks);
    add_reconstruction_priors(*problem);

    for (auto& [model_id, b] : blocks) {
        const auto obs_it = priors_.pixels.find(model_id);
        if (obs_it == priors_.pixels.end())
            continue;
        const std::int32_t lens_type = models_.at(model_id).lens_type();
        for (const auto& [point_id, obs] : obs_it->second) {
            const auto point_it = reconstruction_.find(point_id);
            if (point_it == reconstruction_.end())
                continue;
            auto* f = new reprojection_error{{obs.mean[0], obs.mean[1]}, obs.variance, lens_type};
            problem->AddResidualBlock(autodiff<reprojection_error, 2, 13, 3>(f),
                                      new reprojection_loss_function(pixel_weight(obs.variance)), b.data(),
                                      point_it->second.data());
        }
    }

    ceres::Solver::Options options;
    options.linear_solver_type = ceres::SPARSE_SCHUR;
    if (ceres::IsSparseLinearAlgebraLibraryTypeAvailable(ceres::EIGEN_SPARSE))
        options.sparse_linear_algebra_library_type = ceres::EIGEN_SPARSE;
    auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
    // Points eliminated first must not share a residual: the two points of a
    // distance prior join the models' group, or the Schur solver refuses the
    // whole problem and nothing would be refined.
    std::set<std::uint64_t> coupled;
    if (options_.optimize_points)
        for (const auto& [ids, prior] : priors_.reconstruction.distances)
            if (reconstruction_.count(ids.first) && reconstruction_.count(ids.second))
                coupled.insert({ids.first, ids.second});
    for (auto& [id, p] : reconstruction_)
        ordering->AddElementToGroup(p.data(), coupled.count(id) ? 1 : 0);
    for (auto& [id, b] : blocks)
        ordering->AddElementToGroup(b.data(), 1);
    options.linear_solver_ordering = ordering;
    options.num_threads = std::max(1, omp_get_max_threads());
    options.minimizer_progress_to_stdout = options_.verbose;
    options.max_num_iterations = static_cast<int>(static_cast<std::uint32_t>(options_.max_iterations));
    options.update_state_every_iteration = true;
    iteration_callback callback(options_.verbose, options_.cancelled, [this, &blocks](std::uint64_t k) {
        store_model_blocks(blocks);
        if (options_.progress)
            options_.progress(static_cast<double>(k) / static_cast<double>(options_.max_iterations));
    });
    options.callbacks.push_back(&callback);

    ceres::Solver::Summary summary;
    ceres::Solve(options, problem.get(), &summary);
    if (options_.verbose)
        std::cout << summary.FullReport() << std::endl;
    store_model_blocks(blocks);
    finish();
}

} // namespace kesa::calibration
