// The MP4 recorder on 1080p rendered frames (YV12, as the render module hands
// them in) next to `ffmpeg -f rawvideo ... -c:v libx264` encoding the same
// frames with the same settings (High profile, level 5.1, the quality's rate
// factor, the key-frame interval, 60 Hz) in the same run. FFmpeg's time is
// its own "rtime". After the runs one line gives our frame rate over FFmpeg's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ffmpeg_comparison.h"
#include "kesa/video/mp4_media_file_encoder.h"
#include "kesa/video/wmf_mp4_encoder.h"

namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int frame_count = 60;

const std::string& folder()
{
    static const std::string dir = [] {
        std::string templ = "/tmp/kesa_bench_mp4_XXXXXX";
        return std::string(mkdtemp(templ.data()) ? templ : "/tmp");
    }();
    return dir;
}

/// A moving gradient with detail, one YV12 frame per index.
const std::vector<std::vector<std::uint8_t>>& frames()
{
    static const std::vector<std::vector<std::uint8_t>> all = [] {
        std::vector<std::vector<std::uint8_t>> v(frame_count);
        const std::size_t luma = static_cast<std::size_t>(width) * height;
        for (int k = 0; k < frame_count; ++k) {
            auto& f = v[k];
            f.resize(luma * 3 / 2);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    f[static_cast<std::size_t>(y) * width + x] =
                        static_cast<std::uint8_t>(16 + ((x + 4 * k) * 3 + y * 2 + ((x * y) >> 7)) % 220);
            for (std::size_t i = luma; i < f.size(); ++i)
                f[i] = static_cast<std::uint8_t>(128 + ((i + static_cast<std::size_t>(k) * 7) % 64) - 32);
        }
        return v;
    }();
    return all;
}

/// The same frames in I420 order for ffmpeg's raw input.
std::string raw_file()
{
    static const std::string path = [] {
        const std::string p = folder() + "/frames.yuv";
        std::ofstream out(p, std::ios::binary);
        const std::size_t luma = static_cast<std::size_t>(width) * height;
        const std::size_t chroma = luma / 4;
        for (const auto& f : frames()) {
            out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(luma));
            out.write(reinterpret_cast<const char*>(f.data() + luma + chroma), static_cast<std::streamsize>(chroma));
            out.write(reinterpret_cast<const char*>(f.data() + luma), static_cast<std::streamsize>(chroma));
        }
        return p;
    }();
    return path;
}

void ours(benchmark::State& state)
{
    frames();
    for (auto _ : state) {
        kesa::video::mp4_media_file_encoder enc;
        auto& params = enc.get_parameters();
        enc.set_output_path(folder() + "/ours.mp4");
        enc.set_frame_rate(params, 60.0);
        enc.set_input_size(params, width, height);
        enc.fit_output_size(params, width, height);
        if (!enc.configure(params) || !enc.start()) {
            state.SkipWithError("recorder did not start");
            break;
        }
        for (const auto& f : frames())
            enc.write_frame(width, height, f.data());
        enc.finish();
    }
    state.SetItemsProcessed(state.iterations() * frame_count);
}

void ffmpeg(benchmark::State& state)
{
    const kesa::video::mp4_encoding_parameters p;
    char crf[32];
    std::snprintf(crf, sizeof(crf), "%.2f", kesa::video::wmf_mp4_encoder::crf_of_quality(p.quality));
    const std::string cmd = "ffmpeg -nostdin -y -benchmark -f rawvideo -pix_fmt yuv420p -s 1920x1080 -r 60 -i '" +
                            raw_file() + "' -c:v libx264 -profile:v high -level 5.1 -crf " + crf + " -g " +
                            std::to_string(p.key_frame_interval) + " -b:v 8M '" + folder() + "/ffmpeg.mp4' 2>&1";
    kesa::bench::run_ffmpeg_case(state, cmd, frame_count);
}

BENCHMARK(ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ffmpeg)->Unit(benchmark::kMillisecond)->UseManualTime();

void print_ratio(const kesa::bench::rate_reporter& reporter)
{
    const double ours = reporter.rate("ours/real_time"), theirs = reporter.rate("ffmpeg/manual_time");
    if (ours > 0 && theirs > 0)
        std::printf("1080p MP4 recording: ours %.1f fps / FFmpeg %.1f fps = %.2f (goal >= 0.9)\n", ours, theirs,
                    ours / theirs);
}

} // namespace

int main(int argc, char** argv)
{
    return kesa::bench::run_with_rates(argc, argv, print_ratio, folder());
}
