// Building, copying and destroying a large show in memory: 99 sequences of
// 20 layers of 50 clips, each clip with keyframes on 30 parameters. Prints
// the time of each step, the copy-to-build ratio and the peak resident size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "kesa/show/show_data.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double peak_rss_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// Fills `data` with `sequences` sequences of `layers` layers of `clips`
/// clips; every clip has two keyframes on each of its 30 parameters.
void build_show(kesa::show::show_data& data, int sequences, int layers, int clips)
{
    using namespace kesa::show;
    sequence_interface& si = data.sequence_interface_;
    while (static_cast<int>(si.sequences_.size()) < sequences)
        si.add_sequence(false);
    for (sequence* s : si.sequences_) {
        sub_sequence& ss = *s->sub_sequences_[0];
        for (int l = 0; l < layers; ++l) {
            layer* target = ss.insert_layer_copy(layer("layer", &data), -1, true, false);
            for (int c = 0; c < clips; ++c) {
                auto clip = ss.add_new_container(target->id, kesa::timing::time(c * 10e6), clip_kind::media);
                for (const auto& [id, entry] : clip->parameters_) {
                    clip->add_keyframe(id, kesa::timing::time(1e6), entry.default_value);
                    clip->add_keyframe(id, kesa::timing::time(5e6), entry.maximum);
                }
            }
        }
    }
}

void show_build_copy_destroy(benchmark::State& state)
{
    using namespace kesa::show;
    const int sequences = static_cast<int>(state.range(0));
    const int layers = static_cast<int>(state.range(1));
    const int clips = static_cast<int>(state.range(2));
    double build_s = 0, copy_s = 0, destroy_s = 0;
    for (auto _ : state) {
        auto start = clock_type::now();
        auto data = std::make_unique<show_data>();
        build_show(*data, sequences, layers, clips);
        build_s = seconds_since(start);

        // The copy goes into a second show (its own sequence list), one
        // sequence copy per source sequence.
        auto copy = std::make_unique<show_data>();
        copy->sequence_interface_.clear_sequences();
        start = clock_type::now();
        for (const sequence* s : data->sequence_interface_.sequences_)
            copy->sequence_interface_.add_sequence_copy(*s, false);
        copy_s = seconds_since(start);

        start = clock_type::now();
        copy.reset();
        data.reset();
        destroy_s = seconds_since(start);
    }
    state.counters["build_s"] = build_s;
    state.counters["copy_s"] = copy_s;
    state.counters["destroy_s"] = destroy_s;
    state.counters["copy_to_build"] = build_s > 0 ? copy_s / build_s : 0;
    state.counters["peak_rss_mb"] = peak_rss_mb();
    state.counters["clips"] = static_cast<double>(sequences) * layers * clips;
}

BENCHMARK(show_build_copy_destroy)->Args({99, 20, 50})->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
