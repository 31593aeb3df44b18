// Frame time of the view update with 1, 2 and 4 output windows of
// 1920 x 1080, drawn on the main thread and on draw threads, each with its
// ratio to a bare clear-and-swap of the same windows.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <chrono>

#include "app/sivrel_controller.h"
#include "app/sivrel_dialog.h"
#include "app/sivrel_model.h"
#include "app/views.h"
#include "bench/bench_support.h"
#include "kesa/gl/gl_context.h"
#include "kesa/win32/display_layout.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct rig {
    kesa::sivrel_model model;
    kesa::sivrel_controller controller;
    std::unique_ptr<kesa::views> views;

    rig(int windows, bool threaded)
    {
        kesa::display_layout::set_display_source([windows] {
            std::vector<kesa::display_mode> modes;
            for (int i = 0; i < windows; ++i)
                modes.push_back({1920, 1080, 1920 * i, 0, 1920 * i, 0, 1920, 1080});
            return modes;
        });
        controller.set_model(&model);
        auto& d = model.get_data();
        d.set_local_sivrel_id("bench");
        auto& local = *d.find_sivrel_data("bench");
        local.auto_window_creation = true;
        for (int i = 1; i < windows; ++i)
            local.add_output();
        d.gl_threaded = threaded;
        d.alt_tab_fix = false;
        model.set_fade_time_ms(0);
        views = std::make_unique<kesa::views>();
        views->set_controller(&controller);
        views->set_model(&model);
        views->create_windows(true);
        views->set_vsync(false);
    }
    ~rig()
    {
        views.reset();
        kesa::display_layout::set_display_source(nullptr);
    }

    void clear_and_swap()
    {
        for (int i = 0; i < views->dialog_count(); ++i) {
            auto& c = views->get_dialog(i)->get_context();
            c.make_current();
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            c.swap_buffers();
        }
        views->get_shared_gl_context()->make_current();
    }
};

void view_update(benchmark::State& state)
{
    kesa::bench::use_temp_log_folder();
    const int windows = static_cast<int>(state.range(0));
    const bool threaded = state.range(1) != 0;
    rig r(windows, threaded);
    constexpr int baseline_frames = 20;
    r.clear_and_swap();
    const auto start = clock_type::now();
    for (int i = 0; i < baseline_frames; ++i)
        r.clear_and_swap();
    const double baseline_ms =
        std::chrono::duration<double, std::milli>(clock_type::now() - start).count() / baseline_frames;
    r.views->update(); // threads started, first frame out of the way
    double total_ms = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto t = clock_type::now();
        r.views->update();
        total_ms += std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
        ++frames;
    }
    r.model.get_data().gl_threaded = false;
    r.views->update();
    state.counters["frame_ms"] = total_ms / static_cast<double>(frames);
    state.counters["clear_swap_ms"] = baseline_ms;
    state.counters["ratio"] = (total_ms / static_cast<double>(frames)) / baseline_ms;
    state.SetItemsProcessed(frames);
}

BENCHMARK(view_update)
    ->ArgsProduct({{1, 2, 4}, {0, 1}})
    ->ArgNames({"windows", "threaded"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

} // namespace
