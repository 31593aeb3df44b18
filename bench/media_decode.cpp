// The video decoder on every frame of generated 1080p files (H.264 in MP4,
// ProRes 422 HQ in QuickTime), up to the picture it hands the YUV
// converter, next to `ffmpeg -benchmark -threads N -i f -f null -` on the
// same file with the same thread count, in the same run. FFmpeg's time is
// its own "rtime" (the decode, without the program's start). ProRes is also
// decoded into its native 4:2:2 layout ('v216') with demuxing alone, to show
// the cost of the 16-bit ARGB conversion that the decoder's layout asks for.
// After the runs, one line per file gives our time over FFmpeg's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "ffmpeg_comparison.h"
#include "kesa/prores/prores_decoder.h"
#include "kesa/video/wmf_media_file_decoder.h"

namespace {

struct movie {
    const char* name;
    const char* args;
    int frames;
};

const movie movies[] = {
    {"h264_1080p.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25", 50},
    {"prores_hq_1080p.mov", "-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le", 25},
};

int all_cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

std::string folder()
{
    static std::string path = [] {
        std::string templ = "/tmp/kesa_media_bench_XXXXXX";
        return mkdtemp(templ.data()) ? templ : std::string("/tmp");
    }();
    return path;
}

std::string movie_path(int index)
{
    static std::map<int, std::string> made;
    auto it = made.find(index);
    if (it != made.end())
        return it->second;
    const movie& m = movies[index];
    const std::string path = folder() + "/" + m.name;
    const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
                            std::to_string(m.frames) + " " + m.args + " '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return made[index] = path;
}

void ours(benchmark::State& state)
{
    const std::string path = movie_path(int(state.range(0)));
    if (path.empty()) {
        state.SkipWithError("ffmpeg could not make the file");
        return;
    }
    std::int64_t frames = 0;
    // The decoder's console lines would drown the report.
    std::streambuf* console = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        kesa::video::wmf_media_file_decoder decoder;
        if (!decoder.open(path)) {
            state.SkipWithError("open failed");
            break;
        }
        decoder.set_speed(1.0);
        ++frames;
        while (decoder.is_playing() && decoder.process_next_frame() && decoder.is_playing())
            ++frames;
    }
    std::cout.rdbuf(console);
    std::cout.clear();
    state.SetItemsProcessed(frames);
}

/// ProRes packets demuxed by FFmpeg, decoded by our decoder into 'v216'.
void ours_prores_v216(benchmark::State& state)
{
    const std::string path = movie_path(1);
    AVFormatContext* format = nullptr;
    if (path.empty() || avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        state.SkipWithError("no file");
        return;
    }
    avformat_find_stream_info(format, nullptr);
    const int w = format->streams[0]->codecpar->width;
    const int h = format->streams[0]->codecpar->height;
    const std::int32_t row_bytes = kesa::prores::prores_min_row_bytes(w, kesa::prores::prores_format_v216, 0);
    std::vector<std::uint8_t> pixels(std::size_t(row_bytes) * h);
    kesa::prores::prores_pixel_buffer dst{pixels.data(), row_bytes, kesa::prores::prores_format_v216, w, h};
    auto* handle = kesa::prores::prores_decoder_create(0, nullptr);
    AVPacket* packet = av_packet_alloc();
    std::int64_t frames = 0;
    for (auto _ : state) {
        av_seek_frame(format, 0, 0, AVSEEK_FLAG_BACKWARD);
        while (av_read_frame(format, packet) >= 0) {
            kesa::prores::prores_decoder_decode_frame(handle, packet->data, packet->size, &dst, 0, false);
            av_packet_unref(packet);
            ++frames;
        }
    }
    av_packet_free(&packet);
    kesa::prores::prores_decoder_destroy(handle);
    avformat_close_input(&format);
    state.SetItemsProcessed(frames);
}

void ffmpeg(benchmark::State& state)
{
    const std::string path = movie_path(int(state.range(0)));
    kesa::bench::run_ffmpeg_case(state,
                                 "ffmpeg -nostdin -benchmark -threads " + std::to_string(all_cores()) + " -i '" + path +
                                     "' -f null - 2>&1",
                                 movies[state.range(0)].frames);
}

BENCHMARK(ours)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ours_prores_v216)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ffmpeg)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void print_ratios(const kesa::bench::rate_reporter& reporter)
{
    std::printf("threads %d\n", all_cores());
    std::printf("%-20s ours / FFmpeg = %.2f\n", movies[0].name,
                reporter.time_ratio("ours/file:0/real_time", "ffmpeg/file:0/manual_time"));
    std::printf("%-20s ours into 16-bit ARGB / FFmpeg = %.2f\n", movies[1].name,
                reporter.time_ratio("ours/file:1/real_time", "ffmpeg/file:1/manual_time"));
    std::printf("%-20s ours into v216 (no ARGB conversion) / FFmpeg = %.2f\n", movies[1].name,
                reporter.time_ratio("ours_prores_v216/real_time", "ffmpeg/file:1/manual_time"));
}

} // namespace

int main(int argc, char** argv)
{
    return kesa::bench::run_with_rates(argc, argv, print_ratios, folder());
}
