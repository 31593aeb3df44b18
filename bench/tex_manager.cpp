// Allocate/release cycles of GPU storage through the texture manager, with
// its pools on and off: managed textures, render-target framebuffers and
// pixel-buffer sets of the sizes a show plays every frame. Each cycle ends
// with the once-a-frame collection, so the cost of deleting what is not
// pooled is counted. Runs on a headless GL context (EGL surfaceless).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "bench/gl_bench_support.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/pbo_buffers.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/texture.h"

using namespace kesa::gl;
using kesa::config_singleton;

namespace {

struct pool_setting {
    explicit pool_setting(benchmark::State& state)
    {
        kesa::bench::headless_main_window();
        pooled = state.range(0) != 0;
        config_singleton::set_toggle(kesa::menu_cs_tex_cache_recycler, pooled);
        config_singleton::set_toggle(kesa::menu_cs_render_target_recycler, pooled);
        tex_manager::instance().GC();
        tex_manager::instance().GC();
    }
    ~pool_setting()
    {
        config_singleton::set_toggle(kesa::menu_cs_tex_cache_recycler, true);
        tex_manager::instance().GC();
        tex_manager::instance().clear_pools();
        tex_manager::instance().GC();
        }
    bool pooled;
};

void texture_cycle(benchmark::State& state)
{
    pool_setting setting(state);
    const auto width = static_cast<std::int32_t>(state.range(1));
    const auto height = width * 9 / 16;
    auto& manager = tex_manager::instance();
    for (auto _ : state) {
        {
            texture_rectangle t(true);
            t.put_data(width, height, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
            benchmark::DoNotOptimize(t.gl_id());
        }
        manager.GC();
    }
    state.SetItemsProcessed(state.iterations());
}

void framebuffer_cycle(benchmark::State& state)
{
    pool_setting setting(state);
    const auto width = static_cast<std::int32_t>(state.range(1));
    const auto height = width * 9 / 16;
    auto& manager = tex_manager::instance();
    for (auto _ : state) {
        auto fb = manager.allocate_FB(width, height, GL_RGBA8);
        benchmark::DoNotOptimize(fb.get());
        if (setting.pooled)
            manager.release_FB(fb);
        fb.reset();
        manager.GC();
    }
    state.SetItemsProcessed(state.iterations());
}

void pbo_cycle(benchmark::State& state)
{
    pool_setting setting(state);
    const auto width = static_cast<std::int32_t>(state.range(1));
    const auto bytes = width * (width * 9 / 16) * 4;
    auto& manager = tex_manager::instance();
    // Each new set prints its creation time; keep the report readable.
    std::ostringstream sink;
    auto* saved = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        auto set = manager.allocate_pbo(bytes, 3);
        benchmark::DoNotOptimize(set.get());
        if (setting.pooled)
            manager.release_pbo(std::move(set));
        set.reset();
        manager.GC();
        sink.str({});
    }
    std::cout.rdbuf(saved);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(texture_cycle)->ArgNames({"pool", "width"})->ArgsProduct({{0, 1}, {256, 1920, 3840}})->UseRealTime();
BENCHMARK(framebuffer_cycle)->ArgNames({"pool", "width"})->ArgsProduct({{0, 1}, {256, 1920}})->UseRealTime();
BENCHMARK(pbo_cycle)->ArgNames({"pool", "width"})->ArgsProduct({{0, 1}, {1920, 3840}})->UseRealTime();
