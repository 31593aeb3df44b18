// Frames through pixel-buffer rings into textures, the road of every decoded
// and captured frame: 1080p and 4K RGBA8, synchronous (all on the GL
// thread) and asynchronous (a producer thread without context, the upload
// thread copying), persistent mappings and buffers mapped per frame. Each
// iteration is one frame: written into the ring's buffer, uploaded, and its
// texture taken by the consumer. Reports bytes per second and frames per
// second. Runs on a headless GL context (EGL surfaceless).
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstring>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/gl_bench_support.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/texture.h"

using namespace kesa::gl;
using kesa::config_singleton;

namespace {

struct ring_setting {
    explicit ring_setting(benchmark::State& state)
        : width(static_cast<std::int32_t>(state.range(0))), height(width * 9 / 16), bytes(width * height * 4),
          async(state.range(1) != 0), frame(static_cast<std::size_t>(bytes))
    {
        kesa::bench::headless_main_window();
        config_singleton::instance().set_gpu_persistent_mapped_pbo(state.range(2) != 0);
        config_singleton::instance().set_gpu_pbo_num_buffers(3);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint8_t>(i * 7);
        // New buffer sets print their creation time; keep the report readable.
        saved = std::cout.rdbuf(sink.rdbuf());
        ring.set_async(async);
        ring.init(width, height, bytes, GL_RGBA8);
    }
    ~ring_setting()
    {
        if (ring.is_write_buffer_locked())
            ring.release_write_buffer();
        ring.destroy();
        tex_manager::instance().GC();
        std::cout.rdbuf(saved);
    }

    /// Forces the last upload to be complete (one texel read back).
    void finish(texture* t)
    {
        std::uint8_t texel[4];
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureSubImage(t->gl_id(), 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, sizeof texel, texel);
        benchmark::DoNotOptimize(texel);
    }

    std::int32_t width;
    std::int32_t height;
    std::int32_t bytes;
    bool async;
    std::vector<std::uint8_t> frame;
    std::ostringstream sink;
    std::streambuf* saved = nullptr;
    pbo ring;
};

void upload(benchmark::State& state)
{
    ring_setting s(state);
    texture* last = nullptr;
    if (!s.async) {
        for (auto _ : state) {
            void* p = s.ring.get_write_buffer();
            std::memcpy(p, s.frame.data(), s.frame.size());
            s.ring.release_write_buffer();
            s.ring.put_data(s.width, s.height, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
            s.ring.fence();
            last = s.ring.get_texture();
        }
    } else {
        // The producer runs on its own thread, as a decoder does; the
        // benchmark thread is the consumer and takes each uploaded frame.
        s.ring.get_write_buffer();
        std::mutex m;
        std::condition_variable cv;
        std::int64_t produced = 0;
        std::int64_t wanted = 0;
        bool stop = false;
        std::thread producer([&] {
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(m);
                    cv.wait(lock, [&] { return stop || produced < wanted; });
                    if (stop)
                        return;
                }
                void* p = s.ring.wait_for_write_buffer();
                if (p)
                    std::memcpy(p, s.frame.data(), s.frame.size());
                s.ring.put_data(s.width, s.height, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
                std::lock_guard<std::mutex> lock(m);
                ++produced;
                cv.notify_all();
            }
        });
        for (auto _ : state) {
            std::unique_lock<std::mutex> lock(m);
            ++wanted;
            cv.notify_all();
            cv.wait(lock, [&] { return produced == wanted; });
            lock.unlock();
            last = s.ring.get_previous_texture();
        }
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
            cv.notify_all();
        }
        producer.join();
    }
    if (last)
        s.finish(last);
    state.SetBytesProcessed(state.iterations() * s.bytes);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(upload)
    ->ArgNames({"width", "async", "persistent"})
    ->ArgsProduct({{1920, 3840}, {0, 1}, {1, 0}})
    ->UseRealTime()
    ->MinTime(1.0);
