// Scene lookups in a scene of 10,000 primitives (1,250 chains of depth 8
// under the root): a primitive by id with every cache empty and with the
// caches filled by earlier lookups, and the world matrix of a primitive at
// depth 8. Figures are lookups (or matrices) per second.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kesa/sg/null_primitive.h"
#include "kesa/sg/scene_graph.h"

namespace {

using kesa::sg::null_primitive;
using kesa::sg::primitive;
using kesa::sg::scene_graph;
using kesa::sg::vec3;

constexpr int chains = 1250;
constexpr int depth = 8;

struct scene {
    scene_graph sg;
    std::vector<std::int32_t> ids;
    std::vector<primitive*> leaves;

    scene()
    {
        for (int c = 0; c < chains; ++c) {
            primitive* parent = &sg.root();
            for (int d = 0; d < depth; ++d) {
                auto p = std::make_shared<null_primitive>("");
                sg.assign_primitive_id(*p);
                p->set_translation_abs(vec3{0.1 * d, 0.2, -0.3}, false);
                p->set_rotation_abs(vec3{5.0 * d, 10.0, 15.0}, false);
                p->set_scale_abs(vec3{1.01, 0.99, 1.0}, false);
                parent->add_child(p);
                ids.push_back(p->get_id());
                parent = p.get();
            }
            leaves.push_back(parent);
        }
    }

    // Empties every cache of the tree.
    void make_cold()
    {
        for (primitive* leaf : leaves)
            leaf->invalidate_caches();
    }
};

scene& shared_scene()
{
    static scene s;
    return s;
}

void get_primitive_cold(benchmark::State& state)
{
    scene& s = shared_scene();
    std::mt19937 rng(1);
    std::uniform_int_distribution<std::size_t> pick(0, s.ids.size() - 1);
    for (auto _ : state) {
        state.PauseTiming();
        s.make_cold();
        const std::int32_t id = s.ids[pick(rng)];
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.sg.get_primitive(id));
    }
    state.SetItemsProcessed(state.iterations());
}

void get_primitive_cached(benchmark::State& state)
{
    scene& s = shared_scene();
    for (std::int32_t id : s.ids)
        s.sg.get_primitive(id);
    std::mt19937 rng(2);
    std::uniform_int_distribution<std::size_t> pick(0, s.ids.size() - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.sg.get_primitive(s.ids[pick(rng)]));
    state.SetItemsProcessed(state.iterations());
}

void get_world_matrix_depth_8(benchmark::State& state)
{
    scene& s = shared_scene();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.leaves[i]->get_world_matrix(true));
        i = (i + 1) % s.leaves.size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(get_primitive_cold)->Iterations(2000);
BENCHMARK(get_primitive_cached);
BENCHMARK(get_world_matrix_depth_8);

} // namespace
