// Point-set registration: a sparse ICP run of each transform family on
// 5000 source and 5000 target points of a wavy surface moved by a small
// motion, TCS coarse registration with 100 trials, and the two normal-space
// samplers thinning 20000 points to 1000.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "../tests/vision/synthetic_surfaces.h"
#include "bench_support.h"
#include "kesa/vision/dual_normal_space_sampler.h"
#include "kesa/vision/normal_space_sampling.h"
#include "kesa/vision/sparse_icp.h"
#include "kesa/vision/tcs_registration.h"

namespace {

using kesa::test::surface;
using kesa::vision::transformation_type;

void BM_sparse_icp(benchmark::State& state)
{
    const auto family = static_cast<transformation_type>(state.range(0));
    kesa::test::cloud target = kesa::test::sample_surface(surface::wavy_plane, 5000, 1);
    kesa::test::spoil(target, 0.003, 0.1, 2);
    const auto motion = kesa::test::rigid_motion(0.3, -0.5, 0.8, 0.08, {0.04, -0.03, 0.05});
    kesa::test::cloud source = kesa::test::moved(kesa::test::sample_surface(surface::wavy_plane, 5000, 3), motion);
    kesa::test::spoil(source, 0.003, 0.1, 4);
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        kesa::vision::sparse_icp::parameters p;
        p.transformation = family;
        p.anisotropy = 0.75;
        kesa::vision::sparse_icp icp(p);
        benchmark::DoNotOptimize(
            icp.register_points(identity, source.points, target.points, source.normals, target.normals, {}));
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_sparse_icp)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_tcs_space(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    const kesa::test::cloud source = kesa::test::sample_surface(surface::box_corner, n, 5);
    kesa::test::cloud target =
        kesa::test::moved(source, kesa::test::rigid_motion(1, 2, 3, 2.0, {0.5, -0.2, 1.0}));
    kesa::test::spoil(target, 0.001, 0.1, 6);
    for (auto _ : state) {
        kesa::vision::tcs_registration tcs({});
        benchmark::DoNotOptimize(tcs.register_points(source.points, target.points));
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_tcs_space)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_normal_space_sampling(benchmark::State& state)
{
    const kesa::test::cloud c = kesa::test::sample_surface(surface::sphere_patch, 20000, 7);
    std::vector<kesa::vision::point3> out, out_normals;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            kesa::vision::normal_space_sampling({}, 1000, c.points, c.normals, out, out_normals);
        } else {
            kesa::vision::dual_normal_space_sampler sampler({});
            sampler.sample(1000, c.points, c.normals, out, out_normals);
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_normal_space_sampling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    kesa::bench::use_temp_log_folder();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
