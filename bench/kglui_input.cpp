// The toolkit's input path: pointer events dispatched through 100 panels of
// 100 items each, and item lookups by id on the index path and on the long
// path (an id the index does not hold yet).
#include <benchmark/benchmark.h>

#include <string>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

using namespace kesa::kglui;

namespace {

class button_like : public item {
public:
    button_like(int id) : item("b", id) { set_size(18, 18); }
    int get_type() const override { return 2; }
    bool on_mouse_event(const mouse_event&) override { return true; }
};

// 100 panels of 10 x 10 items of 20 x 20 pixels, side by side on a 2000 x 2000 screen.
void build_ui()
{
    kglui_interface::destroy_instance();
    auto& ui = kglui_interface::instance();
    ui.resize(2000, 2000);
    for (int p = 0; p < 100; ++p) {
        auto* panel = new widget("panel", 1000 * (p + 1), true, false, false, {0, 0});
        panel->set_size(200, 200);
        for (int i = 0; i < 100; ++i) {
            auto* b = new button_like(1000 * (p + 1) + i + 1);
            panel->add_item(b);
            b->set_position((i % 10) * 20, (i / 10) * 20);
        }
        ui.add_widget(panel);
        panel->set_position((p % 10) * 200, (p / 10) * 200);
    }
}

void pointer_events(benchmark::State& state)
{
    build_ui();
    auto& ui = kglui_interface::instance();
    int step = 0;
    for (auto _ : state) {
        const int x = (step * 37) % 2000;
        const int y = (step * 53) % 2000;
        ui.on_mouse_move(x, y);
        ui.on_mouse(x, y, 0, 0);
        ui.on_mouse(x + 3, y + 3, -1, -1);
        ui.on_mouse(x + 3, y + 3, 0, 1);
        ++step;
    }
    state.SetItemsProcessed(state.iterations() * 4);
    kglui_interface::destroy_instance();
}
BENCHMARK(pointer_events);

void lookup_index(benchmark::State& state)
{
    build_ui();
    auto& ui = kglui_interface::instance();
    for (int id = 1001; id <= 100100; id += 1000)
        ui.get_item(id + 50, 0); // fills the index
    int i = 0;
    for (auto _ : state) {
        const int id = 1000 * (i % 100 + 1) + 51;
        benchmark::DoNotOptimize(ui.get_item(id, 0));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    kglui_interface::destroy_instance();
}
BENCHMARK(lookup_index);

void lookup_long_path(benchmark::State& state)
{
    build_ui();
    auto& ui = kglui_interface::instance();
    int i = 0;
    for (auto _ : state) {
        // An id no item has: the whole list is searched every time.
        benchmark::DoNotOptimize(ui.get_item(5 + (i % 7), 0));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
    kglui_interface::destroy_instance();
}
BENCHMARK(lookup_long_path);

} // namespace
