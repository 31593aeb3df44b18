// The YUV converter from main memory at 1080p and 4K: BGRA (uploaded
// straight into the target), UYVY, YV12 and V210 (uploaded in their packing
// and expanded by one pass). Each layout runs beside a bare pixel-buffer
// ring upload of the same bytes into an RGBA8 texture, and reports its
// frames per second as a ratio to that upload ("ratio_to_ring"). Each frame
// ends with one texel read back, so that every upload and pass is done.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "bench/gl_bench_support.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/media/video_format.h"
#include "kesa/video/yuv_hw_converter.h"

namespace {

/// Bytes of one frame, and the width passed to the converter (V210 counts words).
struct layout {
    std::int64_t bytes;
    std::int32_t width;
};

layout frame_layout(std::int32_t format, std::int32_t w, std::int32_t h)
{
    switch (format) {
    case kesa::media::pixel_format_BGRA: return {4LL * w * h, w};
    case kesa::media::pixel_format_UYVY: return {2LL * w * h, w};
    case kesa::media::pixel_format_YV12: return {3LL * w * h / 2, w};
    default: {
        const std::int64_t row = (w + 47) / 48 * 128; // V210 rows are 128-byte aligned
        return {row * h, static_cast<std::int32_t>(row / 4)};
    }
    }
}

/// Frames per second of the bare ring upload, by frame bytes.
std::map<std::int64_t, double>& ring_rates()
{
    static std::map<std::int64_t, double> rates;
    return rates;
}

void finish(kesa::gl::texture& t)
{
    std::uint8_t texel[4];
    glGetTextureSubImage(t.gl_id(), 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof texel, texel);
    benchmark::DoNotOptimize(texel);
}

struct quiet {
    quiet() : saved(std::cout.rdbuf(sink.rdbuf())) {}
    ~quiet() { std::cout.rdbuf(saved); }
    std::ostringstream sink;
    std::streambuf* saved;
};

void ring_upload(benchmark::State& state)
{
    kesa::bench::headless_main_window();
    quiet q;
    const auto w = static_cast<std::int32_t>(state.range(0));
    const std::int32_t h = w * 9 / 16;
    const layout l = frame_layout(static_cast<std::int32_t>(state.range(1)), w, h);
    const auto tw = static_cast<std::int32_t>(l.bytes / 4 / h);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(l.bytes), 77);
    kesa::config_singleton::instance().set_gpu_pbo_num_buffers(3);
    {
        kesa::gl::pbo ring;
        ring.init(tw, h, static_cast<std::int32_t>(l.bytes), GL_RGBA8);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            void* p = ring.get_write_buffer();
            std::memcpy(p, frame.data(), frame.size());
            ring.release_write_buffer();
            ring.put_data(tw, h, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
            ring.fence();
            finish(*ring.get_texture());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ring_rates()[l.bytes] = static_cast<double>(state.iterations()) / seconds;
        ring.destroy();
    }
    kesa::gl::tex_manager::instance().GC();
    state.SetBytesProcessed(state.iterations() * l.bytes);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void converter(benchmark::State& state)
{
    kesa::bench::headless_main_window();
    quiet q;
    const auto w = static_cast<std::int32_t>(state.range(0));
    const std::int32_t h = w * 9 / 16;
    const auto format = static_cast<std::int32_t>(state.range(1));
    const layout l = frame_layout(format, w, h);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(l.bytes));
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 13);
    {
        kesa::video::yuv_hw_converter c;
        kesa::gl::texture_rectangle target(true);
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            c.upload_convert(target, frame.data(), l.width, h, format, 0, 0, false);
            finish(target);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double fps = static_cast<double>(state.iterations()) / seconds;
        const auto ring = ring_rates().find(l.bytes);
        if (ring != ring_rates().end() && ring->second > 0.0)
            state.counters["ratio_to_ring"] = fps / ring->second;
        target.reset();
    }
    kesa::gl::tex_manager::instance().GC();
    state.SetBytesProcessed(state.iterations() * l.bytes);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void layouts(benchmark::internal::Benchmark* b)
{
    for (std::int64_t w : {1920, 3840})
        for (std::int64_t f : {kesa::media::pixel_format_BGRA, kesa::media::pixel_format_UYVY,
                               kesa::media::pixel_format_YV12, kesa::media::pixel_format_V210})
            b->Args({w, f});
}

} // namespace

// Each converter run follows the ring run of the same bytes.
BENCHMARK(ring_upload)->ArgNames({"width", "format"})->Apply(layouts)->UseRealTime()->MinTime(1.0);
BENCHMARK(converter)->ArgNames({"width", "format"})->Apply(layouts)->UseRealTime()->MinTime(1.0);
