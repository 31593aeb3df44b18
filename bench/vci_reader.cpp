// The own video container's reader at frame rate, each figure beside an
// independent one measured in the same run on the same data files:
// streaming from a disk-backed folder (reading ahead, frames taken from the
// cache as they arrive) against dd with unbuffered reads, and delivery into
// a texture from /dev/shm (memory and pixel-buffer modes) against the bare
// pixel-buffer ring upload of the same frame bytes.
#include <benchmark/benchmark.h>

#include <GL/glew.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/gl_bench_support.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/video/vci_info.h"
#include "kesa/video/vci_media_file_decoder.h"

using kesa::config_singleton;
using kesa::video::vci_media_file_decoder;

namespace {

/// A container of `frames` frames laid out in `folder`; removed with the object.
struct container {
    container(const std::string& parent, std::int32_t format, std::int32_t width, std::int32_t frames)
        : height(width * 9 / 16), count(frames)
    {
        std::string templ = parent + "/kesa_bench_vci_XXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        folder = templ;
        path = folder + "/clip.vci";
        size = kesa::video::vci_frame_size(format, width, height);
        kesa::video::vci_info info;
        info.video_format = format;
        info.video_width = info.original_video_width = width;
        info.video_height = info.original_video_height = height;
        info.frame_count = frames;
        info.video_max_block_length = static_cast<std::int32_t>(kesa::video::vci_max_data_file_size / size);
        info.vcd_count = 1;
        info.frame_rate = 60.0;
        info.file_path = folder;
        info.base_name = "clip";
        {
            std::ofstream out(path, std::ios::binary);
            info.write(out);
        }
        std::vector<char> frame(size);
        const std::string data_path = kesa::video::vcd_file_path(path, 0);
        {
            std::ofstream data(data_path, std::ios::binary);
            for (std::int32_t k = 0; k < frames; ++k) {
                std::memset(frame.data(), k * 13, frame.size());
                data.write(frame.data(), static_cast<std::streamsize>(frame.size()));
            }
        }
        // On the disk before anything reads it: an unbuffered read of pages
        // still being written back waits for them, and the writer's cache
        // would help whichever reader came second.
        const int fd = ::open(data_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
    ~container()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    std::int32_t height;
    std::int32_t count;
    std::uint32_t size = 0;
    std::string folder;
    std::string path;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Frames per second of dd reading the data file unbuffered.
double dd_fps(const container& c)
{
    const std::string cmd = "dd if='" + kesa::video::vcd_file_path(c.path, 0) +
                            "' of=/dev/null iflag=direct bs=16M status=none";
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0)
        return 0.0;
    return c.count / seconds_since(start);
}

void streaming(benchmark::State& state)
{
    kesa::bench::use_temp_log_folder();
    config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, false);
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto format = static_cast<std::int32_t>(state.range(1));
    // About 400 MiB per file, so that the disk and not the start dominates.
    const std::int32_t frames =
        std::max<std::int32_t>(12, static_cast<std::int32_t>(400.0 * 1048576 / kesa::video::vci_frame_size(format, width, width * 9 / 16)));
    const container c("/var/tmp", format, width, frames);
    vci_media_file_decoder d;
    if (!d.open_read_file(c.path, true, false)) {
        state.SkipWithError("open failed");
        return;
    }
    d.set_speed(1.0);
    // The caller's copy is made in place: its first touch is not the reader's.
    std::vector<std::uint8_t> frame(c.size, 1);
    double ours = 0.0, theirs = 0.0;
    std::int64_t frames_read = 0;
    auto read_ours = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (std::int32_t k = 0; k < c.count; ++k)
            if (d.get_frame_data(k, frame))
                ++frames_read;
        ours += seconds_since(start);
    };
    // The shared disk's speed drifts with the other jobs on the machine:
    // the two readers take turns at going first.
    bool ours_first = true;
    for (auto _ : state) {
        if (ours_first)
            read_ours();
        state.PauseTiming();
        theirs += c.count / dd_fps(c);
        state.ResumeTiming();
        if (!ours_first)
            read_ours();
        ours_first = !ours_first;
    }
    const double fps = static_cast<double>(frames_read) / ours;
    const double dd = static_cast<double>(state.iterations()) * c.count / theirs;
    state.counters["fps"] = fps;
    state.counters["dd_fps"] = dd;
    state.counters["ratio"] = fps / dd;
    state.SetBytesProcessed(frames_read * static_cast<std::int64_t>(c.size));
}

/// Delivery into a texture from memory-speed files, the reader in memory
/// (mode 0) or pixel-buffer mode (1, 2), each pass of the file followed by the
/// bare pixel-buffer ring upload of as many frames of the same byte count.
/// The ratio is the goal for BGRA; a YUV format's rate includes its
/// converter pass, which the bare upload has not.
void delivery(benchmark::State& state)
{
    kesa::bench::use_temp_log_folder();
    kesa::bench::headless_main_window();
    std::ostringstream sink;
    std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto format = static_cast<std::int32_t>(state.range(1));
    const auto mode = state.range(2);
    // Mode 2: pixel-buffer mode reading through the stream's reader threads
    // (toggle 28), which split a frame's read into parts read at once.
    config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, mode >= 1);
    config_singleton::set_toggle(kesa::menu_cs_vci_threaded_async, mode == 2);
    config_singleton::instance().set_gpu_pbo_num_buffers(3);
    // Longer than the memory cache (10 frames, 3 at 4K): every pass reads
    // each frame from the file, as playback of a long clip does.
    const container c("/dev/shm", format, width, 16);

    vci_media_file_decoder d;
    if (!d.open_read_file(c.path, true, false)) {
        state.SkipWithError("open failed");
        std::cout.rdbuf(saved);
        return;
    }
    d.set_speed(1.0);
    kesa::gl::texture_rectangle t(false);
    // The first frame makes the cache or the ring: not part of the rate.
    d.get_texture(t, c.count - 1, true);

    // The same bytes as 32-bit texels of the frame's height.
    const std::int32_t ring_width = static_cast<std::int32_t>(c.size / 4 / static_cast<std::uint32_t>(c.height));
    std::vector<std::uint8_t> bytes(c.size, 7);
    kesa::gl::pbo ring;
    ring.init(ring_width, c.height, static_cast<std::int32_t>(c.size), GL_RGBA8);
    ring.get_write_buffer();
    ring.release_write_buffer();

    double ours = 0.0, theirs = 0.0;
    std::int64_t delivered = 0, uploaded = 0;
    auto deliver = [&] {
        const auto start = std::chrono::steady_clock::now();
        // Unforced, as the player asks for each new frame: a forced request
        // reads and uploads the frame again even when the ring holds it.
        for (std::int32_t k = 0; k < c.count; ++k)
            if (d.get_texture(t, k, false))
                ++delivered;
        glFinish();
        ours += seconds_since(start);
    };
    auto bare_ring = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (std::int32_t k = 0; k < c.count; ++k) {
            void* p = ring.get_write_buffer();
            std::memcpy(p, bytes.data(), bytes.size());
            ring.release_write_buffer();
            ring.put_data(ring_width, c.height, nullptr, GL_BGRA, GL_RGBA8, GL_UNSIGNED_BYTE);
            ring.fence();
            benchmark::DoNotOptimize(ring.get_texture());
            ++uploaded;
        }
        glFinish();
        theirs += seconds_since(start);
    };
    // The machine's load drifts with the other jobs: the two take turns at
    // going first, and each side's times are summed over the iterations.
    bool ours_first = true;
    for (auto _ : state) {
        if (ours_first) {
            deliver();
            bare_ring();
        } else {
            bare_ring();
            deliver();
        }
        ours_first = !ours_first;
    }
    ring.destroy();
    d.close();
    kesa::gl::tex_manager::instance().GC();
    config_singleton::set_toggle(kesa::menu_cs_vci_threaded_async, false);
    std::cout.rdbuf(saved);
    const double fps = static_cast<double>(delivered) / ours;
    const double ring_fps = static_cast<double>(uploaded) / theirs;
    state.counters["fps"] = fps;
    state.counters["ring_fps"] = ring_fps;
    state.counters["ratio"] = fps / ring_fps;
    state.SetBytesProcessed(delivered * static_cast<std::int64_t>(c.size));
}

} // namespace

BENCHMARK(streaming)
    ->ArgNames({"width", "format"})
    ->ArgsProduct({{1920, 3840}, {8, 2}})
    ->Iterations(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(delivery)
    ->ArgNames({"width", "format", "mode"})
    ->ArgsProduct({{1920, 3840}, {8, 2}, {0, 1, 2}})
    ->Iterations(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
