// Shared by the benchmarks that run the ffmpeg program beside our code in
// the same run: its reported real time as a benchmark case, and a console
// reporter that keeps every case's rate for the ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"

namespace kesa::bench {

/// One iteration per run of `command` (an `ffmpeg -benchmark` line), timed
/// by the real time ffmpeg reports; `items` per iteration.
inline void run_ffmpeg_case(benchmark::State& state, const std::string& command, std::int64_t items)
{
    for (auto _ : state) {
        const double rtime = ffmpeg_benchmark_rtime(command);
        if (rtime < 0) {
            state.SkipWithError("no rtime from ffmpeg -benchmark");
            break;
        }
        state.SetIterationTime(rtime);
    }
    state.SetItemsProcessed(state.iterations() * items);
}

/// The console report, keeping each case's items per second; with
/// repetitions (advisable on a busy machine) the median stands for the case.
class rate_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.error_occurred || !run.counters.count("items_per_second"))
                continue;
            const double rate = run.counters.at("items_per_second");
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[run.run_name.str()] = rate;
            else if (run.run_type == Run::RT_Iteration)
                rates_[run.run_name.str()] = rate;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    /// Items per second of a case; -1 when it did not run.
    double rate(const std::string& name) const
    {
        for (const auto* table : {&medians_, &rates_})
            if (const auto it = table->find(name); it != table->end())
                return it->second;
        return -1.0;
    }
    /// Time per item of case `a` over that of case `b`; -1 when either is missing.
    double time_ratio(const std::string& a, const std::string& b) const
    {
        const double x = rate(a), y = rate(b);
        return x <= 0 || y <= 0 ? -1.0 : y / x;
    }

private:
    std::map<std::string, double> rates_, medians_;
};

/// The whole program: logs in a temporary folder, the cases, `print` with the
/// rates, then `scratch` (the cases' own "/tmp/kesa_..." folder) removed; a
/// fallback folder that is not one of ours is left alone.
inline int run_with_rates(int argc, char** argv, const std::function<void(const rate_reporter&)>& print,
                          const std::string& scratch)
{
    use_temp_log_folder();
    benchmark::Initialize(&argc, argv);
    rate_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print(reporter);
    benchmark::Shutdown();
    if (scratch.rfind("/tmp/kesa_", 0) == 0) {
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    return 0;
}

} // namespace kesa::bench
