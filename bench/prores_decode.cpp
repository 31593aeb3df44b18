// Our ProRes decoder next to FFmpeg's on the same frames from memory, with
// the same thread count (1, and every core; FFmpeg with slice threads).
// Frames are made by FFmpeg's prores_ks encoder when the program starts.
// After the runs, one line per case gives our time over FFmpeg's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kesa/prores/prores_decoder.h"
#include "prores_oracle.h"

namespace {

using namespace kesa::prores;

struct bench_frame {
    const char* name;
    prores_oracle::fixture_spec spec;
};

const bench_frame frames[] = {
    {"422hq_1080p", {1920, 1080, 3, 0, false}},
    {"422hq_4k", {3840, 2160, 3, 0, false}},
    {"4444_1080p", {1920, 1080, 4, 0, false}},
};

const std::vector<std::uint8_t>& frame_bytes(int index)
{
    static std::map<int, std::vector<std::uint8_t>> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.emplace(index, prores_oracle::encode_frame(frames[index].spec, 7)).first;
    return it->second;
}

int all_cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }
int threads_of(const benchmark::State& state) { return state.range(1) ? all_cores() : 1; }

void ours_2vuy(benchmark::State& state)
{
    const auto& frame = frame_bytes(int(state.range(0)));
    const auto& spec = frames[state.range(0)].spec;
    const std::int32_t row_bytes = prores_min_row_bytes(spec.width, prores_format_2vuy, 0);
    std::vector<std::uint8_t> pixels(std::size_t(row_bytes) * spec.height);
    prores_pixel_buffer dst{pixels.data(), row_bytes, prores_format_2vuy, spec.width, spec.height};
    prores_decoder_handle* handle = prores_decoder_create(threads_of(state), nullptr);
    for (auto _ : state) {
        const auto result = prores_decoder_decode_frame(handle, frame.data(), std::int32_t(frame.size()), &dst, 0, false);
        if (result <= 0)
            state.SkipWithError("decode failed");
    }
    prores_decoder_destroy(handle);
    state.SetItemsProcessed(state.iterations());
}

void ffmpeg(benchmark::State& state)
{
    const auto& frame = frame_bytes(int(state.range(0)));
    prores_oracle::decoder decoder(threads_of(state));
    for (auto _ : state)
        if (!decoder.decode(frame))
            state.SkipWithError("decode failed");
    state.SetItemsProcessed(state.iterations());
}

void cases(benchmark::internal::Benchmark* b)
{
    for (int f = 0; f < int(std::size(frames)); ++f)
        for (int all : {0, 1})
            b->Args({f, all});
    b->ArgNames({"frame", "all_cores"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(ours_2vuy)->Apply(cases);
BENCHMARK(ffmpeg)->Apply(cases);

// Keeps the real time of every run so that the ratios can be printed.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (!run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        for (int f = 0; f < int(std::size(frames)); ++f)
            for (int all : {0, 1}) {
                const std::string args = "/frame:" + std::to_string(f) + "/all_cores:" + std::to_string(all) + "/real_time";
                const auto ours = times_.find("ours_2vuy" + args);
                const auto theirs = times_.find("ffmpeg" + args);
                if (ours == times_.end() || theirs == times_.end())
                    continue;
                std::printf("%-12s threads %2d: ours into '2vuy' / FFmpeg = %.2f\n", frames[f].name,
                            all ? all_cores() : 1, ours->second / theirs->second);
            }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    return 0;
}
