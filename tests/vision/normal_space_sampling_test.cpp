#include "kesa/vision/normal_space_sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <set>

#include "kesa/media/uniform_random_integer.h"

namespace {

using kesa::vision::point3;

// Points on the unit sphere with their radial normals.
std::vector<point3> sphere(int count, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g;
    std::vector<point3> out;
    for (int i = 0; i < count; ++i) {
        point3 p{g(rng), g(rng), g(rng)};
        const double l = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        out.push_back(point3{p[0] / l, p[1] / l, p[2] / l});
    }
    return out;
}

// The bin of a unit normal, worked out here on its own.
int bin_of(const point3& n, double b)
{
    const double theta = std::fmod(std::atan2(n[1], n[0]) + 2 * std::numbers::pi, 2 * std::numbers::pi);
    const int azimuths = static_cast<int>(std::ceil(2 * std::numbers::pi / b));
    const int polars = static_cast<int>(std::ceil(std::numbers::pi / b));
    return std::min(azimuths - 1, int(theta / b)) + azimuths * std::min(polars - 1, int(std::acos(n[2]) / b));
}

TEST(normal_space_sampling, counts_and_bucket_coverage)
{
    const auto points = sphere(3000, 2);
    const kesa::vision::normal_space_options options; // 15 degree bins
    std::set<int> bins;
    for (const point3& n : points)
        bins.insert(bin_of(n, options.bin_angle));

    for (std::uint64_t target : {std::uint64_t{1}, std::uint64_t(bins.size()), std::uint64_t{1000}}) {
        std::vector<point3> out, out_normals;
        kesa::vision::normal_space_sampling(options, target, points, points, out, out_normals);
        ASSERT_EQ(out.size(), out_normals.size());
        EXPECT_GE(out.size(), target);
        EXPECT_LE(out.size(), target + bins.size() - 1);
        std::set<point3> distinct(out.begin(), out.end());
        EXPECT_EQ(distinct.size(), out.size()) << "a point picked twice";
        if (target >= bins.size()) {
            // The first pass takes one point from every bin.
            std::set<int> covered;
            for (const point3& n : out_normals)
                covered.insert(bin_of(n, options.bin_angle));
            EXPECT_EQ(covered, bins);
        }
    }

    // A target above the point count returns every point once.
    const auto few = sphere(50, 3);
    std::vector<point3> out, out_normals;
    kesa::vision::normal_space_sampling(options, 80, few, few, out, out_normals);
    EXPECT_EQ(std::set<point3>(out.begin(), out.end()), std::set<point3>(few.begin(), few.end()));
    EXPECT_EQ(out.size(), few.size());
}

TEST(normal_space_sampling, refused_inputs_and_odd_normals)
{
    const auto points = sphere(40, 5);
    std::vector<point3> out{point3{}}, out_normals{point3{}};
    const kesa::vision::normal_space_options options;
    kesa::vision::normal_space_sampling(options, 10, {}, {}, out, out_normals);
    EXPECT_TRUE(out.empty() && out_normals.empty());
    kesa::vision::normal_space_sampling(options, std::uint64_t{1} << 32, points, points, out, out_normals);
    EXPECT_TRUE(out.empty()); // the target's low 32 bits are zero
    kesa::vision::normal_space_sampling(kesa::vision::normal_space_options{0.0}, 10, points, points, out, out_normals);
    EXPECT_TRUE(out.empty());

    // An unnormalised normal still has a bin; one that is not a number is never picked.
    std::vector<point3> normals(points.size(), point3{0, 0, 2});
    normals[7] = point3{std::numeric_limits<double>::quiet_NaN(), 0, 1};
    kesa::vision::normal_space_sampling(options, 100, points, normals, out, out_normals);
    EXPECT_EQ(out.size(), points.size() - 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), points[7]), 0);

    // Missing normals are estimated: a plane gives normals along z.
    std::vector<point3> plane;
    for (int i = 0; i < 100; ++i)
        plane.push_back(point3{double(i % 10), double(i / 10), 0.0});
    kesa::vision::normal_space_sampling(options, 5, plane, {}, out, out_normals);
    ASSERT_FALSE(out_normals.empty());
    for (const point3& n : out_normals)
        EXPECT_NEAR(std::abs(n[2]), 1.0, 1e-9);
}

TEST(uniform_random_integer, stays_in_its_range)
{
    EXPECT_EQ(kesa::media::uniform_random_integer(5, 5), 5u);
    EXPECT_EQ(kesa::media::uniform_random_integer(9, 2), 9u);
    std::map<std::uint64_t, int> seen;
    for (int i = 0; i < 2000; ++i)
        ++seen[kesa::media::uniform_random_integer(3, 7)];
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.begin()->first, 3u);
    EXPECT_EQ(seen.rbegin()->first, 7u);
}

} // namespace

#include "kesa/vision/dual_normal_space_sampler.h"

namespace {

TEST(dual_normal_space_sampler, never_over_the_target_never_twice)
{
    const auto points = sphere(2000, 7);
    kesa::vision::dual_normal_space_sampler sampler{kesa::vision::dual_normal_space_options{}};
    std::vector<point3> out, out_normals;
    for (std::uint64_t target : {1u, 17u, 300u}) {
        sampler.sample(target, points, points, out, out_normals);
        EXPECT_EQ(out.size(), target);
        EXPECT_EQ(std::set<point3>(out.begin(), out.end()).size(), out.size());
    }
    // A target above the point count: every point once, then the buckets run empty.
    const auto few = sphere(60, 8);
    sampler.sample(100, few, few, out, out_normals);
    EXPECT_EQ(std::set<point3>(out.begin(), out.end()), std::set<point3>(few.begin(), few.end()));
    EXPECT_EQ(out.size(), few.size());

    // The sign of a normal does not change the picks, but the output
    // carries the normals as given.
    std::vector<point3> flipped = points;
    for (std::size_t i = 0; i < flipped.size(); i += 3)
        flipped[i] = point3{-flipped[i][0], -flipped[i][1], -flipped[i][2]};
    std::vector<point3> a, an, b, bn;
    sampler.sample(150, points, points, a, an);
    sampler.sample(150, points, flipped, b, bn);
    EXPECT_EQ(a, b);
    for (std::size_t k = 0; k < b.size(); ++k) {
        const auto at = std::find(points.begin(), points.end(), b[k]) - points.begin();
        EXPECT_EQ(bn[k], flipped[static_cast<std::size_t>(at)]);
    }

    // No rotation angle: nothing is picked.
    kesa::vision::dual_normal_space_sampler flat{kesa::vision::dual_normal_space_options{2, 0.0, 0.5}};
    flat.sample(10, points, points, out, out_normals);
    EXPECT_TRUE(out.empty());
}

TEST(dual_normal_space_sampler, a_point_at_the_centroid_weighs_nothing)
{
    std::vector<point3> points{{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    std::vector<point3> normals{{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    kesa::vision::dual_normal_space_sampler sampler{kesa::vision::dual_normal_space_options{}};
    std::vector<point3> out, out_normals;
    sampler.sample(5, points, normals, out, out_normals);
    ASSERT_EQ(sampler.features_.size(), 5u);
    EXPECT_EQ(sampler.features_[0].weight, 0.0);
    EXPECT_GT(sampler.features_[1].weight, 0.0);
    EXPECT_EQ(sampler.normal_grid_.size(), 72u);
    EXPECT_EQ(sampler.rotational_grid_.size(), 36u);
    EXPECT_EQ(out.size(), 5u);
}

} // namespace
