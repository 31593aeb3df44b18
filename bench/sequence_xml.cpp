// The show XML of a full sequence list: 99 sequences x 20 layers x 50 clips
// written and read back through "<sequence_interface>", each timed next to a
// plain whitespace-token scan of the same text in the same run. Reports
// MB/s of both sides and their ratio (scan time / element time: 1 means the
// element goes as fast as tokenising its text).
#include <chrono>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"

namespace {

constexpr int sequence_count = 99;
constexpr int layer_count = 20;
constexpr int clip_count = 50;

void fill(kesa::show::show_data& show)
{
    using namespace kesa::show;
    sequence_interface& si = show.sequence_interface_;
    while (si.sequences_.size() < sequence_count)
        si.add_sequence(false);
    for (sequence* s : si.sequences_) {
        sub_sequence& root = *s->sub_sequences_[0];
        while (root.layers_.size() < layer_count) {
            auto* l = new layer("layer " + std::to_string(root.layers_.size()), &show);
            l->id = next_generate_layer_id().take();
            root.layers_.push_back(l);
        }
        for (std::size_t k = 1; k < root.layers_.size(); ++k) {
            layer& l = *root.layers_[k];
            for (int c = 0; c < clip_count; ++c) {
                auto clip = std::make_shared<layer_container>();
                clip->set_media_mode(clip_kind::media);
                clip->reset_parameters_for_kind();
                clip->id = next_generate_container_id().take();
                clip->ti.from_frame(100 * c);
                clip->du.from_frame(90);
                clip->state_.media_name = "media/clip " + std::to_string(c) + ".mov";
                l.containers_.push_back(clip);
            }
        }
    }
}

std::string text_of(const kesa::show::sequence_interface& si)
{
    std::ostringstream os;
    os << si;
    return os.str();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The plain scan: every whitespace-separated token of the text, once.
std::size_t token_scan(const std::string& text)
{
    std::istringstream is(text);
    std::string token;
    std::size_t n = 0;
    while (is >> token)
        ++n;
    return n;
}

void report(benchmark::State& state, std::size_t bytes, double element_s, double scan_s)
{
    const auto n = static_cast<double>(state.iterations());
    state.counters["element_MBps"] = bytes * n / element_s / 1e6;
    state.counters["scan_MBps"] = bytes * n / scan_s / 1e6;
    state.counters["ratio"] = scan_s / element_s;
    state.counters["MB"] = bytes / 1e6;
}

void BM_sequence_list_write(benchmark::State& state)
{
    kesa::show::show_data show;
    fill(show);
    std::size_t bytes = 0;
    double element_s = 0;
    double scan_s = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const std::string text = text_of(show.sequence_interface_);
        element_s += seconds_since(start);
        bytes = text.size();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(token_scan(text));
        scan_s += seconds_since(start);
    }
    report(state, bytes, element_s, scan_s);
}
BENCHMARK(BM_sequence_list_write)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_sequence_list_read(benchmark::State& state)
{
    std::string text;
    {
        kesa::show::show_data show;
        fill(show);
        text = text_of(show.sequence_interface_);
    }
    double element_s = 0;
    double scan_s = 0;
    for (auto _ : state) {
        kesa::show::show_data fresh;
        auto start = std::chrono::steady_clock::now();
        std::istringstream is(text);
        is >> fresh.sequence_interface_;
        element_s += seconds_since(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(token_scan(text));
        scan_s += seconds_since(start);
    }
    report(state, text.size(), element_s, scan_s);
}
BENCHMARK(BM_sequence_list_read)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
