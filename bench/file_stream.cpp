// Sequential streaming of a 2 GiB media file through the file streams:
// unbuffered writes, unbuffered reads (plain and split across reader
// threads), and the same read by `dd iflag=direct` in the same run, with the
// ratio. The file lives in $KESA_BENCH_DIR (default: $TMPDIR or /tmp) and is
// kept between runs; use a folder on the disk you want to measure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "kesa/system/file_stream.h"

using namespace kesa::system;

namespace {

constexpr std::uint64_t file_size = 2ull << 30;
constexpr std::uint64_t chunk = 64ull << 20;

std::string bench_folder()
{
    for (const char* var : {"KESA_BENCH_DIR", "TMPDIR"})
        if (const char* v = std::getenv(var); v && *v)
            return v;
    return "/tmp";
}

std::string bench_file()
{
    return bench_folder() + "/kesa_bench_stream_2g.bin";
}

struct aligned_chunk {
    aligned_chunk()
    {
        void* p = nullptr;
        if (posix_memalign(&p, CLUSTER_SIZE, chunk) != 0)
            std::abort();
        data.reset(static_cast<std::uint8_t*>(p));
        for (std::uint64_t i = 0; i < chunk; ++i)
            data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
    }
    struct deleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t[], deleter> data;
};

aligned_chunk& buffer()
{
    static aligned_chunk b;
    return b;
}

void write_file(const std::string& path)
{
    ofile_stream out;
    out.open(path, 0, file_flag_no_buffering);
    out.set_file_size(file_size);
    for (std::uint64_t at = 0; at < file_size; at += chunk)
        out.write(buffer().data.get(), chunk);
    out.close();
}

void ensure_file()
{
    std::error_code ec;
    if (std::filesystem::file_size(bench_file(), ec) != file_size)
        write_file(bench_file());
}

/// Reads the whole file; returns the bytes read.
std::uint64_t read_file_once(std::int32_t mode, std::uint32_t flags)
{
    ifile_stream in;
    in.open(bench_file(), mode, flags);
    std::uint64_t total = 0;
    while (!in.eof() && in.is_open()) {
        in.read_file(buffer().data.get(), chunk);
        if (in.gcount() == 0)
            break;
        total += in.gcount();
    }
    return total;
}

double dd_seconds()
{
    const std::string cmd = "dd if='" + bench_file() + "' of=/dev/null bs=64M iflag=direct status=none";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        return 0.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void unbuffered_write_2g(benchmark::State& state)
{
    const std::string path = bench_folder() + "/kesa_bench_stream_write.bin";
    for (auto _ : state)
        write_file(path);
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(unbuffered_write_2g)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Our unbuffered read (argument 0: plain, 1: split across reader threads)
/// against dd on the same file, in one run.
void unbuffered_read_2g_vs_dd(benchmark::State& state)
{
    ensure_file();
    const bool threaded = state.range(0) != 0;
    const std::int32_t mode = threaded ? open_mode_binary : 0;
    const std::uint32_t flags = file_flag_no_buffering | (threaded ? file_flag_overlapped : 0);
    double ours = 0;
    double dd = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read_file_once(mode, flags));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        ours += seconds;
        dd += dd_seconds();
    }
    const double n = static_cast<double>(state.iterations());
    const double mb = static_cast<double>(file_size) / 1e6;
    state.counters["ours_MBps"] = mb * n / ours;
    state.counters["dd_MBps"] = dd > 0 ? mb * n / dd : 0;
    state.counters["ours_over_dd"] = dd > 0 ? dd / ours : 0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_size));
}
BENCHMARK(unbuffered_read_2g_vs_dd)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
