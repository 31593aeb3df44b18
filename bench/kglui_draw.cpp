// The toolkit's frame on llvmpipe: 20 panels of 50 child panels each (titles,
// backgrounds, frames) drawn by kglui_interface::draw, against the same quads
// and texts drawn straight through GFX, vertex arrays and the font manager;
// and a frame whose titles all changed (every text rendered again).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <string>
#include <vector>

#include "bench/gl_bench_support.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/skin_generator.h"
#include "kesa/gl/ui/kglui/widgets.h"

using namespace kesa;
using namespace kesa::kglui;

namespace {

constexpr int screen_w = 1500;
constexpr int screen_h = 1000;
constexpr int panel_w = 300;
constexpr int panel_h = 250;
constexpr int child_w = 56;
constexpr int child_h = 40;

struct box {
    int x, y, w, h;
    std::string title;
};

/// Every rectangle the scene draws, panels first, each followed by its children.
std::vector<box> scene_boxes()
{
    std::vector<box> out;
    for (int p = 0; p < 20; ++p) {
        const int px = (p % 5) * panel_w;
        const int py = (p / 5) * panel_h;
        out.push_back({px, py, panel_w, panel_h, "Panel " + std::to_string(p)});
        for (int c = 0; c < 50; ++c)
            out.push_back({px + 4 + (c % 5) * (child_w + 2), py + 20 + (c / 5) * 22, child_w, 20,
                           "c" + std::to_string(c)});
    }
    return out;
}

gl::gl_window* bench_window()
{
    static gl::gl_window* w = bench::make_headless_window("kglui draw", screen_w, screen_h);
    return w;
}

void build_toolkit_scene()
{
    kglui_interface::destroy_instance();
    auto& ui = kglui_interface::instance();
    static const std::string skin = [] {
        const std::string folder = "/tmp/kesa_bench_kglui_skin";
        write_default_skin(folder);
        return folder;
    }();
    ui.resize(screen_w, screen_h);
    ui.load_skin(skin);
    int id = 1;
    widget* panel = nullptr;
    for (const box& b : scene_boxes()) {
        auto* w = new widget(b.title, id++, true, true, true, {0, 0});
        w->set_min_size(0, 0);
        w->set_size(b.w, b.h);
        w->set_border_color({0.6, 0.6, 0.6, 1});
        if (b.w == panel_w) {
            w->set_scroll_modes(1, 1); // bars never
            ui.add_widget(w);
            w->set_position(b.x, b.y);
            panel = w;
        } else {
            panel->add_item(w);
            const point at = panel->get_position();
            w->set_position(b.x - at.x, b.y - at.y);
        }
    }
}

void frame()
{
    glViewport(0, 0, screen_w, screen_h);
    glClear(GL_COLOR_BUFFER_BIT);
    kglui_interface::instance().draw();
    glFinish();
}

// Steady frames, or frames in which every child panel's title changed.
void run_toolkit(benchmark::State& state, bool change_titles)
{
    bench_window(); // its context is current on this thread from here on
    build_toolkit_scene();
    frame();
    int n = 0;
    for (auto _ : state) {
        if (change_titles) {
            ++n;
            for (container* c : kglui_interface::instance().widgets())
                for (item* child : c->get_children())
                    child->set_text("c" + std::to_string(n % 1000));
        }
        frame();
    }
    state.SetItemsProcessed(state.iterations());
    kglui_interface::destroy_instance();
}

void BM_kglui_draw_unchanged(benchmark::State& state) { run_toolkit(state, false); }
BENCHMARK(BM_kglui_draw_unchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_kglui_draw_titles_changed(benchmark::State& state) { run_toolkit(state, true); }
BENCHMARK(BM_kglui_draw_titles_changed)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same rectangles, frames and texts without the toolkit: one vertex
// array for all backgrounds, GFX rectangles for frames and title bands, and
// text meshes made once.
void BM_direct_draw(benchmark::State& state)
{
    bench_window(); // its context is current on this thread from here on
    const std::vector<box> boxes = scene_boxes();
    auto& fonts = font_manager::instance();
    font_desc font;
    font.name = fonts.get_default_font_name();
    font.size = fonts.get_default_font_size();
    std::vector<text_mesh> meshes;
    if (fonts.get_font(font))
        for (const box& b : boxes)
            meshes.push_back(fonts.get_font(font)->make_text_mesh(b.title));
    gl::gl_vertex_array<gl::gl_vertex_c4f_v2f> backgrounds(true);
    std::vector<gl::gl_vertex_c4f_v2f> v;
    for (const box& b : boxes) {
        const float x0 = float(b.x), y0 = float(b.y + 8), x1 = float(b.x + b.w), y1 = float(b.y + b.h);
        for (auto [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
            v.push_back({{0.1f, 0.1f, 0.1f, 1.0f}, {x, y}});
    }
    backgrounds.update(v, GL_STATIC_DRAW);
    auto& gfx = gl::GFX::instance();
    for (auto _ : state) {
        glViewport(0, 0, screen_w, screen_h);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gfx.push_ortho(0, screen_w, screen_h, 0, -1, 1);
        backgrounds.draw(GL_TRIANGLES);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const box& b = boxes[i];
            gfx.set_color(0.4f, 0.4f, 0.5f, 1.0f);
            gfx.fill_rect(float(b.x), float(b.y), float(b.w), 16);
            gfx.set_color(0.6f, 0.6f, 0.6f, 1.0f);
            gfx.fill_rect(float(b.x), float(b.y), 1, float(b.h));
            gfx.fill_rect(float(b.x + b.w - 1), float(b.y), 1, float(b.h));
            gfx.fill_rect(float(b.x + 1), float(b.y), float(b.w - 2), 1);
            gfx.fill_rect(float(b.x + 1), float(b.y + b.h - 1), float(b.w - 2), 1);
            if (i < meshes.size()) {
                gfx.set_color(1, 1, 1, 1);
                fonts.draw_text_mesh(meshes[i], float(b.x + 5), float(b.y + 12));
            }
        }
        gl::pop_matrices();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_direct_draw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
