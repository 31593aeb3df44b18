#include "kesa/vision/tcs_registration.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "kesa/log_stream.h"
#include "kesa/math/kd_tree.h"
#include "kesa/vision/similarity.h"

namespace kesa::vision {

namespace {

constexpr double largest = std::numeric_limits<double>::max();

template <std::size_t D>
double squared_distance(const math::vector<D, double>& a, const math::vector<D, double>& b)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < D; ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return sum;
}

/// ln of a distance, a very large negative value for coincident points.
double log_distance(double squared) { return squared > 0.0 ? 0.5 * std::log(squared) : -largest; }

/// The plane tables keep half of ln(squared distance), half the largest
/// negative value for coincident points.
double half_log_squared(double squared) { return squared > 0.0 ? 0.5 * std::log(squared) : -largest / 2.0; }

/// Refuses a target whose n^2 table entries would not fit, with a log line.
bool tables_fit(std::size_t n)
{
    if (n <= 1 || static_cast<std::uint64_t>(n) <= tcs_registration::max_table_entries / n)
        return true;
    log_error("vision") << "TCS registration: " << n << " target points need " << n << "^2 distance table entries, "
                        << "more than " << tcs_registration::max_table_entries
                        << "; sample the target first. The identity transform is returned.";
    return false;
}

template <std::size_t D, class F>
std::vector<tcs_registration::table> build_tables(const std::vector<math::vector<D, double>>& target, F value)
{
    std::vector<tcs_registration::table> tables(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
        auto& t = tables[i];
        t.reserve(target.size() - 1);
        for (std::size_t k = 0; k < target.size(); ++k)
            if (k != i)
                t.emplace_back(value(squared_distance(target[i], target[k])), k);
        std::sort(t.begin(), t.end());
    }
    return tables;
}

/// The entries of a table whose value lies in [low, high].
std::pair<tcs_registration::table::const_iterator, tcs_registration::table::const_iterator>
entries_between(const tcs_registration::table& t, double low, double high)
{
    const auto first = std::lower_bound(t.begin(), t.end(), low,
                                        [](const auto& e, double v) { return e.first < v; });
    const auto last = std::upper_bound(first, t.end(), high, [](double v, const auto& e) { return v < e.first; });
    return {first, last};
}

/// The number of distinct tree points that the moved points find within
/// factor times the inlier distance (any distance when that is not above 0).
template <class Tree, class Move>
std::size_t matches(const std::vector<typename Tree::point>& points, const Tree& tree, Move move, double factor,
                    double inlier_distance, std::vector<char>& found)
{
    const double r = factor * inlier_distance;
    const double squared_radius = r > 0.0 ? r * r : largest;
    found.assign(tree.points().size(), 0);
    std::size_t count = 0;
    for (const auto& p : points) {
        const std::uint64_t j = tree.nearest(move(p), squared_radius);
        if (j < found.size() && !found[j]) {
            found[j] = 1;
            ++count;
        }
    }
    return count;
}

void print_scores(double trial, double best)
{
    std::cout << "Score is " << trial << '\n' << std::flush;
    std::cout << "Best score is " << best << '\n' << std::flush;
}

std::uint64_t draw(std::minstd_rand& generator, std::size_t n)
{
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(generator);
}

using v3 = math::vector<3, double>;
using v2 = math::vector<2, double>;
using transform3 = math::matrix<3, 4, double>;
using transform2 = math::matrix<2, 3, double>;

struct trial_result {
    double score = 0.0;
    transform3 transform;
};

/// One space trial: every target 4-tuple whose log distances match the base
/// (up to a common offset, the log scale), scored both ways.
trial_result run_space_trial(const tcs_registration::parameters& params,
                             const std::vector<tcs_registration::table>& tables, const std::vector<v3>& source,
                             const std::vector<v3>& target, const math::kd_tree& source_tree,
                             const math::kd_tree& target_tree, const std::array<std::uint64_t, 4>& base_index)
{
    const double tol = params.tolerance;
    std::array<v3, 4> b;
    for (std::size_t k = 0; k < 4; ++k)
        b[k] = source[base_index[k]];
    const auto l = [&b](std::size_t x, std::size_t y) { return log_distance(squared_distance(b[x], b[y])); };
    const double l01 = l(0, 1), l02 = l(0, 2), l03 = l(0, 3), l12 = l(1, 2), l13 = l(1, 3), l23 = l(2, 3);
    const auto ln = [&target](std::uint64_t x, std::uint64_t y) {
        return log_distance(squared_distance(target[x], target[y]));
    };

    trial_result best;
    std::vector<char> found;
    const std::vector<v3> base(b.begin(), b.end());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const auto& t = tables[i];
        const auto [j_first, j_last] =
            params.fixed_scale ? entries_between(t, l01 - tol, l01 + tol) : std::pair{t.begin(), t.end()};
        for (auto j = j_first; j != j_last; ++j) {
            const double s = j->first - l01;
            const auto [k_first, k_last] = entries_between(t, s + l02 - tol, s + l02 + tol);
            for (auto k = k_first; k != k_last; ++k) {
                if (k->second == j->second || !(std::abs(ln(j->second, k->second) - (s + l12)) < tol))
                    continue;
                const auto [m_first, m_last] = entries_between(t, s + l03 - tol, s + l03 + tol);
                for (auto m = m_first; m != m_last; ++m) {
                    if (m->second == j->second || m->second == k->second ||
                        !(std::abs(ln(j->second, m->second) - (s + l13)) < tol) ||
                        !(std::abs(ln(k->second, m->second) - (s + l23)) < tol))
                        continue;
                    const std::vector<v3> tuple = {target[i], target[j->second], target[k->second],
                                                   target[m->second]};
                    double scale = 1.0;
                    math::matrix<3, 3, double> r;
                    v3 tr;
                    transform3 candidate;
                    if (estimate_similarity(base, tuple, scale, r, tr))
                        for (std::size_t row = 0; row < 3; ++row) {
                            for (std::size_t c = 0; c < 3; ++c)
                                candidate(row, c) = scale * r(row, c);
                            candidate(row, 3) = tr[row];
                        }
                    const math::matrix<3, 3, double> linear = math::linear_part(candidate);
                    if (!(math::detail::determinant3(linear.data(), 3) > 0.0))
                        continue;
                    const transform3 inverse = candidate.inverse();
                    const math::matrix<3, 3, double> inverse_linear = math::linear_part(inverse);
                    const double back_factor = std::cbrt(math::detail::determinant3(inverse_linear.data(), 3));
                    const double score =
                        static_cast<double>(matches(
                            source, target_tree, [&](const v3& p) { return math::transform_point(candidate, p); },
                            1.0, params.inlier_distance, found)) +
                        static_cast<double>(matches(
                            target, source_tree, [&](const v3& p) { return math::transform_point(inverse, p); },
                            back_factor, params.inlier_distance, found));
                    if (score > best.score) {
                        best.score = score;
                        best.transform = candidate;
                    }
                }
            }
        }
    }
    return best;
}

} // namespace

math::matrix<3, 4, double> tcs_registration::register_points(const std::vector<point>& source,
                                                             const std::vector<point>& target)
{
    if (source.size() < 4 || !tables_fit(target.size()))
        return {};
    tables_ = build_tables(target, log_distance);
    const math::kd_tree source_tree(source), target_tree(target);

    // Every base is drawn before the trials run, in trial order, and equal
    // scores go to the lower trial: the result does not depend on how the
    // trials are scheduled.
    const auto trials = static_cast<std::ptrdiff_t>(params_.max_iterations);
    std::vector<std::array<std::uint64_t, 4>> bases(params_.max_iterations);
    for (auto& b : bases)
        for (auto& index : b)
            index = draw(generator_, source.size());
    std::vector<trial_result> results(params_.max_iterations);
#pragma omp parallel for schedule(dynamic)
    for (std::ptrdiff_t trial = 0; trial < trials; ++trial)
        results[static_cast<std::size_t>(trial)] = run_space_trial(params_, tables_, source, target, source_tree,
                                                                   target_tree, bases[static_cast<std::size_t>(trial)]);

    trial_result best;
    for (const trial_result& r : results) {
        if (r.score > best.score)
            best = r;
        if (params_.verbose)
            print_scores(r.score, best.score);
    }
    return best.transform;
}

math::matrix<2, 3, double> tcs_registration_2d::register_points(const std::vector<point>& source,
                                                                const std::vector<point>& target)
{
    if (source.size() < 3 || !tables_fit(target.size()))
        return {};
    tables_ = build_tables(target, half_log_squared);
    const math::kd_tree_2d source_tree(source), target_tree(target);
    const double tol = params_.tolerance;
    const auto half_ln = [&target](std::uint64_t x, std::uint64_t y) {
        return half_log_squared(squared_distance(target[x], target[y]));
    };
    struct triangle {
        double error;
        std::uint64_t i, j, k;
    };
    std::vector<triangle> triangles;
    std::vector<char> found;

    double best_score = 0.0;
    transform2 best;
    for (std::uint64_t trial = 0; trial < params_.max_iterations; ++trial) {
        std::array<v2, 3> b;
        for (auto& p : b)
            p = source[draw(generator_, source.size())];
        const double l01 = half_log_squared(squared_distance(b[0], b[1]));
        const double half_a02 = half_log_squared(squared_distance(b[0], b[2]));
        const double half_a12 = half_log_squared(squared_distance(b[1], b[2]));

        triangles.clear();
        for (std::size_t i = 0; i < tables_.size(); ++i) {
            const auto& t = tables_[i];
            const auto [j_first, j_last] =
                params_.fixed_scale ? entries_between(t, l01 - tol, l01 + tol) : std::pair{t.begin(), t.end()};
            for (auto j = j_first; j != j_last; ++j) {
                const double s = j->first - l01;
                const double e1 = s + half_a12;
                const auto [k_first, k_last] = entries_between(tables_[j->second], e1 - tol, e1 + tol);
                for (auto k = k_first; k != k_last; ++k) {
                    if (k->second == i)
                        continue;
                    const double e2 = half_ln(i, k->second) - (s + half_a02);
                    if (std::abs(e2) < tol)
                        triangles.push_back({std::abs(e1 - k->first) + std::abs(e2), i, j->second, k->second});
                }
            }
        }
        std::stable_sort(triangles.begin(), triangles.end(),
                         [](const triangle& x, const triangle& y) { return x.error < y.error; });
        if (triangles.size() > 100)
            triangles.resize(100);

        // The exact affine map of the base onto each triangle.
        const double b00 = b[1][0] - b[0][0], b01 = b[2][0] - b[0][0];
        const double b10 = b[1][1] - b[0][1], b11 = b[2][1] - b[0][1];
        const double det_b = b00 * b11 - b01 * b10;
        double trial_score = 0.0;
        transform2 trial_best;
        for (const triangle& tri : triangles) {
            transform2 h;
            if (std::abs(det_b) > 1e-16) {
                const v2 &c0 = target[tri.i], &c1 = target[tri.j], &c2 = target[tri.k];
                const double m00 = c1[0] - c0[0], m01 = c2[0] - c0[0], m10 = c1[1] - c0[1], m11 = c2[1] - c0[1];
                // [c1 - c0, c2 - c0] B^-1.
                h(0, 0) = (m00 * b11 - m01 * b10) / det_b;
                h(0, 1) = (-m00 * b01 + m01 * b00) / det_b;
                h(1, 0) = (m10 * b11 - m11 * b10) / det_b;
                h(1, 1) = (-m10 * b01 + m11 * b00) / det_b;
                h(0, 2) = c0[0] - (h(0, 0) * b[0][0] + h(0, 1) * b[0][1]);
                h(1, 2) = c0[1] - (h(1, 0) * b[0][0] + h(1, 1) * b[0][1]);
            }
            const double det_h = h(0, 0) * h(1, 1) - h(0, 1) * h(1, 0);
            if (!(det_h > 0.0))
                continue;
            transform2 inverse = transform2::zero();
            inverse(0, 0) = h(1, 1) / det_h;
            inverse(0, 1) = -h(0, 1) / det_h;
            inverse(1, 0) = -h(1, 0) / det_h;
            inverse(1, 1) = h(0, 0) / det_h;
            inverse(0, 2) = -(inverse(0, 0) * h(0, 2) + inverse(0, 1) * h(1, 2));
            inverse(1, 2) = -(inverse(1, 0) * h(0, 2) + inverse(1, 1) * h(1, 2));
            const auto move = [](const transform2& m) {
                return [&m](const v2& p) {
                    return v2{m(0, 0) * p[0] + m(0, 1) * p[1] + m(0, 2), m(1, 0) * p[0] + m(1, 1) * p[1] + m(1, 2)};
                };
            };
            const double back_factor = std::sqrt(inverse(0, 0) * inverse(1, 1) - inverse(0, 1) * inverse(1, 0));
            const double score =
                static_cast<double>(matches(source, target_tree, move(h), 1.0, params_.inlier_distance, found)) +
                static_cast<double>(
                    matches(target, source_tree, move(inverse), back_factor, params_.inlier_distance, found));
            if (score > trial_score) {
                trial_score = score;
                trial_best = h;
            }
        }
        if (trial_score > best_score) {
            best_score = trial_score;
            best = trial_best;
        }
        if (params_.verbose)
            print_scores(trial_score, best_score);
    }
    return best;
}

} // namespace kesa::vision
