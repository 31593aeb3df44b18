// Decode time of a 4K picture (3840 x 2160): an RGBA PNG written by our
// writer, and the same picture as a half-float EXR (ZIP compression, made by
// FFmpeg), read with one and with eight decoding threads. The files live in
// $KESA_BENCH_DIR (default: $TMPDIR or /tmp).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "kesa/picture/exr_file.h"
#include "kesa/picture/png_file.h"

namespace {

std::string bench_folder()
{
    for (const char* var : {"KESA_BENCH_DIR", "TMPDIR"})
        if (const char* v = std::getenv(var); v && *v)
            return v;
    return "/tmp";
}

const std::string& png_path()
{
    static const std::string path = [] {
        const std::string p = bench_folder() + "/kesa_bench_4k.png";
        // Smooth gradients with a little noise: compresses like a rendered frame.
        kesa::picture_rgba8 picture(3840, 2160);
        std::mt19937 rng(1);
        for (int y = 0; y < 2160; ++y)
            for (int x = 0; x < 3840; ++x)
                picture.set_pixel(x, y,
                                  {static_cast<std::uint8_t>(x * 255 / 3839), static_cast<std::uint8_t>(y * 255 / 2159),
                                   static_cast<std::uint8_t>((x + y) / 24 + (rng() & 7)), 255});
        if (!kesa::save_png_rgba(p, picture))
            std::abort();
        return p;
    }();
    return path;
}

const std::string& exr_path()
{
    static const std::string path = [] {
        const std::string p = bench_folder() + "/kesa_bench_4k.exr";
        const std::string cmd = "ffmpeg -v error -nostdin -y -i '" + png_path() +
                                "' -pix_fmt gbrapf32le -format half -compression zip16 '" + p + "'";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
        return p;
    }();
    return path;
}

void png_4k_decode(benchmark::State& state)
{
    const std::string& path = png_path();
    kesa::picture_rgba8 picture;
    for (auto _ : state)
        benchmark::DoNotOptimize(kesa::load_png(path, picture, true));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * picture.data_size());
}
BENCHMARK(png_4k_decode)->Unit(benchmark::kMillisecond)->UseRealTime();

void exr_4k_decode(benchmark::State& state)
{
    const std::string& path = exr_path();
    kesa::picture_rgba16f picture;
    kesa::chromaticities chroma;
    for (auto _ : state)
        benchmark::DoNotOptimize(kesa::load_exr(path, picture, chroma, static_cast<std::int32_t>(state.range(0))));
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * picture.data_size() * 2);
}
// The library's thread pool is sized by the first read (8 threads, as the
// image-sequence decoder asks); the argument is the read's own thread count.
BENCHMARK(exr_4k_decode)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
