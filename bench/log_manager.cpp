// Log messages per second handed to the log manager from 1, 4 and 8 threads
// at once, with the writer thread appending them to the log file meanwhile.
#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "kesa/log_stream.h"

static void log_messages(benchmark::State& state)
{
    if (state.thread_index() == 0)
        kesa::bench::use_temp_log_folder();
    int i = 0;
    for (auto _ : state)
        kesa::log_info("bench.log_manager") << "message " << ++i << " from thread " << state.thread_index();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(log_messages)->Iterations(200000)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
