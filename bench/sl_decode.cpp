// The structured-light decoding pass on a 1080p capture (Gray code with
// white and black frames, 10 bits per axis: 23 slices) on this machine's
// renderer: one iteration is one decode, read-back of the float code map
// included. Reports camera pixels per second. Runs on a headless GL context
// (EGL surfaceless).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <memory>
#include <vector>

#include "bench/gl_bench_support.h"
#include "kesa/calibration/sl_decode_pass.h"
#include "kesa/gl/texture.h"
#include "kesa/structured_light/structured_light.h"

using namespace kesa;

namespace {

void decode_1080p(benchmark::State& state)
{
    bench::headless_main_window();
    constexpr std::int32_t width = 1920, height = 1080, bits = 10;
    structured_light sl;
    sl.sl_pattern_mode = 0;
    sl.code_resolution = 1 << bits;
    sl.horizontal_vertical = true;
    sl.code_ = std::make_shared<sl_code>();
    sl.code_->resolution_ = 1 << bits;
    sl.code_->max_iteration_ = bits;
    const std::int32_t depth = sl.frame_count();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3 * depth);
    for (std::int32_t i = 0; i < depth; ++i) {
        std::uint8_t* f = rgb.data() + static_cast<std::size_t>(i) * width * height * 3;
        for (std::int32_t r = 0; r < height; ++r) {
            for (std::int32_t c = 0; c < width; ++c) {
                const std::int32_t k = i % bits;
                const std::int32_t p = i < bits ? c : r;
                const bool on = i == sl.white_frame_index() || (i < 2 * bits && ((p ^ (p >> 1)) >> k) & 1);
                std::uint8_t* px = f + (static_cast<std::size_t>(r) * width + c) * 3;
                px[0] = px[1] = px[2] = on ? 220 : 30;
            }
        }
    }
    gl::texture_3d stack(false);
    stack.put_data(width, height, depth, 0, depth, rgb.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE);
    rgb.clear();
    rgb.shrink_to_fit();
    for (auto _ : state) {
        calibration::sl_decode_pass pass;
        picture_float3 map = pass.decode(stack, sl, 0.1);
        benchmark::DoNotOptimize(map.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
    state.counters["slices"] = depth;
}

} // namespace

BENCHMARK(decode_1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
