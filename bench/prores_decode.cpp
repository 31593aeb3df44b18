// Our ProRes decoder next to FFmpeg's on the same frames from memory, with
// the same thread count (1, and every core; FFmpeg with slice threads).
// Frames are made by FFmpeg's prores_ks encoder when the program starts.
// After the runs, one line per case gives our time over FFmpeg's. On a busy
// machine, run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true: the ratios then use medians.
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
    prores_oracle::fixture_params params;
};

const bench_frame frames[] = {
    {"422hq_1080p", {1920, 1080, 3, 0, false}},
    {"422hq_4k", {3840, 2160, 3, 0, false}},
    {"4444_1080p", {1920, 1080, 4, 0, false}},
    {"4444a16_1080p", {1920, 1080, 4, 0, true}},
    {"4444a16_4k", {3840, 2160, 4, 0, true}},
};

struct bench_format {
    const char* name;
    std::uint32_t fourcc;
};

const bench_format formats[] = {
    {"2vuy", prores_format_2vuy}, {"v216", prores_format_v216}, {"b64a", prores_format_b64a},
    {"y416", prores_format_y416}, {"r408", prores_format_r408}, {"y408", prores_format_y408},
    {"v408", prores_format_v408}, {"ARGB", prores_format_argb32}, {"BGRA", prores_format_bgra},
};

// (frame, format) pairs measured; FFmpeg decodes each frame once per thread
// count. v216 from 4:2:2 HQ and y416 from 4444 with 16-bit alpha at 1080p
// and 4K are the cases held to FFmpeg's time; the rest are figures.
const int cases_of[][2] = {
    {0, 1}, {1, 1}, {3, 3}, {4, 3},                 // held to FFmpeg's time
    {0, 0}, {1, 0}, {2, 0}, {0, 2}, {3, 2}, {4, 2}, // 2vuy, b64a
    {0, 4}, {3, 4}, {0, 5}, {3, 5}, {0, 6}, {3, 6}, {3, 7}, {3, 8},
};

const std::vector<std::uint8_t>& frame_bytes(int index)
{
    static std::map<int, std::vector<std::uint8_t>> cache;
    auto it = cache.find(index);
    if (it == cache.end())
        it = cache.emplace(index, prores_oracle::encode_frame(frames[index].params, 7)).first;
    return it->second;
}

int all_cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }
int threads_of(const benchmark::State& state) { return state.range(1) ? all_cores() : 1; }

void ours(benchmark::State& state)
{
    const auto& frame = frame_bytes(int(state.range(0)));
    const auto& params = frames[state.range(0)].params;
    const std::uint32_t fourcc = formats[state.range(2)].fourcc;
    const std::int32_t row_bytes = prores_min_row_bytes(params.width, fourcc, 0);
    std::vector<std::uint8_t> pixels(std::size_t(row_bytes) * params.height);
    prores_pixel_buffer dst{pixels.data(), row_bytes, fourcc, params.width, params.height};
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

void our_cases(benchmark::internal::Benchmark* b)
{
    for (const auto& c : cases_of)
        for (int all : {0, 1})
            b->Args({c[0], all, c[1]});
    b->ArgNames({"frame", "all_cores", "format"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void ffmpeg_cases(benchmark::internal::Benchmark* b)
{
    for (int f = 0; f < int(std::size(frames)); ++f)
        for (int all : {0, 1})
            b->Args({f, all});
    b->ArgNames({"frame", "all_cores"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(ours)->Apply(our_cases);
BENCHMARK(ffmpeg)->Apply(ffmpeg_cases);

// Keeps the real time of every run so that the ratios can be printed.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions (best interleaved, as the machine's load changes
        // during a run) the median stands for the case.
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                times_[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios()
    {
        for (const auto& [name, time] : medians_)
            times_[name] = time;
        for (const auto& c : cases_of)
            for (int all : {0, 1}) {
                const std::string args = "/frame:" + std::to_string(c[0]) + "/all_cores:" + std::to_string(all);
                const auto ours = times_.find("ours" + args + "/format:" + std::to_string(c[1]) + "/real_time");
                const auto theirs = times_.find("ffmpeg" + args + "/real_time");
                if (ours == times_.end() || theirs == times_.end())
                    continue;
                std::printf("%-14s threads %2d: ours into '%s' / FFmpeg = %.2f\n", frames[c[0]].name,
                            all ? all_cores() : 1, formats[c[1]].name, ours->second / theirs->second);
            }
    }

private:
    std::map<std::string, double> times_, medians_;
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
