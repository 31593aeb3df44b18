// Cost of one section bracket (begin and end) through the profiler manager,
// with profiling off and on, from 1, 4 and 8 threads at once, and in the
// version 2 store. The render and update loops open hundreds of sections
// per frame, mostly while profiling is off.
#include <benchmark/benchmark.h>

#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/profiler_repository_v2.h"

using kesa::monitoring::profile_scope;
using kesa::monitoring::profiler_manager;

namespace {

// A typical section name: longer than a short-string buffer.
const char* const section_name = "application - timer update win32";

void set_profiling(benchmark::State& state)
{
    if (state.thread_index() == 0)
        profiler_manager::instance().set_enabled(state.range(0) != 0);
}

void begin_end_pair(benchmark::State& state)
{
    set_profiling(state);
    auto& manager = profiler_manager::instance();
    for (auto _ : state) {
        manager.begin(section_name);
        manager.end(section_name);
    }
    state.SetItemsProcessed(state.iterations());
}

void scope_pair(benchmark::State& state)
{
    set_profiling(state);
    for (auto _ : state) {
        profile_scope scope(section_name);
    }
    state.SetItemsProcessed(state.iterations());
}

// A short name fits the string buffer, so a measured pair allocates nothing.
void begin_end_pair_short_name(benchmark::State& state)
{
    set_profiling(state);
    auto& manager = profiler_manager::instance();
    for (auto _ : state) {
        manager.begin("sg_update");
        manager.end("sg_update");
    }
    state.SetItemsProcessed(state.iterations());
}

/// A version 2 store measuring without its network manager: no timers or
/// mesh run, so only the brackets are timed (its statistics are never
/// reset, which changes nothing in their cost).
class measuring_store_v2 : public kesa::monitoring::profiler_repository_v2 {
public:
    measuring_store_v2() { enabled_.store(true); }
};

void begin_end_pair_v2(benchmark::State& state)
{
    // Lives until the process ends: no thread of a run outlives it.
    static measuring_store_v2* const store = new measuring_store_v2;
    const std::string name = section_name;
    for (auto _ : state) {
        store->begin_section(name, false);
        store->end_section(name);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(begin_end_pair)->ArgName("profiling")->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(scope_pair)->ArgName("profiling")->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(begin_end_pair_short_name)->ArgName("profiling")->Arg(1)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(begin_end_pair_v2)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
