// Decoding an H.264 .vci container made from a generated 1080p stream, next
// to `ffmpeg -benchmark -threads N -i f -f null -` on the source stream with
// the same thread count, in the same run. FFmpeg's time is its own "rtime".
// Two of ours: the records through the picture decoder into NV12 (the part
// FFmpeg's run also does), and whole frames through the .vci reader, the
// decoding thread, the upload and the conversion pass into a texture.
// After the runs, one line gives each of ours over FFmpeg's time per frame.
#include <benchmark/benchmark.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ffmpeg_comparison.h"
#include "kesa/gl/cuda/cuvid_decoder_manager.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/texture.h"
#include "kesa/video/h264_frame_record.h"
#include "kesa/video/vci_media_file_decoder.h"
#include "tests/video/h264_vci_writer.h"

namespace {

constexpr int width = 1920, height = 1080, frames = 50;

int all_cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

std::string folder()
{
    static std::string path = [] {
        std::string templ = "/tmp/kesa_h264_vci_bench_XXXXXX";
        return mkdtemp(templ.data()) ? templ : std::string("/tmp");
    }();
    return path;
}

/// The source stream and its container, made once.
const std::string& stream_path()
{
    static const std::string path = [] {
        const std::string p = folder() + "/source.h264";
        const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
                                " -c:v libx264 -preset veryfast -pix_fmt yuv420p -bf 0 -g 25 -f h264 '" + p + "'";
        if (std::system(cmd.c_str()) != 0)
            return std::string();
        if (!kesa::test::write_h264_vci(folder() + "/movie.vci", p, width, height, false))
            return std::string();
        return p;
    }();
    return path;
}

void ours_records(benchmark::State& state)
{
    if (stream_path().empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(stream_path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto pictures = kesa::test::split_h264_stream(bytes);
    std::vector<kesa::video::h264_frame_record> records(pictures.pictures.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
        kesa::video::make_h264_codec_block(pictures.parameter_sets, records[k].codec_specific);
        records[k].slice_data = pictures.pictures[k].data;
        records[k].slice_offsets = pictures.pictures[k].offsets;
    }
    std::vector<std::uint8_t> nv12;
    std::int64_t count = 0;
    for (auto _ : state) {
        kesa::video::h264_record_decoder decoder;
        std::string error;
        if (!decoder.open(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        for (const auto& r : records) {
            error = decoder.decode(r, width, height + 8, false, nv12);
            if (!error.empty()) {
                state.SkipWithError(error.c_str());
                return;
            }
            ++count;
        }
    }
    state.SetItemsProcessed(count);
}

void ours_vci_textures(benchmark::State& state)
{
    if (stream_path().empty()) {
        state.SkipWithError("ffmpeg could not make the stream");
        return;
    }
    using namespace kesa::gl;
    platform::gl_platform::select(platform::gl_platform::kind::headless);
    auto window = std::make_unique<gl_window>("dummy", 0, 0, 64, 64, ws_popup, false);
    window->init_gl(false, rgba8, true);
    std::int64_t count = 0;
    {
        kesa::gl::texture_rectangle texture(false);
        for (auto _ : state) {
            kesa::video::vci_media_file_decoder decoder;
            if (!decoder.open_read_file(folder() + "/movie.vci", true, false)) {
                state.SkipWithError("open failed");
                break;
            }
            decoder.set_speed(0.0);
            for (int k = 0; k < frames; ++k)
                count += decoder.get_texture(texture, k, false) ? 1 : 0;
            glFinish();
        }
        kesa::gl::cuda::cuvid_decoder_manager::destroy_instance();
    }
    window.reset();
    state.SetItemsProcessed(count);
}

void ffmpeg(benchmark::State& state)
{
    kesa::bench::run_ffmpeg_case(state,
                                 "ffmpeg -nostdin -benchmark -threads " + std::to_string(all_cores()) + " -i '" +
                                     stream_path() + "' -f null - 2>&1",
                                 frames);
}

BENCHMARK(ours_records)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ours_vci_textures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ffmpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

void print_ratios(const kesa::bench::rate_reporter& reporter)
{
    std::printf("threads %d\n", all_cores());
    std::printf("records into NV12, time per frame / FFmpeg = %.2f\n",
                reporter.time_ratio("ours_records/real_time", "ffmpeg/manual_time"));
    std::printf(".vci frames into textures, time per frame / FFmpeg = %.2f\n",
                reporter.time_ratio("ours_vci_textures/real_time", "ffmpeg/manual_time"));
}

} // namespace

int main(int argc, char** argv)
{
    return kesa::bench::run_with_rates(argc, argv, print_ratios, folder());
}
