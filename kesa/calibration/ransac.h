// The two robust estimators of the calibration core and their options:
// `median_ransac` keeps the candidate with the least median error;
// `ransac_estimator` lets every successful hypothesis vote for its consensus
// set and refits on the strict-majority set. Both draw their samples from
// the calling thread's own generator, so a run on a thread repeats exactly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <vector>

#include "kesa/calibration/random.h"

namespace kesa::calibration {

/// Sample size, least consensus or inlier set, number of hypotheses.
struct ransac_options {
    std::uint32_t min_points = 0;
    std::uint32_t min_inliers = 0;
    std::uint32_t max_iterations = 0;

    /// The "ransac_options" element.
    static void write_xml(const ransac_options& o, std::ostream& os);
    /// Reads the element when it comes next; false otherwise.
    static bool read_xml(ransac_options& o, std::istream& is);
};

namespace detail {

/// Draws `count` elements without replacement: the sample in draw order; the
/// pool keeps the others, shuffled.
template <class E>
void draw_sample(const std::vector<E>& elements, std::size_t count, std::vector<E>& sample, std::vector<E>& pool)
{
    pool = elements;
    sample.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t j = static_cast<std::size_t>(calibration_rand()) % pool.size();
        sample.push_back(pool[j]);
        pool[j] = pool.back();
        pool.pop_back();
    }
}

} // namespace detail

/// Least-median estimation over element indices.
template <class Model>
struct median_ransac {
    std::uint64_t min_points = 0;
    std::uint64_t min_inliers = 0;
    std::uint64_t max_iterations = 0;
    std::function<bool(const std::vector<std::uint64_t>&, Model&, double&)> hypothesis;
    std::function<bool(std::uint64_t, const Model&)> inlier_test;
    std::function<double(std::uint64_t, const Model&)> error;

    /// `model` is the fallback on entry and the best candidate (then the
    /// closing fit) on return; `inliers` come in input order.
    bool run(const std::vector<std::uint64_t>& elements, Model& model, std::vector<std::uint64_t>& inliers,
             double& score) const
    {
        inliers.clear();
        score = 1.7976931348623157e308;
        const std::size_t n = elements.size();
        if (n < min_points)
            return false;
        std::vector<std::uint64_t> sample, pool;
        std::vector<double> errors(n);
        for (std::uint64_t it = 0; it < max_iterations; ++it) {
            detail::draw_sample(elements, static_cast<std::size_t>(min_points), sample, pool);
            Model candidate{};
            double scratch = 0.0;
            if (!hypothesis(sample, candidate, scratch))
                continue;
            std::size_t k = 0;
            for (std::uint64_t e : sample)
                errors[k++] = error(e, candidate);
            for (std::uint64_t e : pool)
                errors[k++] = error(e, candidate);
            // Rank n / 2 (the upper middle value for even n), by selection.
            std::nth_element(errors.begin(), errors.begin() + n / 2, errors.end());
            const double median = errors[n / 2];
            if (median < score) {
                score = median;
                model = candidate;
            }
        }
        for (std::uint64_t e : elements)
            if (inlier_test(e, model))
                inliers.push_back(e);
        if (inliers.size() < min_inliers)
            return false;
        return hypothesis(inliers, model, score);
    }
};

/// Consensus voting over elements of any ordered type.
template <class Element, class Model>
struct ransac_estimator {
    ransac_options options;
    std::function<bool(const std::vector<Element>&, Model&, double&)> fit;
    std::function<bool(const Element&, const Model&)> is_inlier;

    bool estimate(const std::vector<Element>& elements, Model& model_out, std::vector<Element>& inliers_out,
                  double& score_out) const
    {
        inliers_out.clear();
        score_out = 1.7976931348623157e308;
        if (elements.size() < options.min_points)
            return false;
        std::map<Element, std::uint32_t> votes;
        std::uint32_t successes = 0;
        std::vector<Element> sample, pool;
        for (std::uint32_t it = 0; it < options.max_iterations; ++it) {
            detail::draw_sample(elements, options.min_points, sample, pool);
            Model model{};
            double scratch = 0.0;
            if (!fit(sample, model, scratch))
                continue;
            for (const Element& e : pool)
                if (is_inlier(e, model))
                    sample.push_back(e);
            if (sample.size() < options.min_inliers)
                continue;
            ++successes;
            for (const Element& e : sample)
                ++votes[e];
        }
        for (const auto& [e, count] : votes)
            if (static_cast<double>(count) / static_cast<double>(successes) > 0.5)
                inliers_out.push_back(e);
        if (inliers_out.size() < options.min_inliers)
            return false;
        return fit(inliers_out, model_out, score_out);
    }
};

} // namespace kesa::calibration
