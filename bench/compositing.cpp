// Fill rate of layer compositing at 1080p, per blend function: one layer
// drawn over a full-HD render target through the program the layer code
// selects (straight below 10, the mode's transform program from 10 on, with
// the backdrop copied into a texture first, as the compositor does) and the
// mode's fixed-function blend state. Pixels per second; each iteration ends
// with glFinish so the renderer's work is counted. Headless GL context.
// Besides wall time, each case reports the CPU time of the whole process per
// layer (llvmpipe's own threads included): on a shared machine that figure
// moves far less with the load than the wall time does. The paired cases
// draw each custom function and the plain mix in turn and report the ratio
// of their times, the figure to compare on a machine that is not quiet.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "kesa/gl/blend_func.h"
#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/compositing_shaders.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/texture.h"

using namespace kesa::gl;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

struct scene {
    scene()
    {
        kesa::bench::use_temp_log_folder();
        platform::gl_platform::select(platform::gl_platform::kind::headless);
        window = std::make_unique<gl_window>("dummy", 0, 0, 64, 64, ws_popup, false);
        window->init_gl(false, rgba8, true);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
        layer.put_data(width, height, pixels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        target.allocate(width, height, GL_RGBA8);
        backdrop.allocate(width, height, GL_RGBA8);
    }

    std::unique_ptr<gl_window> window;
    texture_rectangle layer{false};
    texture_rectangle target{false};
    texture_rectangle backdrop{false};
    framebuffer fb{0, false};
};

scene& the_scene()
{
    static scene* s = new scene();
    return *s;
}

/// A layer program with its parameters set by name for a plain full-frame draw.
struct layer_program {
    layer_program(const std::string& source, const char* entry) : translation(find_cg_translation(source, entry))
    {
        program.load_program(source, entry);
    }
    int id(const char* name) const
    {
        int i = 0;
        for (const auto& p : translation->parameters) {
            if (p.type == cg::type_struct)
                continue;
            if (p.name == name)
                return i;
            ++i;
        }
        return -1;
    }
    void set_neutral(unsigned layer, unsigned back, bool custom)
    {
        program.set_texture(id("texture"), layer);
        program.set_parameter4(id("texture_size"), width, height, 1, 1);
        program.set_parameter4(id("crop_params"), 0, 1, 1, 0);
        program.set_parameter4(id("crop_params_2"), 0, 0, 0, 0);
        program.set_texture(id("texture_back"), back);
        program.set_parameter3(id("texture_back_params"), custom ? 1.0f : 0.0f, 0, 0);
        program.set_parameter4(id("alpha_bcg_params"), 0, 1, 1, 0);
        program.set_parameter4(id("alpha_options"), 1, 0, 0, 0);
        program.set_parameter2(id("bc"), 0, 0);
        program.set_parameter3(id("hsl"), 0, 1, 0);
        program.set_parameter3(id("gamma"), 1, 1, 1);
        program.set_parameter3(id("gain"), 1, 1, 1);
        program.set_parameter3(id("invert"), 0, 0, 0);
        program.set_parameter2(id("input_levels"), 0, 1);
        program.set_parameter2(id("output_levels"), 0, 1);
        program.set_parameter2(id("shadows"), 0, 0);
        program.set_parameter2(id("midtones"), 0, 0);
        program.set_parameter2(id("highlights"), 0, 0);
        program.set_parameter3(id("curves_color_map_options"), 0, 0, 1);
    }
    const cg_translation* translation;
    fragment_program program;
};

double process_cpu_ms()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void draw_full_frame()
{
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(width, 0);
    glVertex2f(1, -1);
    glTexCoord2f(width, height);
    glVertex2f(1, 1);
    glTexCoord2f(0, height);
    glVertex2f(-1, 1);
    glEnd();
}

/// A layer of one blend function drawn over the whole target as the
/// compositor draws it: the backdrop copied first for a custom function.
struct layer_pass {
    layer_pass(scene& s, std::int32_t value)
        : s(s), value(value), custom(is_custom_blend_func(value)),
          program(custom ? transform_program_source(value) : straight_program_source(),
                  custom ? "transform_fp" : "straight_fp")
    {
        program.set_neutral(s.layer.gl_id(), s.backdrop.gl_id(), custom);
    }
    void draw()
    {
        if (custom) {
            glBindTexture(GL_TEXTURE_RECTANGLE, s.backdrop.gl_id());
            glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, width, height);
            glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        }
        glEnable(GL_BLEND);
        apply_blend_func(value, 0.8f);
        program.program.enable();
        draw_full_frame();
        program.program.disable();
        apply_blend_func(1, 1.0f);
        glDisable(GL_BLEND);
        glFinish();
    }
    scene& s;
    std::int32_t value;
    bool custom;
    layer_program program;
};

void bind_target(scene& s)
{
    s.fb.bind();
    s.fb.attach(s.target);
    s.fb.push_viewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.3f, 0.5f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void unbind_target(scene& s)
{
    s.fb.pop_viewport();
    s.fb.unbind();
}

double wall_ms()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

void bm_blend_fill_rate(benchmark::State& state)
{
    scene& s = the_scene();
    const auto value = static_cast<std::int32_t>(state.range(0));
    layer_pass pass(s, value);
    if (!pass.program.program.is_valid()) {
        state.SkipWithError("program did not load");
        return;
    }
    bind_target(s);
    // The driver compiles its code for a program and state at the first draw
    // (tens of milliseconds for a transform program); a compositor pays that
    // once, not per frame, so it stays out of the figures.
    pass.draw();
    const double cpu_start = process_cpu_ms();
    for (auto _ : state)
        pass.draw();
    const double cpu_ms = process_cpu_ms() - cpu_start;
    unbind_target(s);
    state.counters["process_cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * width * height);
    state.SetLabel(blend_func_name(value)[0] ? blend_func_name(value) : "(none)");
}

// A custom blend function against the plain mix, drawn in turn in one run:
// on a shared machine the other processes slow both alike, where separate
// runs of the two can differ by half (a busy sibling hyperthread is enough).
// ratio = custom layer time / plain layer time, wall clock.
void bm_custom_against_plain(benchmark::State& state)
{
    scene& s = the_scene();
    const auto value = static_cast<std::int32_t>(state.range(0));
    layer_pass plain(s, static_cast<std::int32_t>(blend_func::mix));
    layer_pass custom(s, value);
    if (!plain.program.program.is_valid() || !custom.program.program.is_valid()) {
        state.SkipWithError("program did not load");
        return;
    }
    bind_target(s);
    plain.draw();
    custom.draw();
    double plain_total = 0.0;
    double custom_total = 0.0;
    for (auto _ : state) {
        const double t0 = wall_ms();
        plain.draw();
        const double t1 = wall_ms();
        custom.draw();
        custom_total += wall_ms() - t1;
        plain_total += t1 - t0;
    }
    unbind_target(s);
    const auto n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain_total / n;
    state.counters["custom_ms"] = custom_total / n;
    state.counters["ratio"] = custom_total / plain_total;
    state.SetLabel(blend_func_name(value));
}

// The backdrop copy alone, part of every custom mode's figure above.
void bm_backdrop_copy(benchmark::State& state)
{
    scene& s = the_scene();
    s.fb.bind();
    s.fb.attach(s.target);
    for (auto _ : state) {
        glBindTexture(GL_TEXTURE_RECTANGLE, s.backdrop.gl_id());
        glCopyTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, 0, width, height);
        glBindTexture(GL_TEXTURE_RECTANGLE, 0);
        glFinish();
    }
    s.fb.unbind();
    state.SetItemsProcessed(state.iterations() * width * height);
}

// llvmpipe renders on threads of its own: the rate is over wall-clock time.
BENCHMARK(bm_blend_fill_rate)->DenseRange(0, blend_func_count - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bm_custom_against_plain)
    ->DenseRange(first_custom_blend_func, blend_func_count - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
BENCHMARK(bm_backdrop_copy)->Unit(benchmark::kMillisecond)->UseRealTime();
