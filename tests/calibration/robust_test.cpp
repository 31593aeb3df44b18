// The least-median and consensus estimators and the homography.
#include <cmath>
#include <limits>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/calibration/homography.h"

namespace kesa::calibration {
namespace {

using ids = std::vector<std::uint64_t>;

// A "model" that is one number: the mean of the sample's values; error is
// the distance of an element's value from it.
struct value_model {
    double value = -1.0;
};

median_ransac<value_model> median_over(const std::vector<double>& values, std::uint64_t min_points,
                                       std::uint64_t min_inliers, std::uint64_t iterations, double inlier_distance)
{
    median_ransac<value_model> m;
    m.min_points = min_points;
    m.min_inliers = min_inliers;
    m.max_iterations = iterations;
    m.hypothesis = [values](const ids& sample, value_model& model, double& score) {
        double sum = 0.0;
        for (auto i : sample)
            sum += values[i];
        model.value = sum / static_cast<double>(sample.size());
        score = 0.0;
        return true;
    };
    m.error = [values](std::uint64_t i, const value_model& model) { return std::fabs(values[i] - model.value); };
    m.inlier_test = [values, inlier_distance](std::uint64_t i, const value_model& model) {
        return std::fabs(values[i] - model.value) <= inlier_distance;
    };
    return m;
}

TEST(robust, median_estimator)
{
    // Errors 1, 2, 3, 4 under the candidate 0: the median compared is 3.
    {
        auto m = median_over({1, 2, 3, 4}, 1, 1, 0, 10.0);
        m.hypothesis = [](const ids&, value_model& model, double&) {
            model.value = 0.0;
            return true;
        };
        m.max_iterations = 1;
        value_model model;
        ids inliers;
        double score = 0;
        EXPECT_TRUE(m.run({0, 1, 2, 3}, model, inliers, score));
        EXPECT_EQ(inliers, (ids{0, 1, 2, 3}));
        // The closing fit wrote its own score; the best median was 3.
        m.inlier_test = [](std::uint64_t, const value_model&) { return false; };
        EXPECT_FALSE(m.run({0, 1, 2, 3}, model, inliers, score));
        EXPECT_EQ(score, 3.0);
    }
    // max_iterations 0: the inlier pass uses the caller's model.
    {
        auto m = median_over({0.1, 5.0, 0.2, 0.15}, 2, 3, 0, 0.5);
        value_model model{0.0};
        ids inliers;
        double score = 0;
        EXPECT_TRUE(m.run({0, 1, 2, 3}, model, inliers, score));
        EXPECT_EQ(inliers, (ids{0, 2, 3})); // input order
        EXPECT_NEAR(model.value, 0.15, 1e-15);
    }
    // Too few elements.
    {
        auto m = median_over({1, 2}, 3, 1, 10, 1.0);
        value_model model{7.0};
        ids inliers{9};
        double score = 0;
        EXPECT_FALSE(m.run({0, 1}, model, inliers, score));
        EXPECT_TRUE(inliers.empty());
        EXPECT_EQ(score, 1.7976931348623157e308);
        EXPECT_EQ(model.value, 7.0);
    }
    // Ties keep the first candidate: every candidate has the same median.
    {
        auto m = median_over({1, 1, 1, 1, 1}, 1, 1, 5, 0.1);
        int calls = 0;
        m.hypothesis = [&calls](const ids&, value_model& model, double&) {
            model.value = calls++ % 2 ? 1.5 : 0.5; // median error 0.5 for each
            return true;
        };
        value_model model;
        ids inliers;
        double score = 0;
        m.inlier_test = [](std::uint64_t, const value_model&) { return false; };
        m.run({0, 1, 2, 3, 4}, model, inliers, score);
        EXPECT_EQ(model.value, 0.5);
    }
}

TEST(robust, consensus_estimator)
{
    // Elements are numbers; a model is the sample's first value; inliers are
    // within 0.5 of it.
    ransac_estimator<int, math::matrix<3, 3, double>> r;
    r.fit = [](const std::vector<int>& sample, math::matrix<3, 3, double>& m, double& score) {
        m(0, 0) = sample.front();
        score = static_cast<double>(sample.size());
        return true;
    };
    r.is_inlier = [](const int& e, const math::matrix<3, 3, double>& m) { return std::fabs(e - m(0, 0)) < 0.5; };
    r.options = {1, 1, 50};
    const std::vector<int> elements{5, 5, 5, 5, 5, 5, 9, 1};
    math::matrix<3, 3, double> m;
    std::vector<int> inliers;
    double score = 0;
    ASSERT_TRUE(r.estimate(elements, m, inliers, score));
    EXPECT_EQ(inliers, std::vector<int>{5}); // identical elements count once
    EXPECT_EQ(m(0, 0), 5.0);

    // Exactly min_points elements: the sample is everything.
    r.options = {3, 4, 5};
    EXPECT_FALSE(r.estimate({1, 2, 3}, m, inliers, score));
    EXPECT_TRUE(inliers.empty());
    EXPECT_EQ(score, 1.7976931348623157e308);

    // Exactly half of the successes: not in the final set. The first
    // hypothesis keeps only its drawn element, the second takes both.
    r.options = {1, 1, 2};
    int call = 0;
    r.fit = [&call](const std::vector<int>&, math::matrix<3, 3, double>& m2, double&) {
        m2(0, 0) = call++;
        return true;
    };
    r.is_inlier = [](const int&, const math::matrix<3, 3, double>& m2) { return m2(0, 0) == 1.0; };
    std::vector<int> half;
    EXPECT_TRUE(r.estimate({1, 2}, m, half, score));
    EXPECT_EQ(half.size(), 1u);
    EXPECT_EQ(call, 3);
}

// `run` alone on a fresh thread, then twice at once on two more: every
// result the same, whatever the other thread drew meanwhile.
template <class Run>
void expect_same_on_threads(Run run)
{
    decltype(run()) alone, a, b;
    std::thread t0([&] { alone = run(); });
    t0.join();
    std::thread t1([&] { a = run(); });
    std::thread t2([&] { b = run(); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, alone);
    EXPECT_EQ(b, alone);
}

TEST(robust, runs_repeat_on_any_thread)
{
    auto run = [] {
        std::vector<double> values;
        for (int i = 0; i < 40; ++i)
            values.push_back(i % 4 == 0 ? 10.0 + i : 1.0 + 0.01 * i);
        ids elements;
        for (std::uint64_t i = 0; i < values.size(); ++i)
            elements.push_back(i);
        auto m = median_over(values, 3, 10, 30, 0.2);
        value_model model;
        ids inliers;
        double score = 0;
        m.run(elements, model, inliers, score);
        return std::make_pair(model.value, inliers);
    };
    expect_same_on_threads(run);
}

point_observations points_of(const std::vector<math::vector<2, double>>& list, std::uint64_t first_id = 0)
{
    point_observations out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out[first_id + i] = pixel_prior(list[i]);
    return out;
}

math::vector<2, double> map_point(const math::matrix<3, 3, double>& h, const math::vector<2, double>& p)
{
    const double w = h(2, 0) * p[0] + h(2, 1) * p[1] + h(2, 2);
    return {(h(0, 0) * p[0] + h(0, 1) * p[1] + h(0, 2)) / w, (h(1, 0) * p[0] + h(1, 1) * p[1] + h(1, 2)) / w};
}

TEST(robust, homography)
{
    math::matrix<3, 3, double> truth;
    truth(0, 0) = 1.2, truth(0, 1) = 0.1, truth(0, 2) = 0.05;
    truth(1, 0) = -0.05, truth(1, 1) = 0.9, truth(1, 2) = 0.1;
    truth(2, 0) = 0.2, truth(2, 1) = -0.1, truth(2, 2) = 1.0;
    std::vector<math::vector<2, double>> src, dst;
    for (int i = 0; i < 30; ++i) {
        src.push_back({0.5 + 0.4 * std::sin(i * 1.3), 0.5 + 0.4 * std::cos(i * 0.7)});
        dst.push_back(map_point(truth, src.back()));
    }
    // Four exact pairs reproduce H up to scale.
    homography_result result;
    homography_estimator direct({});
    direct.estimate({points_of({src.begin(), src.begin() + 4}), points_of({dst.begin(), dst.begin() + 4})}, result);
    EXPECT_LT(result.error, 1e-10);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(result.H[k] / result.H[8], truth[k], 1e-9);

    // Identifiers in one map only are ignored; fewer than four: identity.
    auto lonely = points_of(src);
    lonely[1000] = pixel_prior(math::vector<2, double>{9, 9});
    direct.estimate({lonely, points_of({dst.begin(), dst.begin() + 3})}, result);
    EXPECT_EQ(result.H, (math::matrix<3, 3, double>{}));
    EXPECT_EQ(result.error, 0.0);
    EXPECT_TRUE(result.inliers.empty());

    // Robust: 30 % of the destinations moved far away are left out.
    std::vector<math::vector<2, double>> noisy = dst;
    for (int i = 0; i < 30; i += 3)
        noisy[i] = {noisy[i][0] + 0.3, noisy[i][1] - 0.2};
    homography_options ro;
    ro.robust = true;
    // More hypotheses than the default 20, so that clean samples outvote
    // the occasional lucky outlier sample.
    ro.ransac = {4, 8, 100};
    homography_estimator robust(ro);
    robust.estimate({points_of(src), points_of(noisy)}, result);
    EXPECT_EQ(result.inliers.size(), 20u);
    EXPECT_LT(result.error, 1e-9);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(result.H[k] / result.H[8], truth[k], 1e-8);

    // Robust with fewer than min_points pairs: identity, largest error.
    robust.estimate({points_of({src.begin(), src.begin() + 3}), points_of({dst.begin(), dst.begin() + 3})}, result);
    EXPECT_EQ(result.H, (math::matrix<3, 3, double>{}));
    EXPECT_EQ(result.error, 1.7976931348623157e308);

    // A point sent to infinity has an infinite transfer error, never NaN.
    math::matrix<3, 3, double> flat = math::matrix<3, 3, double>::zero();
    EXPECT_EQ(transfer_error(flat, {1, 1}, {0, 0}), std::numeric_limits<double>::infinity());
}

TEST(robust, consensus_runs_repeat_on_any_thread)
{
    // Few hypotheses on noisy data with outliers, so that the result depends
    // on which samples were drawn.
    auto run = [] {
        std::vector<math::vector<2, double>> src, dst;
        for (int i = 0; i < 40; ++i) {
            src.push_back({0.5 + 0.4 * std::sin(i * 1.3), 0.5 + 0.4 * std::cos(i * 0.7)});
            const double jitter = 0.002 * std::sin(i * 7.1);
            dst.push_back({src.back()[0] * 1.1 + jitter + (i % 3 == 0 ? 0.3 : 0.0), src.back()[1] * 0.9 - jitter});
        }
        homography_options o;
        o.robust = true;
        o.max_error = 0.01;
        o.ransac = {4, 8, 6};
        homography_result result;
        homography_estimator(o).estimate({points_of(src), points_of(dst)}, result);
        return std::make_pair(result.H, result.inliers);
    };
    expect_same_on_threads(run);
}

TEST(robust, homography_sign_follows_the_majority)
{
    // H = diag(1, 1, -1) style maps put w < 0 for every point: negated.
    math::matrix<3, 3, double> truth;
    truth(2, 2) = -1.0;
    truth(2, 0) = 0.1;
    std::vector<math::vector<2, double>> src{{0.1, 0.2}, {0.8, 0.1}, {0.3, 0.9}, {0.7, 0.7}, {0.5, 0.4}, {0.2, 0.6}};
    std::vector<math::vector<2, double>> dst;
    for (const auto& p : src)
        dst.push_back(map_point(truth, p));
    homography_result result;
    homography_estimator({}).estimate({points_of(src), points_of(dst)}, result);
    int negative = 0;
    for (const auto& p : src)
        negative += result.H(2, 0) * p[0] + result.H(2, 1) * p[1] + result.H(2, 2) < 0.0;
    EXPECT_LT(negative, 3);
}

TEST(robust, ransac_options_xml)
{
    std::ostringstream os;
    ransac_options::write_xml({6, 7, 100}, os);
    EXPECT_EQ(os.str(), "<ransac_options>\n<min_points>\n6\n</min_points>\n<min_inliers>\n7\n</min_inliers>\n"
                        "<max_iterations>\n100\n</max_iterations>\n</ransac_options>\n");
    std::istringstream is("<ransac_options>\n<max_iterations>\n5\n</max_iterations>\n<min_points>\n3\n</min_points>\n"
                          "</ransac_options>\n");
    ransac_options o{1, 2, 3};
    ASSERT_TRUE(ransac_options::read_xml(o, is));
    EXPECT_EQ(o.min_points, 3u);
    EXPECT_EQ(o.min_inliers, 2u);
    EXPECT_EQ(o.max_iterations, 5u);
    std::istringstream other("<other>\n</other>\n");
    EXPECT_FALSE(ransac_options::read_xml(o, other));
}

} // namespace
} // namespace kesa::calibration
