// A table of 1,000 rows by 100 columns: filling it (cells, texts and the
// first layout) and one frame on llvmpipe while it is scrolled to its middle.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <string>

#include "bench/gl_bench_support.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "kesa/gl/ui/kglui/table.h"

using namespace kesa;
using namespace kesa::kglui;

namespace {

constexpr int rows_wanted = 1000;
constexpr int columns_wanted = 100;
constexpr int screen_w = 1280;
constexpr int screen_h = 720;

gl::gl_window* bench_window()
{
    static gl::gl_window* w = bench::make_headless_window("kglui table", screen_w, screen_h);
    return w;
}

/// A fresh interface with one panel holding a filled, laid-out table.
table* filled_table()
{
    kglui_interface::destroy_instance();
    auto& ui = kglui_interface::instance();
    ui.resize(screen_w, screen_h);
    auto* panel = new widget("panel", 1, true, false, true, {0, 0});
    panel->set_size(screen_w, screen_h);
    ui.add_widget(panel);
    auto* t = new table("grid", 2);
    panel->add_item(t);
    t->set_size(screen_w - 20, screen_h - 20);
    t->hold_updates();
    t->resize(rows_wanted, columns_wanted);
    t->set_row_header_width(40);
    t->set_column_header_height(18);
    t->set_selection_mode(2);
    for (int j = 0; j < columns_wanted; ++j) {
        t->header(j)->set_text("c" + std::to_string(j));
        t->set_column_width(j, 70);
    }
    for (int i = 0; i < rows_wanted; ++i) {
        t->set_row_height(i, 16);
        for (int j = 0; j < columns_wanted; ++j)
            t->cell(i, j)->set_text(std::to_string(i * columns_wanted + j));
    }
    t->release_updates();
    t->update_layout();
    return t;
}

void BM_table_fill_1000x100(benchmark::State& state)
{
    for (auto _ : state) {
        table* t = filled_table();
        benchmark::DoNotOptimize(t->row_count());
    }
    kglui_interface::destroy_instance();
    state.SetItemsProcessed(state.iterations() * rows_wanted * columns_wanted);
}
BENCHMARK(BM_table_fill_1000x100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_table_frame_scrolled_to_middle(benchmark::State& state)
{
    bench_window(); // its context is current on this thread from here on
    static const std::string skin = [] {
        const std::string folder = "/tmp/kesa_bench_kglui_table_skin";
        write_default_skin(folder);
        return folder;
    }();
    table* t = filled_table();
    kglui_interface::instance().load_skin(skin);
    t->body()->set_scroll_value(0.5);
    t->body()->set_horizontal_scroll_value(0.5);
    for (auto _ : state) {
        glViewport(0, 0, screen_w, screen_h);
        glClear(GL_COLOR_BUFFER_BIT);
        kglui_interface::instance().draw();
        glFinish();
    }
    kglui_interface::destroy_instance();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_table_frame_scrolled_to_middle)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
