// Cost of log calls that are discarded: a DEBUG message, a VERBOSE message
// while the verbose filter is off, and a throttled call site whose period has
// not elapsed. These stand on hot paths (every frame, every packet).
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"

static void disabled_debug_call(benchmark::State& state)
{
    kesa::bench::use_temp_log_folder();
    int i = 0;
    for (auto _ : state) {
        kesa::log_debug("bench.channel") << "value " << ++i << " of " << 3.5;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(disabled_debug_call);

static void disabled_verbose_call(benchmark::State& state)
{
    kesa::log_manager::instance().set_level_filter(31);
    int i = 0;
    for (auto _ : state) {
        kesa::log_verbose("bench.channel") << "value " << ++i << " of " << 3.5;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(disabled_verbose_call);

static void throttled_call_site(benchmark::State& state)
{
    int i = 0;
    for (auto _ : state) {
        // Only the first pass reports; the rest cost a clock read.
        KESA_LOG_THROTTLED(60000, kesa::log_level_warning, "bench.throttle", "value " << ++i);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(throttled_call_site);
