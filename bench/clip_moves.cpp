// Moving 100 selected clips to the next row with their sources adjusted in a
// sequence of 5,000 clips: each moved clip's dependents are looked for among
// all clips, so the move is quadratic in the worst case. Reported as a share
// of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include "kesa/show/clip_edits.h"
#include "kesa/show/show_data.h"

namespace {

void move_100_of_5000_clips(benchmark::State& state)
{
    using namespace kesa::show;
    show_data data;
    sequence& seq = *data.sequence_interface_.sequences_[0];
    sub_sequence& root = *seq.sub_sequences_[0];
    std::vector<std::int32_t> rows;
    for (int l = 0; l < 50; ++l)
        rows.push_back(root.add_layer(-1, false)->id);
    for (std::int32_t id : rows)
        for (int c = 0; c < 100; ++c) {
            auto clip = root.add_new_container(id, kesa::timing::time(c * 2e6), clip_kind::proxy);
            // Every clip reads the row above it, so each one is checked as a dependent.
            clip->state_.fx_src_1 = id - 1;
        }
    for (auto& clip : root.layers_[1]->containers_)
        clip->selected_ = true;

    std::size_t moved = 0;
    bool down = true;
    for (auto _ : state) {
        const std::int32_t from = down ? rows[0] : rows[1];
        const std::int32_t to = down ? rows[1] : rows[0];
        moved = move_containers(seq, 0, from, to, false, true, {}, false).size();
        down = !down;
    }
    // Seconds per move over a 60 Hz frame's 1/60 s: 1 = the whole frame.
    const double frame_s = 1.0 / 60.0;
    state.counters["clips_moved"] = static_cast<double>(moved);
    state.counters["frames_of_60hz"] =
        benchmark::Counter(frame_s, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(move_100_of_5000_clips)->Unit(benchmark::kMillisecond);

} // namespace
