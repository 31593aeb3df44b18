// Writing and parsing the profiler's frame-data message for 300 sections:
// once a second every sharing host writes one and every listening host
// parses one per sender, on the network manager's threads.
#include <random>
#include <sstream>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "kesa/monitoring/profiler_repository_v2.h"
#include "kesa/monitoring/profiler_tree.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/thread_usage.h"
#include "kesa/socket/mesh_network.h"

namespace mon = kesa::monitoring;

namespace {

/// A store whose 300 sections (30 groups of one section and nine children)
/// hold measured statistics, as after a busy second.
class busy_store : public mon::profiler_repository_v2 {
public:
    busy_store()
    {
        set_mesh_servers("render-node-01", {{"render-node-01", "127.0.0.1", false}});
        enabled_.store(true);
        std::mt19937 random(12);
        std::uniform_real_distribution<double> ms(0.001, 4.0);
        for (int group = 0; group < 30; ++group) {
            const std::string outer = "application - update group " + std::to_string(group);
            begin_section(outer, false);
            for (int child = 0; child < 9; ++child) {
                const std::string inner = "GFX::draw_vertex_array " + std::to_string(child);
                begin_section(inner, false);
                end_section(inner);
            }
            end_section(outer);
        }
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        for (auto& [id, node] : get_trees()->trees.at(mon::current_thread_id())->nodes) {
            const double last = ms(random);
            node->get_profiler().set_statistics({60, last, last * 0.5, last * 3.0, last * 60.0, last * 6.0},
                                                {60, last * 0.7, last * 0.2, last * 2.0, last * 42.0, 33.3});
        }
    }
    std::string frame_text()
    {
        std::ostringstream os;
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        mon::write_frame_json(*get_trees(), "render-node-01", os);
        return os.str();
    }
};

busy_store& store()
{
    kesa::bench::use_temp_log_folder();
    static busy_store instance;
    return instance;
}

void write_frame_message(benchmark::State& state)
{
    busy_store& s = store();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream os;
        std::lock_guard<std::recursive_mutex> lock(s.get_mutex());
        mon::write_frame_json(*s.get_trees(), "render-node-01", os);
        bytes += os.str().size();
        benchmark::DoNotOptimize(os);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["message_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void parse_frame_message(benchmark::State& state)
{
    const std::string text = store().frame_text();
    std::size_t sections = 0;
    for (auto _ : state) {
        mon::server_message message;
        mon::parse_server_message(text, message);
        sections = message.frame_profilers.size();
        benchmark::DoNotOptimize(message);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
    state.counters["sections"] = static_cast<double>(sections);
}

} // namespace

BENCHMARK(write_frame_message)->Unit(benchmark::kMicrosecond);
BENCHMARK(parse_frame_message)->Unit(benchmark::kMicrosecond);
