// One analysis step of the light analyser against its 10 ms budget: 200
// tracked blobs (with full histories) and a frame of 512 spots, 200 of them
// continuing the blobs. Each iteration queues the frame and waits for the
// analyser thread to finish the step, so the thread's wake-up is included.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "kesa/vision/light_analyzer.h"

using kesa::vision::light_analyzer;

namespace {

void wait_step(const light_analyzer& a, std::uint64_t before)
{
    while (a.completed_steps() == before)
        std::this_thread::yield();
}

void analysis_step_512_spots_200_blobs(benchmark::State& state)
{
    std::vector<light_analyzer::point> blobs, spots;
    for (int i = 0; i < 512; ++i) {
        // A 32 x 16 grid keeps every spot farther than the matching radius from the others.
        const light_analyzer::point p{(i % 32 + 0.5) / 32.0, (i / 32 + 0.5) / 16.0, 0.0};
        spots.push_back(p);
        if (i % 5 < 2 && blobs.size() < 200)
            blobs.push_back(p);
    }
    light_analyzer::settings settings;
    std::int64_t key = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto analyzer = std::make_unique<light_analyzer>();
        for (int f = 0; f < 40; ++f) {
            const std::uint64_t before = analyzer->completed_steps();
            analyzer->process_frame(settings, blobs, ++key);
            wait_step(*analyzer, before);
        }
        const std::uint64_t before = analyzer->completed_steps();
        state.ResumeTiming();
        analyzer->process_frame(settings, spots, ++key);
        wait_step(*analyzer, before);
        state.PauseTiming();
        analyzer.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(analysis_step_512_spots_200_blobs)->Unit(benchmark::kMicrosecond)->UseRealTime();
