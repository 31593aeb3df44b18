// The project document's save and load on a generated 100 MB project (a show
// of records carried in sections of subsystems without readers), plain and
// compressed, each beside the plain tag-per-line writer and pull reader on
// the same records and bytes; figures are bytes per second and the ratios
// to those baselines.
#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "app/data.h"
#include "app/project_file.h"
#include "app/sivrel_model.h"
#include "kesa/system/compression.h"
#include "kesa/xml_utils.h"

namespace {

using kesa::xml_utils::xml_reader;
using kesa::xml_utils::xml_writer;

constexpr std::size_t target_bytes = 100u << 20;
constexpr int records = 700000;

// The records as the plain writer writes them.
void write_records(std::ostream& os)
{
    xml_writer w(os);
    w.begin("records");
    for (int i = 0; i < records; ++i) {
        w.begin("clip");
        w.write("id", i);
        w.write("start", i * 0.04);
        w.write("duration", 12.5);
        w.write("enabled", (i & 1) != 0);
        w.write("name", "Clip number with a name");
        w.end("clip");
    }
    w.end("records");
}

const std::string& record_text()
{
    static const std::string text = [] {
        std::ostringstream os;
        write_records(os);
        std::string t = os.str();
        while (t.size() < target_bytes)
            t += t.substr(0, std::min(t.size(), target_bytes - t.size()));
        return t;
    }();
    return text;
}

struct project {
    kesa::data d;
    std::string document;
    std::string packed;
    project()
    {
        d.set_local_sivrel_id("bench");
        d.carried_sections["slac_v2"] = "\n" + record_text() + "\n";
        std::ostringstream os;
        kesa::Sivrel::save(d, os);
        document = os.str();
        std::istringstream in(document);
        kesa::system::compress_stream(in, packed, 1);
    }
};

project& the_project()
{
    static project p;
    return p;
}

double seconds_of(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double baseline_write()
{
    return seconds_of([] {
        std::ostringstream os;
        write_records(os);
        benchmark::DoNotOptimize(os.str().size());
    });
}

double baseline_read()
{
    return seconds_of([] {
        std::istringstream in(record_text());
        xml_reader r(in);
        r.read_element("records", [&] {
            r.on("clip", [&] {
                static std::int32_t id;
                static double v;
                static bool b;
                static std::string s;
                r.on("id", id).on("start", v).on("duration", v).on("enabled", b).on("name", s);
            });
        });
    });
}

void BM_project_save(benchmark::State& state)
{
    project& p = the_project();
    double ours = 0;
    for (auto _ : state)
        ours += seconds_of([&] {
            std::ostringstream os;
            kesa::Sivrel::save(p.d, os);
            benchmark::DoNotOptimize(os.str().size());
        });
    ours /= static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.document.size()));
    state.counters["ratio_to_plain_writer"] = ours / baseline_write();
}

void BM_project_load(benchmark::State& state)
{
    project& p = the_project();
    const bool compressed = state.range(0) != 0;
    double ours = 0;
    for (auto _ : state)
        ours += seconds_of([&] {
            std::string text;
            if (compressed)
                kesa::system::zlib_inflate(p.packed, text);
            std::istringstream in(compressed ? text : p.document);
            kesa::data d;
            benchmark::DoNotOptimize(kesa::Sivrel::load(d, in));
        });
    ours /= static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.document.size()));
    state.counters["ratio_to_plain_reader"] = ours / baseline_read();
}

BENCHMARK(BM_project_save)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_project_load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
