// Saving and loading the scene document of 10,000 primitives (objects in
// groups of ten under nulls, with tracked points and a text each), as the
// project file and the editor's undo snapshots do. Figures are bytes per
// second of document text.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"

namespace {

using kesa::sg::null_primitive;
using kesa::sg::object;
using kesa::sg::scene_graph;
using kesa::sg::vec3;

constexpr int primitives = 10000;

void fill(scene_graph& sg)
{
    std::shared_ptr<null_primitive> group;
    for (int i = 0; i < primitives; ++i) {
        if (i % 10 == 0) {
            group = std::make_shared<null_primitive>("Group " + std::to_string(i / 10));
            sg.assign_primitive_id(*group);
            sg.root().add_child(group);
            continue;
        }
        auto o = std::make_shared<object>("Plane");
        sg.assign_primitive_id(*o);
        o->set_translation_abs(vec3{0.1 * i, 0.25, -3.5}, false);
        o->set_rotation_abs(vec3{i % 360, 10.0, 15.5}, false);
        o->ps_items_.emplace_back(i, vec3{0.5, 0.25, 0.125});
        o->smd_ = "screen " + std::to_string(i);
        o->calibration_texture_name_ = "default";
        group->add_child(o);
    }
}

std::string document()
{
    scene_graph sg;
    fill(sg);
    std::ostringstream os;
    sg.save(os);
    return os.str();
}

void scene_save(benchmark::State& state)
{
    scene_graph sg;
    fill(sg);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream os;
        sg.save(os);
        bytes += os.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void scene_load(benchmark::State& state)
{
    const std::string text = document();
    scene_graph sg;
    for (auto _ : state) {
        std::istringstream is(text);
        sg.load(is);
        benchmark::DoNotOptimize(sg.primitive_count());
    }
    state.counters["primitives"] = sg.primitive_count();
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}

BENCHMARK(scene_save)->Unit(benchmark::kMillisecond);
BENCHMARK(scene_load)->Unit(benchmark::kMillisecond);

} // namespace
