// Tag-per-line XML load and save: a 50 MB document of nested records (the
// shape of a project file: clips with numbers, flags, texts and keyframe
// lists) written with xml_writer to a file and read back from it with
// xml_reader, plus the node tree on a 5 MB part and on the whole document
// (with the heap the tree holds and the resident memory it adds). Figures
// are bytes per second.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include "kesa/xml_stream.h"
#include "kesa/xml_utils.h"

namespace {

using kesa::xml_utils::xml_reader;
using kesa::xml_utils::xml_writer;

struct keyframe {
    double time = 0;
    double value = 0;
};

struct clip {
    std::int32_t id = 0;
    std::int32_t layer = 0;
    double start = 0;
    double duration = 0;
    bool enabled = false;
    std::string name;
    std::string path;
    kesa::math::vector<3, double> position;
    std::vector<keyframe> keyframes;
};

clip make_clip(int i)
{
    clip c;
    c.id = i;
    c.layer = i % 16;
    c.start = i * 0.04;
    c.duration = 12.5 + (i % 7);
    c.enabled = (i % 3) != 0;
    c.name = "Clip " + std::to_string(i) + (i % 10 == 0 ? " <intro> & \"main\"" : "");
    c.path = "/srv/show/content/media_" + std::to_string(i % 500) + ".vci";
    c.position = kesa::math::vector<3, double>{i * 0.5, -1.25, 3.0};
    for (int k = 0; k < 4; ++k)
        c.keyframes.push_back({k * 0.25, 1.0 / (k + 1)});
    return c;
}

void write_clip(xml_writer w, const clip& c)
{
    w.write("clip", [&c](xml_writer r) {
        r.write("id", c.id).write("layer", c.layer).write("start", c.start).write("duration", c.duration);
        r.write("enabled", c.enabled).write("name", c.name).write("path", c.path).write("position", c.position);
        r.write("keyframes", [&c](xml_writer l) {
            for (const auto& k : c.keyframes)
                l.write("kf", [&k](xml_writer f) { f.write("t", k.time).write("v", k.value); });
        });
    });
}

void write_document(std::ostream& os, const std::vector<clip>& clips)
{
    xml_writer w(os);
    w.write("project", [&clips](xml_writer p) {
        p.write("version", 11);
        for (const auto& c : clips)
            write_clip(p, c);
    });
}

std::size_t read_document(std::istream& is)
{
    std::size_t count = 0;
    xml_reader reader(is);
    reader.on("project", [&] {
        std::int32_t version = 0;
        reader.on("version", version);
        reader.on("clip", [&] {
            auto c = std::make_shared<clip>();
            reader.on("id", c->id).on("layer", c->layer).on("start", c->start).on("duration", c->duration);
            reader.on("enabled", c->enabled).on("name", c->name).on("path", c->path);
            reader.on("position", [&reader, c] {
                for (std::size_t i = 0; i < 3; ++i)
                    kesa::xml_utils::read_number(reader.stream(), c->position[i]);
            });
            reader.on("keyframes", [&reader, c] {
                reader.on("kf", [&reader, c] {
                    auto& k = c->keyframes.emplace_back();
                    reader.on("t", k.time).on("v", k.value);
                });
            });
            ++count;
        });
    });
    reader.parse();
    return count;
}

std::vector<clip> clips_for(std::size_t bytes)
{
    std::ostringstream probe;
    write_clip(xml_writer(probe), make_clip(1234));
    const std::size_t n = bytes / probe.str().size();
    std::vector<clip> clips;
    clips.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        clips.push_back(make_clip(static_cast<int>(i)));
    return clips;
}

std::string temp_file()
{
    return (std::filesystem::temp_directory_path() / ("kesa_bench_xml_" + std::to_string(getpid()) + ".xml"))
        .string();
}

constexpr std::size_t document_bytes = 50u << 20;

void write_50mb(benchmark::State& state)
{
    const auto clips = clips_for(document_bytes);
    const std::string path = temp_file();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ofstream os(path, std::ios::binary | std::ios::trunc);
        write_document(os, clips);
        os.close();
        bytes = std::filesystem::file_size(path);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(write_50mb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void read_50mb(benchmark::State& state)
{
    const auto clips = clips_for(document_bytes);
    const std::string path = temp_file();
    {
        std::ofstream os(path, std::ios::binary | std::ios::trunc);
        write_document(os, clips);
    }
    const auto bytes = std::filesystem::file_size(path);
    for (auto _ : state) {
        std::ifstream is(path, std::ios::binary);
        if (read_document(is) != clips.size())
            state.SkipWithError("records lost");
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes * state.iterations()));
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(read_50mb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void node_tree_5mb(benchmark::State& state)
{
    std::ostringstream os;
    write_document(os, clips_for(5u << 20));
    const std::string text = os.str();
    for (auto _ : state) {
        auto root = kesa::xml_stream::parse_text(text);
        benchmark::DoNotOptimize(root->children().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
}
BENCHMARK(node_tree_5mb)->Unit(benchmark::kMillisecond);

/// Heap bytes in use, the chunks malloc maps on their own included: what a
/// parsed tree holds is the difference around it.
std::size_t heap_in_use()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/// Resident bytes of the process.
std::size_t resident()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t pages = 0;
    statm >> size >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

void node_tree_50mb(benchmark::State& state)
{
    std::ostringstream os;
    write_document(os, clips_for(document_bytes));
    const std::string text = os.str();
    double held = 0;
    double grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const std::size_t heap_before = heap_in_use();
        const std::size_t resident_before = resident();
        state.ResumeTiming();
        auto root = kesa::xml_stream::parse_text(text);
        benchmark::DoNotOptimize(root->children().size());
        state.PauseTiming();
        held = static_cast<double>(heap_in_use() - heap_before);
        grown = static_cast<double>(resident()) - static_cast<double>(resident_before);
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size() * state.iterations()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["tree_MiB"] = held / (1 << 20);
    state.counters["tree_per_byte"] = held / static_cast<double>(text.size());
    // The resident growth while the tree is held, against the document's size.
    state.counters["resident_MiB"] = grown / (1 << 20);
    state.counters["resident_per_byte"] = grown / static_cast<double>(text.size());
}
BENCHMARK(node_tree_50mb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
