// EPnP solves and homography fits per second, each next to OpenCV's solver
// on the same seeded data (normalised image units, an identity camera).
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/calib3d.hpp>

#include "bench_support.h"
#include "kesa/calibration/homography.h"
#include "kesa/vision/epnp_solver.h"

namespace {

using kesa::vision::point_bearing;
using v3 = kesa::math::vector<3, double>;

struct pnp_data {
    std::vector<point_bearing> pairs;
    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
};

pnp_data make_pnp(int n)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.001);
    pnp_data d;
    for (int i = 0; i < n; ++i) {
        const v3 x{unit(rng), unit(rng), unit(rng)};
        const double z = x[2] + 5.0;
        const double u = (x[0] + 0.1) / z + noise(rng), v = (x[1] - 0.2) / z + noise(rng);
        d.pairs.push_back({x, v3{u, v, 1.0}});
        d.object.emplace_back(x[0], x[1], x[2]);
        d.image.emplace_back(u, v);
    }
    return d;
}

void BM_epnp_ours(benchmark::State& state)
{
    const pnp_data d = make_pnp(static_cast<int>(state.range(0)));
    kesa::math::matrix<3, 4, double> pose;
    double error = 0.0;
    for (auto _ : state) {
        kesa::vision::epnp_solver().solve(d.pairs, pose, error);
        benchmark::DoNotOptimize(pose);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_epnp_ours)->Arg(6)->Arg(50);

void BM_epnp_opencv(benchmark::State& state)
{
    const pnp_data d = make_pnp(static_cast<int>(state.range(0)));
    const cv::Mat k = cv::Mat::eye(3, 3, CV_64F);
    cv::Mat rvec, tvec;
    for (auto _ : state) {
        cv::solvePnP(d.object, d.image, k, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_EPNP);
        benchmark::DoNotOptimize(tvec);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_epnp_opencv)->Arg(6)->Arg(50);

struct homography_data {
    kesa::calibration::point_observations src, dst;
    std::vector<cv::Point2d> cs, cd;
};

homography_data make_homography(int n)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.001);
    homography_data d;
    for (int i = 0; i < n; ++i) {
        const double x = unit(rng), y = unit(rng), w = 0.1 * x + 0.05 * y + 1.0;
        const double u = (0.9 * x + 0.1 * y + 0.05) / w + noise(rng), v = (-0.1 * x + 1.1 * y) / w + noise(rng);
        d.src[i] = kesa::calibration::pixel_prior(kesa::math::vector<2, double>{x, y});
        d.dst[i] = kesa::calibration::pixel_prior(kesa::math::vector<2, double>{u, v});
        d.cs.emplace_back(x, y);
        d.cd.emplace_back(u, v);
    }
    return d;
}

void BM_homography_ours(benchmark::State& state)
{
    const homography_data d = make_homography(static_cast<int>(state.range(0)));
    kesa::calibration::homography_estimator estimator({});
    kesa::calibration::homography_result result;
    const auto maps = std::make_pair(d.src, d.dst);
    for (auto _ : state) {
        estimator.estimate(maps, result);
        benchmark::DoNotOptimize(result.H);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_homography_ours)->Arg(20)->Arg(200);

void BM_homography_opencv(benchmark::State& state)
{
    const homography_data d = make_homography(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cv::Mat h = cv::findHomography(d.cs, d.cd, 0);
        benchmark::DoNotOptimize(h);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_homography_opencv)->Arg(20)->Arg(200);

} // namespace

int main(int argc, char** argv)
{
    kesa::bench::use_temp_log_folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
