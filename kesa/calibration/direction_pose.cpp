#include "kesa/calibration/direction_pose.h"

#include <cmath>

#include "kesa/calibration/lbfgs.h"
#include "kesa/calibration/vec_ops.h"
#include "kesa/vision/epnp_solver.h"

namespace kesa::calibration {

namespace {

using namespace ops;
using pose34 = math::matrix<3, 4, double>;

v3 unit_or_zero(const v3& v)
{
    const double n = norm(v);
    return n > 0.0 ? (1.0 / n) * v : v;
}

m3 rotation_y(double a, double derivative)
{
    const double c = std::cos(a), s = std::sin(a);
    m3 m = m3::zero();
    if (derivative == 0.0) {
        m(0, 0) = c, m(0, 2) = s, m(1, 1) = 1.0, m(2, 0) = -s, m(2, 2) = c;
    } else {
        m(0, 0) = -s, m(0, 2) = c, m(2, 0) = -c, m(2, 2) = -s;
    }
    return m;
}

m3 rotation_x(double b, double derivative)
{
    const double c = std::cos(b), s = std::sin(b);
    m3 m = m3::zero();
    if (derivative == 0.0) {
        m(0, 0) = 1.0, m(1, 1) = c, m(1, 2) = -s, m(2, 1) = s, m(2, 2) = c;
    } else {
        m(1, 1) = -s, m(1, 2) = -c, m(2, 1) = c, m(2, 2) = -s;
    }
    return m;
}

v3 column(const beam_offset_frame& f, std::size_t c) { return {f(0, c), f(1, c), f(2, c)}; }

} // namespace

math::matrix<3, 3, double> pan_tilt_rotation(double pan, double tilt, bool invert_pan)
{
    const double s = invert_pan ? -1.0 : 1.0;
    return math::multiply(rotation_y(s * pan, 0.0), rotation_x(tilt, 0.0));
}

std::vector<point_direction> make_beam_pairs(const std::vector<pan_tilt_sample>& samples, const pan_tilt_flags& flags)
{
    std::vector<point_direction> pairs;
    pairs.reserve(samples.size());
    for (const pan_tilt_sample& s : samples) {
        const m3 r = pan_tilt_rotation(s.pan, s.tilt, flags.invert_pan);
        pairs.emplace_back(v3{s.x, s.y, s.z}, v3{r(0, 1), r(1, 1), r(2, 1)});
    }
    return pairs;
}

double direction_error(const pose34& pose, const point_direction& pair)
{
    const v3 q = math::transform_point(pose, pair.first);
    return norm(unit_or_zero(q) - unit_or_zero(pair.second));
}

void compute_fixture_pose(const pan_tilt_flags& flags, fixture_pose_result& result,
                          const std::vector<pan_tilt_sample>& samples)
{
    result.error = 1.7976931348623157e308;
    result.pose = pose34{};
    result.beam_offset = {0.0, 0.0};
    direction_pose_options options;
    options.refine = true;
    direction_pose_estimator estimator(options);
    const std::vector<point_direction> pairs = make_beam_pairs(samples, flags);
    estimator.solve(pairs, {}, result.pose, result.error);
    if (!flags.estimate_offsets)
        return;
    std::vector<beam_offset_frame> frames;
    frames.reserve(samples.size());
    for (const pan_tilt_sample& s : samples) {
        const m3 r = pan_tilt_rotation(s.pan, s.tilt, flags.invert_pan);
        beam_offset_frame f;
        for (std::size_t row = 0; row < 3; ++row) {
            f(row, 0) = r(row, 0);
            f(row, 1) = r(row, 2);
        }
        frames.push_back(f);
    }
    estimator.refine_with_offsets(pairs, frames, result.pose, result.beam_offset, result.error);
}

void aim_with_beam_offset(double& pan, double& tilt, bool invert_pan, const std::array<double, 2>& offset)
{
    const double s = invert_pan ? -1.0 : 1.0;
    const m3 start = pan_tilt_rotation(pan, tilt, invert_pan);
    const v3 d0{start(0, 1), start(1, 1), start(2, 1)};
    const v3 v{offset[0], 1.0, offset[1]};
    for (int iteration = 0; iteration < 5; ++iteration) {
        const m3 ry = rotation_y(s * pan, 0.0), rx = rotation_x(tilt, 0.0);
        const v3 r = cross(mul(math::multiply(ry, rx), v), d0);
        const v3 j0 = cross(s * mul(math::multiply(rotation_y(s * pan, 1.0), rx), v), d0);
        const v3 j1 = cross(mul(math::multiply(ry, rotation_x(tilt, 1.0)), v), d0);
        // (J^T J) delta = J^T r.
        const double a = dot(j0, j0), b = dot(j0, j1), c = dot(j1, j1);
        const double det = a * c - b * b;
        double d_pan = 0.0, d_tilt = 0.0;
        if (det != 0.0) {
            d_pan = (c * dot(j0, r) - b * dot(j1, r)) / det;
            d_tilt = (a * dot(j1, r) - b * dot(j0, r)) / det;
        }
        if (!std::isfinite(d_pan) || !std::isfinite(d_tilt))
            d_pan = d_tilt = 0.0;
        pan -= d_pan;
        tilt -= d_tilt;
        if (d_pan * d_pan + d_tilt * d_tilt < 1e-8)
            return;
    }
}

bool direction_pose_estimator::solve(const std::vector<point_direction>& pairs, const std::vector<double>& weights,
                                     pose34& pose, double& error)
{
    if (pairs.size() < 4)
        return false;
    pairs_ = pairs;
    weights_ = weights;
    const auto epnp = [](const std::vector<point_direction>& sample, pose34& p, double& e) {
        return vision::epnp_solver().solve(sample, p, e);
    };
    bool found = false;
    if (options_.robust) {
        ransac_estimator<point_direction, pose34> consensus;
        consensus.options = options_.ransac;
        consensus.fit = epnp;
        const double max_error = options_.max_error;
        consensus.is_inlier = [max_error](const point_direction& pair, const pose34& p) {
            return direction_error(p, pair) <= max_error;
        };
        std::vector<point_direction> inliers;
        found = consensus.estimate(pairs_, pose, inliers, error);
        if (found)
            pairs_ = std::move(inliers);
    }
    if (!found)
        found = epnp(pairs_, pose, error);
    if (found && options_.refine)
        return refine(pose, nullptr, error);
    return found;
}

bool direction_pose_estimator::solve_with_prior(const std::vector<point_direction>& pairs,
                                                const std::vector<double>& weights, pose34& pose, double& error)
{
    if (pairs.empty())
        return false;
    if (pairs.size() >= 4)
        return solve(pairs, weights, pose, error);
    pairs_ = pairs;
    weights_ = weights;
    prior_ = pose;
    if (!options_.refine)
        return false;
    return refine(pose, nullptr, error);
}

bool direction_pose_estimator::refine_with_offsets(const std::vector<point_direction>& pairs,
                                                   const std::vector<beam_offset_frame>& frames, pose34& pose,
                                                   std::array<double, 2>& offset, double& error)
{
    if (pairs.empty() || frames.size() != pairs.size())
        return false;
    pairs_ = pairs;
    frames_ = frames;
    return refine(pose, &offset, error);
}

bool direction_pose_estimator::refine(pose34& pose, std::array<double, 2>* offset, double& error) const
{
    std::vector<double> x(pose.data(), pose.data() + 12);
    if (offset)
        x.insert(x.end(), offset->begin(), offset->end());
    LBFGS::Params params(4);
    params.max_iterations = 300;
    params.verbose = options_.verbose;
    LBFGS(params).minimize(
        x, [this](const std::vector<double>& v, std::vector<double>& g) { return objective(v, g); },
        verbose_progress(options_.verbose));
    std::copy(x.begin(), x.begin() + 12, pose.data());
    if (offset)
        *offset = {x[12], x[13]};
    double sum = 0.0;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        point_direction pair = pairs_[i];
        if (offset)
            pair.second = pair.second + (*offset)[0] * column(frames_[i], 0) + (*offset)[1] * column(frames_[i], 1);
        sum += weight(i) * direction_error(pose, pair);
    }
    error = sum / static_cast<double>(pairs_.size());
    return true;
}

double direction_pose_estimator::objective(const std::vector<double>& x, std::vector<double>& gradient) const
{
    gradient.assign(x.size(), 0.0);
    const bool offsets = x.size() == 14;
    m3 a;
    v3 t;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c)
            a(r, c) = x[4 * r + c];
        t[r] = x[4 * r + 3];
    }
    // 50 (|A^T A - I|^2 + (det A - 1)^2): the penalty's value and gradient times 100.
    m3 ga = m3::zero();
    double f = rotation_penalty(a, 100.0, ga);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            gradient[4 * r + c] += ga(r, c);

    for (std::size_t i = 0; i < pairs_.size(); ++i) {
        const auto& [p, d0] = pairs_[i];
        const double w = weight(i);
        v3 d = d0;
        if (offsets)
            d = d + x[12] * column(frames_[i], 0) + x[13] * column(frames_[i], 1);
        const v3 q = mul(a, p) + t;
        const v3 r = cross(q, d);
        f += 0.5 * w * dot(r, r);
        const v3 g = cross(d, r);
        for (std::size_t row = 0; row < 3; ++row) {
            for (std::size_t c = 0; c < 3; ++c)
                gradient[4 * row + c] += w * g[row] * p[c];
            gradient[4 * row + 3] += w * g[row];
        }
        if (offsets) {
            // d/d(dir) of |q x dir|^2 / 2 is q x (dir x q).
            const v3 h = cross(q, cross(d, q));
            gradient[12] += w * dot(h, column(frames_[i], 0));
            gradient[13] += w * dot(h, column(frames_[i], 1));
        }
    }

    // Below three pairs the directions leave the pose open: hold it near the prior.
    if (pairs_.size() < 3)
        for (std::size_t k = 0; k < 12; ++k) {
            const double diff = x[k] - prior_[k];
            f += 5e-7 * diff * diff;
            gradient[k] += 1e-6 * diff;
        }
    return f;
}

} // namespace kesa::calibration
