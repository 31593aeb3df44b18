// The show frame render at 1080p on the GL driver: one screen of 1920 x 1080
// whose sub-sequence holds 1, 2, 4 or 8 full-screen layers, each showing a
// 1920 x 1080 texture through a straight (Mix) or a custom (Difference)
// blend mode. Each iteration is one `sequence_interface::render` ended with
// glFinish, so the renderer's work is counted. Compare with the bare
// compositing draw of bench/compositing.cpp (one layer per iteration).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <memory>
#include <vector>

#include "bench/gl_bench_support.h"
#include "kesa/gl/texture.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/id_counter.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"

using namespace kesa;

namespace {

constexpr int width = 1920;
constexpr int height = 1080;

struct fixture {
    explicit fixture(int layers, int blend_mode)
    {
        shows.set_scene_graph(&scene);
        s = shows.add_sequence(true);
        auto p = sg::scene_graph::create_primitive(sg::object_type, "m");
        scene.assign_primitive_id(*p);
        p->set_pixel_width(width);
        p->set_pixel_height(height);
        scene.root().add_child(p);
        s->update_data();
        sub = s->find_sub_sequence(p->get_id());
        for (int i = 0; i < layers; ++i) {
            show::layer* l = sub->add_layer(sub->layers_.back()->id, false);
            auto c = std::make_shared<show::layer_container>();
            c->id = show::next_generate_container_id().take();
            c->set_media_mode(2);
            c->ti = timing::time(0.0);
            c->du = timing::time(3600e6);
            c->add_default_keyframe(4);
            c->find_parameter_entry(4)->default_keyframe.set_value(blend_mode);
            c->add_default_keyframe(5);
            c->find_parameter_entry(5)->default_keyframe.set_value(0.8);
            l->add_container(c);
            added.push_back(l);
        }
        frame(); // the clips become current, which releases the layer textures
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
        for (show::layer* l : added)
            l->textures_[0]->put_data(width, height, pixels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    }
    void frame()
    {
        shows.render(timing::time(1e6), false, false);
        glFinish();
    }

    sg::scene_graph scene;
    show::show_data data;
    show::sequence_interface shows{&data, nullptr};
    show::sequence* s = nullptr;
    show::sub_sequence* sub = nullptr;
    std::vector<show::layer*> added;
};

void bm_show_frame(benchmark::State& state)
{
    bench::headless_main_window();
    const auto layers = static_cast<int>(state.range(0));
    const auto mode = static_cast<int>(state.range(1));
    fixture sh(layers, mode);
    sh.frame();
    for (auto _ : state)
        sh.frame();
    state.counters["layers"] = layers;
    state.SetLabel(mode == 1 ? "Mix" : "Difference");
}

} // namespace

BENCHMARK(bm_show_frame)
    ->ArgsProduct({{1, 2, 4, 8}, {1, 20}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
