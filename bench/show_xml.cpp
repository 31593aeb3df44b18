// Show element load and save: 10,000 clips, each with a timed keyframe on
// each of its 30 parameters, written as clip elements and read back, next
// to the plain tag-per-line writer and pull reader on text of the same size
// (number elements). Each benchmark times both sides in the same run and
// reports MB/s of each and their ratio (clip / plain).
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kesa/show/layer_container.h"
#include "kesa/show/show_xml.h"
#include "kesa/xml_utils.h"

namespace {

constexpr int clip_count = 10000;

std::vector<std::unique_ptr<kesa::show::layer_container>> make_clips()
{
    std::vector<std::unique_ptr<kesa::show::layer_container>> clips;
    for (int i = 0; i < clip_count; ++i) {
        auto c = std::make_unique<kesa::show::layer_container>();
        c->id = i;
        c->na = "clip " + std::to_string(i);
        c->du.from_frame(900);
        std::int64_t frame = 10;
        for (auto& [pid, entry] : c->parameters_) {
            entry.default_keyframe.set_value(0.25 + pid * 0.001);
            c->add_keyframe(pid, kesa::timing::time(), 0.5 + pid * 0.01)->time.from_frame(frame++);
        }
        clips.push_back(std::move(c));
    }
    return clips;
}

std::string clip_text(const std::vector<std::unique_ptr<kesa::show::layer_container>>& clips)
{
    std::ostringstream os;
    for (const auto& c : clips)
        os << *c;
    return os.str();
}

/// Number elements until the text is `size` bytes long.
std::string plain_text(std::size_t size)
{
    std::ostringstream os;
    kesa::xml_utils::xml_writer w(os);
    w.begin("r");
    for (int i = 0; static_cast<std::size_t>(os.tellp()) < size; ++i)
        w.write("v", 0.5 + i * 0.001);
    w.end("r");
    return os.str();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State& state, std::size_t clip_bytes, double clip_s, std::size_t plain_bytes, double plain_s)
{
    const double clip_mbps = clip_bytes / clip_s / 1e6;
    const double plain_mbps = plain_bytes / plain_s / 1e6;
    state.counters["clip_MBps"] = clip_mbps;
    state.counters["plain_MBps"] = plain_mbps;
    state.counters["ratio"] = clip_mbps / plain_mbps;
    state.counters["MB"] = clip_bytes / 1e6;
}

void BM_clip_write(benchmark::State& state)
{
    const auto clips = make_clips();
    const std::size_t size = clip_text(clips).size();
    double clip_s = 0;
    double plain_s = 0;
    std::size_t plain_bytes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(clip_text(clips));
        clip_s += seconds_since(start);
        start = std::chrono::steady_clock::now();
        plain_bytes = plain_text(size).size();
        plain_s += seconds_since(start);
    }
    const auto n = static_cast<std::size_t>(state.iterations());
    report(state, size * n, clip_s, plain_bytes * n, plain_s);
}
BENCHMARK(BM_clip_write)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_clip_read(benchmark::State& state)
{
    const std::string text = clip_text(make_clips());
    const std::string plain = plain_text(text.size());
    double clip_s = 0;
    double plain_s = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<kesa::show::layer_container>> clips;
        clips.reserve(clip_count);
        auto start = std::chrono::steady_clock::now();
        std::istringstream is(text);
        for (int i = 0; i < clip_count; ++i) {
            clips.push_back(std::make_unique<kesa::show::layer_container>());
            is >> *clips.back();
        }
        clip_s += seconds_since(start);
        start = std::chrono::steady_clock::now();
        std::istringstream ps(plain);
        kesa::xml_utils::xml_reader r(ps);
        double v = 0;
        r.read_element("r", [&] { r.on("v", v); });
        benchmark::DoNotOptimize(v);
        plain_s += seconds_since(start);
    }
    const auto n = static_cast<std::size_t>(state.iterations());
    report(state, text.size() * n, clip_s, plain.size() * n, plain_s);
}
BENCHMARK(BM_clip_read)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
