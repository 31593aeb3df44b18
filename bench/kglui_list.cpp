// A list of 10,000 rows: filling it, selecting every row with Ctrl+A, and a
// frame on llvmpipe while it is scrolled to its middle.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <string>
#include <vector>

#include "bench/gl_bench_support.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/system/desktop.h"

using namespace kesa;
using namespace kesa::kglui;

namespace {

constexpr int rows_wanted = 10000;
constexpr int screen_w = 800;
constexpr int screen_h = 600;

gl::gl_window* bench_window()
{
    static gl::gl_window* w = bench::make_headless_window("kglui list", screen_w, screen_h);
    return w;
}

/// A panel holding an empty list with fixed row size and a vertical bar.
list* fresh_list()
{
    kglui_interface::destroy_instance();
    auto& ui = kglui_interface::instance();
    ui.resize(screen_w, screen_h);
    auto* panel = new widget("panel", 1, true, false, true, {0, 0});
    panel->set_size(400, 500);
    panel->set_auto_size(false);
    panel->set_scroll_modes(1, 0);
    ui.add_widget(panel);
    auto* l = new list("rows", 2);
    l->set_row_size(300, 16);
    panel->add_item(l);
    return l;
}

std::vector<list_item*> make_rows()
{
    std::vector<list_item*> rows;
    rows.reserve(rows_wanted);
    for (int i = 0; i < rows_wanted; ++i)
        rows.push_back(new list_item("row " + std::to_string(i), i));
    return rows;
}

void BM_list_fill_10000(benchmark::State& state)
{
    for (auto _ : state) {
        list* l = fresh_list();
        l->append_list_items(make_rows());
        benchmark::DoNotOptimize(l->row_count());
    }
    kglui_interface::destroy_instance();
    state.SetItemsProcessed(state.iterations() * rows_wanted);
}
BENCHMARK(BM_list_fill_10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_list_select_all_10000(benchmark::State& state)
{
    list* l = fresh_list();
    l->append_list_items(make_rows());
    l->set_selection_mode(2);
    for (auto _ : state) {
        l->clear_selection();
        system::set_modifier_keys(true, false, false);
        l->on_key(65, 1);
        system::set_modifier_keys(false, false, false);
        kglui_interface::instance().execute_queued_events();
    }
    benchmark::DoNotOptimize(l->get_selected_indices().size());
    kglui_interface::destroy_instance();
    state.SetItemsProcessed(state.iterations() * rows_wanted);
}
BENCHMARK(BM_list_select_all_10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_list_frame_scrolled_to_middle(benchmark::State& state)
{
    bench_window(); // its context is current on this thread from here on
    static const std::string skin = [] {
        const std::string folder = "/tmp/kesa_bench_kglui_list_skin";
        write_default_skin(folder);
        return folder;
    }();
    list* l = fresh_list();
    kglui_interface::instance().load_skin(skin);
    l->append_list_items(make_rows());
    if (container* scroller = l->find_scroll_container())
        scroller->set_scroll_value(0.5);
    for (auto _ : state) {
        glViewport(0, 0, screen_w, screen_h);
        glClear(GL_COLOR_BUFFER_BIT);
        kglui_interface::instance().draw();
        glFinish();
    }
    kglui_interface::destroy_instance();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_list_frame_scrolled_to_middle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
