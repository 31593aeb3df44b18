// A full multi-view calibration run (pairwise initialisation, alignment,
// four adjustment passes with outlier pruning) on a rig the size the
// structured-light engine handles: three projectors and two cameras, 2000
// dots each seen by every view, 0.5 px-class noise, 5 % wrong
// correspondences. Prints the time of each phase for each back end.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "kesa/calibration/multi_view_calibration.h"
#include "tests/calibration/multi_view_rig.h"

namespace {

using kesa::calibration::multi_view_calibration;

void BM_multi_view_run(benchmark::State& state)
{
    const auto rig = kesa::calibration::test::make_rig(static_cast<int>(state.range(1)), 5e-4, 0.05, 11);
    std::map<std::string, double> phase_seconds;
    for (auto _ : state) {
        multi_view_calibration::options o;
        o.robust = true;
        o.refine = true;
        o.inlier_threshold = 0.05;
        o.colocated_views = {{1, 4}};
        o.adjuster = static_cast<std::int32_t>(state.range(0));
        multi_view_calibration* self = nullptr;
        std::string current;
        auto started = std::chrono::steady_clock::now();
        auto close_phase = [&] {
            const auto now = std::chrono::steady_clock::now();
            if (!current.empty())
                phase_seconds[current] += std::chrono::duration<double>(now - started).count();
            started = now;
        };
        o.progress = [&](double) {
            if (self->status() == current)
                return;
            close_phase();
            current = self->status();
        };
        multi_view_calibration d(o);
        self = &d;
        d.run(rig.input, {});
        benchmark::DoNotOptimize(d.models().size());
    }
    const double runs = static_cast<double>(state.iterations());
    std::printf("%s back end, %lld points:", state.range(0) == 0 ? "L-BFGS" : "Ceres",
                static_cast<long long>(state.range(1)));
    for (const auto& [phase, seconds] : phase_seconds)
        std::printf(" %s %.3f s;", phase.c_str(), seconds / runs);
    std::printf("\n");
}
BENCHMARK(BM_multi_view_run)->Args({0, 2000})->Args({1, 2000})->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
