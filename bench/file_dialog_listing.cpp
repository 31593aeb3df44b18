// A folder of 10,000 files listed into the file browser: the navigation
// that lists and rebuilds its view, the same navigation when nothing
// changed (listed, not rebuilt), and the system listing alone for scale.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/system/file_structure.h"

using namespace kesa;
using namespace kesa::kglui;

namespace {

constexpr int files_wanted = 10000;

const std::string& big_folder()
{
    // Kept for the whole run: the clean-up at exit still reads it.
    static const std::string& path = *new std::string([] {
        bench::use_temp_log_folder();
        std::string templ = "/tmp/kesa_fd_bench_XXXXXX";
        const char* made = mkdtemp(templ.data());
        std::string folder = made ? made : "/tmp";
        for (int i = 0; i < files_wanted; ++i)
            std::ofstream(folder + "/file" + std::to_string(i) + ".txt") << i;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(big_folder(), ec);
        });
        return folder;
    }());
    return path;
}

file_dialog* fresh_dialog(const std::string& start)
{
    kglui_interface::destroy_instance();
    kglui_interface::instance().resize(1280, 800);
    auto* d = new file_dialog("Files", invalid_id, true, {"Open", 1, event(), 13}, {"Cancel", 0, event(), 27}, {},
                              {}, file_dialog::open_files, start);
    kglui_interface::instance().show_message_box(d);
    return d;
}

void list_into_dialog(benchmark::State& state)
{
    const std::string& folder = big_folder();
    file_dialog* d = fresh_dialog("/tmp");
    for (auto _ : state) {
        d->navigate_to("Computer", false);
        d->navigate_to(folder, false); // a different listing: rebuilt
        benchmark::DoNotOptimize(d->row_count());
    }
    state.counters["rows"] = d->row_count();
    state.SetItemsProcessed(state.iterations() * files_wanted);
}
BENCHMARK(list_into_dialog)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void relist_unchanged(benchmark::State& state)
{
    file_dialog* d = fresh_dialog(big_folder());
    for (auto _ : state)
        d->navigate_to(big_folder(), false);
    state.counters["rebuilds"] = d->table_rebuilds();
    state.SetItemsProcessed(state.iterations() * files_wanted);
}
BENCHMARK(relist_unchanged)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void system_listing_alone(benchmark::State& state)
{
    for (auto _ : state) {
        auto node = std::make_shared<system::file_structure>();
        system::list_folder(node, big_folder(), 1, system::list_files_and_folders, false);
        benchmark::DoNotOptimize(node->child_count());
    }
    state.SetItemsProcessed(state.iterations() * files_wanted);
}
BENCHMARK(system_listing_alone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
