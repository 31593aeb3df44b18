// The per-frame layer work of a show: 20 layers of 500 clips, keys on every
// built-in parameter of every clip; each frame every layer takes the show
// time (`layer::set_time`) and updates its current clip
// (`layer::update_current_container`, which evaluates every parameter).
// Prints the time of one frame and its share of a 60 Hz frame, whose length
// is measured in the same run with a 60 Hz sleep loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "kesa/show/show_data.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int layer_count = 20;
constexpr int clip_count = 500;
constexpr double clip_seconds = 2.0;

/// The layers of one sub-sequence, each with its clips and keys.
std::vector<kesa::show::layer*> build_layers(kesa::show::show_data& data)
{
    using namespace kesa::show;
    sub_sequence& ss = *data.sequence_interface_.sequences_[0]->sub_sequences_[0];
    std::vector<layer*> layers;
    for (int l = 0; l < layer_count; ++l) {
        layer* target = ss.add_layer(-1, false);
        for (int c = 0; c < clip_count; ++c) {
            auto clip = ss.add_new_container(target->id, kesa::timing::time(c * clip_seconds * 1e6), clip_kind::empty);
            clip->du = kesa::timing::time(clip_seconds * 1e6);
            for (const auto& row : keyframe_parameters()) {
                clip->add_default_keyframe(row.id);
                clip->add_keyframe(row.id, kesa::timing::time(0.5e6), row.minimum);
                clip->add_keyframe(row.id, kesa::timing::time(1.5e6), row.maximum);
            }
            clip->set_keyframes_enabled(no_parameter, true);
        }
        layers.push_back(target);
    }
    return layers;
}

/// The length of one frame of a 60 Hz loop on this machine now.
double measured_60hz_frame_ms()
{
    const auto period = std::chrono::microseconds(16667);
    const auto start = clock_type::now();
    auto next = start;
    constexpr int frames = 30;
    for (int i = 0; i < frames; ++i) {
        next += period;
        std::this_thread::sleep_until(next);
    }
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count() / frames;
}

void layer_frame_work(benchmark::State& state)
{
    kesa::bench::use_temp_log_folder();
    kesa::show::show_data data;
    const auto layers = build_layers(data);
    double t = 0.0;
    const double frame_us = 1e6 / 60.0;
    const auto start = clock_type::now();
    for (auto _ : state) {
        const kesa::timing::time now(t);
        for (kesa::show::layer* l : layers) {
            l->set_time(now, true);
            l->update_current_container();
        }
        t += frame_us;
        if (t > clip_count * clip_seconds * 1e6)
            t = 0.0;
    }
    const double total_ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    const double frame_ms = state.iterations() > 0 ? total_ms / static_cast<double>(state.iterations()) : 0.0;
    const double budget_ms = measured_60hz_frame_ms();
    state.counters["frame_ms"] = frame_ms;
    state.counters["frame_60hz_ms"] = budget_ms;
    state.counters["share_of_60hz_frame"] = budget_ms > 0.0 ? frame_ms / budget_ms : 0.0;
    state.counters["layers"] = layer_count;
    state.counters["clips_per_layer"] = clip_count;
}

BENCHMARK(layer_frame_work)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace
