// The MP4 recorder: the rate table and size fitting as tables, and real
// recordings read back by ffprobe and decoded by ffmpeg (the independent side).
#include "kesa/video/mp4_media_file_encoder.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/picture.h"
#include "kesa/video/wmf_mp4_encoder.h"
#include "tests/support/test_support.h"
#include "tests/video/media_fixtures.h"

using kesa::video::mp4_encoding_parameters;
using kesa::video::mp4_media_file_encoder;

namespace {

/// A rendered frame as the render module hands it: a BGR read-back turned
/// into YV12. A soft gradient with a square moving by frame.
std::vector<std::uint8_t> rendered_yv12(int w, int h, int k)
{
    kesa::picture<std::uint8_t, 3> bgr(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = bgr.data() + (static_cast<std::size_t>(y) * w + x) * 3;
            const bool square = x >= 8 + 4 * k && x < 40 + 4 * k && y >= 16 && y < 48;
            p[0] = static_cast<std::uint8_t>(square ? 30 : x * 200 / w);
            p[1] = static_cast<std::uint8_t>(square ? 220 : y * 180 / h + 20);
            p[2] = static_cast<std::uint8_t>(square ? 90 : (x + y) * 120 / (w + h) + 60);
        }
    std::vector<std::uint8_t> yv12(static_cast<std::size_t>(w) * h * 3 / 2);
    bgr.to_yv12(yv12.data());
    return yv12;
}

/// The same frame in I420 order (Y, Cb, Cr), as ffmpeg decodes it.
std::vector<std::uint8_t> to_i420(const std::vector<std::uint8_t>& yv12, int w, int h)
{
    const std::size_t luma = static_cast<std::size_t>(w) * h;
    const std::size_t chroma = luma / 4;
    std::vector<std::uint8_t> out(yv12.begin(), yv12.begin() + static_cast<std::ptrdiff_t>(luma));
    out.insert(out.end(), yv12.begin() + static_cast<std::ptrdiff_t>(luma + chroma), yv12.end());
    out.insert(out.end(), yv12.begin() + static_cast<std::ptrdiff_t>(luma),
               yv12.begin() + static_cast<std::ptrdiff_t>(luma + chroma));
    return out;
}

double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

/// Configures, starts and writes `frames` frames; the caller finishes (or not).
void record(mp4_media_file_encoder& enc, const std::string& path, double hz, int render_w, int render_h, int frames)
{
    mp4_encoding_parameters& params = enc.get_parameters();
    enc.set_output_path(path);
    ASSERT_TRUE(enc.set_frame_rate(params, hz));
    enc.set_input_size(params, render_w, render_h);
    const auto fitted = enc.fit_output_size(params, render_w, render_h);
    enc.set_input_size(params, fitted.first, fitted.second);
    ASSERT_TRUE(enc.configure(params));
    ASSERT_TRUE(enc.start());
    for (int k = 0; k < frames; ++k)
        ASSERT_TRUE(enc.write_frame(fitted.first, fitted.second, rendered_yv12(fitted.first, fitted.second, k).data()));
}

} // namespace

TEST(mp4_recorder, frame_rates_map_to_the_table_and_others_are_refused)
{
    const struct {
        double hz;
        int num, den;
    } rows[] = {{60, 60000, 1000},      {50, 50000, 1000},      {30, 30000, 1000},     {25, 25000, 1000},
                {24, 24000, 1000},      {59.94006, 60000, 1001}, {29.97, 30000, 1001}, {23.97602, 24000, 1001},
                {29.97002, 30000, 1001}};
    mp4_media_file_encoder enc;
    for (const auto& r : rows) {
        mp4_encoding_parameters p;
        EXPECT_TRUE(enc.set_frame_rate(p, r.hz)) << r.hz;
        EXPECT_EQ(p.get_frame_rate(), std::make_pair(r.num, r.den)) << r.hz;
    }
    // 48 Hz keeps the previous rate and makes the next configure fail with the text.
    kesa::test::log_capture log;
    mp4_encoding_parameters p;
    EXPECT_FALSE(enc.set_frame_rate(p, 48.0));
    EXPECT_EQ(p.get_frame_rate(), std::make_pair(60, 1));
    enc.set_output_path(kesa::test::make_temp_subdir("mp4_rate") + "/never.mp4");
    EXPECT_FALSE(enc.configure(p));
    EXPECT_EQ(enc.get_encoder(), nullptr);
    EXPECT_GE(log.containing("Unknown of invalid frame rate : 48 for set_frame_rate").size(), 2u);
    // A good rate afterwards clears the refusal.
    EXPECT_TRUE(enc.set_frame_rate(p, 25.0));
    EXPECT_TRUE(enc.configure(p));
    EXPECT_TRUE(enc.finish()); // finish without start
}

TEST(mp4_recorder, output_size_fits_into_hd_in_multiples_of_eight)
{
    const struct {
        int w, h, fw, fh;
    } rows[] = {{3840, 2160, 1920, 1080}, {2560, 1600, 1728, 1080}, {1024, 768, 1024, 768}, {4096, 1080, 1920, 504},
                {1080, 1920, 600, 1080},  {1000, 1000, 1000, 1000}, {0, 100, 0, 0}};
    mp4_media_file_encoder enc;
    for (const auto& r : rows) {
        mp4_encoding_parameters p;
        EXPECT_EQ(enc.fit_output_size(p, r.w, r.h), std::make_pair(r.fw, r.fh)) << r.w << "x" << r.h;
        EXPECT_EQ(p.get_output_size(), std::make_pair(r.fw, r.fh));
    }
    EXPECT_EQ(mp4_encoding_parameters{}.key_frame_interval, 60);
}

TEST(mp4_recorder, bad_types_are_refused_with_their_message)
{
    const struct {
        void (*change)(mp4_encoding_parameters&);
        const char* message;
    } rows[] = {
        {[](mp4_encoding_parameters& p) { p.output_width = 0; }, "Failed to set attribute size (0x1080) for media type."},
        {[](mp4_encoding_parameters& p) { p.output_height = 1081; }, "Failed to set attribute size (1920x1081)"},
        {[](mp4_encoding_parameters& p) { p.input_width = 33; }, "Failed to set input frame size"},
        {[](mp4_encoding_parameters& p) { p.frame_rate_denominator = 0; }, "Failed to set frame rate attribute (60/0"},
        {[](mp4_encoding_parameters& p) { p.average_bit_rate = -1; }, "Failed to set average bitrate"},
        {[](mp4_encoding_parameters& p) { p.input_subtype = static_cast<kesa::video::mp4_input_subtype>(9); },
         "Failed to set input video format"},
    };
    for (const auto& r : rows) {
        kesa::test::log_capture log;
        mp4_media_file_encoder enc;
        enc.set_output_path(kesa::test::temp_dir() + "/bad.mp4");
        mp4_encoding_parameters p;
        r.change(p);
        EXPECT_FALSE(enc.configure(p)) << r.message;
        EXPECT_FALSE(log.containing(r.message).empty()) << r.message;
        EXPECT_FALSE(enc.start()) << "a refused configuration never writes";
    }
}

TEST(mp4_recorder, recording_reads_back_in_ffprobe_and_decodes_within_40_db)
{
    KESA_REQUIRE_FFMPEG();
    const std::string path = kesa::test::make_temp_subdir("mp4_rec") + "/ntsc.mp4";
    constexpr int w = 320, h = 240, frames = 12;
    {
        mp4_media_file_encoder enc;
        record(enc, path, 29.97, w, h, frames);
        EXPECT_EQ(enc.get_encoder()->get_next_sample_time(), frames * 333666);
        EXPECT_EQ(enc.get_encoder()->get_quality(), 80);
        EXPECT_EQ(enc.get_encoder()->get_rate_control_mode(), 3);
        EXPECT_TRUE(enc.finish());
        EXPECT_TRUE(enc.finish()) << "a second finish has nothing left to do";
    }
    using kesa::test::ffprobe;
    EXPECT_EQ(ffprobe(path, "codec_name"), "h264");
    EXPECT_EQ(ffprobe(path, "profile"), "High");
    EXPECT_EQ(ffprobe(path, "level"), "51");
    EXPECT_EQ(ffprobe(path, "r_frame_rate"), "30000/1001");
    EXPECT_EQ(ffprobe(path, "avg_frame_rate"), "30000/1001");
    EXPECT_EQ(ffprobe(path, "width"), "320");
    EXPECT_EQ(ffprobe(path, "height"), "240");
    EXPECT_EQ(ffprobe(path, "nb_frames"), std::to_string(frames));
    EXPECT_EQ(ffprobe(path, "nb_streams", ""), "1");

    const std::vector<std::uint8_t> decoded = kesa::test::ffmpeg_frames(path, "yuv420p");
    const std::size_t frame_bytes = static_cast<std::size_t>(w) * h * 3 / 2;
    ASSERT_EQ(decoded.size(), frame_bytes * frames);
    for (int k = 0; k < frames; ++k) {
        const std::vector<std::uint8_t> written = to_i420(rendered_yv12(w, h, k), w, h);
        EXPECT_GE(psnr(written.data(), decoded.data() + frame_bytes * k, frame_bytes), 40.0) << "frame " << k;
    }
}

TEST(mp4_recorder, a_large_render_is_recorded_at_the_fitted_size)
{
    KESA_REQUIRE_FFMPEG();
    const std::string path = kesa::test::make_temp_subdir("mp4_fit") + "/uhd.mp4";
    {
        mp4_media_file_encoder enc;
        record(enc, path, 60.0, 3840, 2160, 3);
        EXPECT_EQ(enc.get_encoder()->get_next_sample_time(), 3 * 166666);
        EXPECT_TRUE(enc.finish());
    }
    using kesa::test::ffprobe;
    EXPECT_EQ(ffprobe(path, "width"), "1920");
    EXPECT_EQ(ffprobe(path, "height"), "1080");
    EXPECT_EQ(ffprobe(path, "r_frame_rate"), "60/1");
    EXPECT_EQ(ffprobe(path, "nb_frames"), "3");
}

TEST(mp4_recorder, a_recording_ended_without_finish_stays_readable)
{
    KESA_REQUIRE_FFMPEG();
    const std::string dir = kesa::test::make_temp_subdir("mp4_abort");
    // Recorder destroyed mid-render, and a recording replaced by a new configure.
    {
        mp4_media_file_encoder enc;
        record(enc, dir + "/destroyed.mp4", 25.0, 128, 96, 5);
    }
    {
        mp4_media_file_encoder enc;
        record(enc, dir + "/replaced.mp4", 25.0, 128, 96, 4);
        enc.set_output_path(dir + "/next.mp4");
        EXPECT_TRUE(enc.configure(enc.get_parameters()));
        EXPECT_TRUE(enc.start());
        EXPECT_TRUE(enc.finish());
    }
    for (const auto& [name, count] : {std::pair{"destroyed.mp4", 5}, std::pair{"replaced.mp4", 4}}) {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(kesa::test::ffprobe(path, "nb_read_frames", "v:0", "-count_frames"), std::to_string(count)) << name;
        EXPECT_EQ(kesa::test::ffprobe(path, "r_frame_rate"), "25/1") << name;
    }
}

TEST(mp4_recorder, a_killed_recording_keeps_its_finished_fragments)
{
    KESA_REQUIRE_FFMPEG();
    if (const char* target = std::getenv("KESA_MP4_KILLED_PATH")) {
        // The child: 150 frames with key frames at 0, 60 and 120, then killed
        // with the recording open.
        mp4_media_file_encoder enc;
        record(enc, target, 25.0, 128, 96, 150);
        std::raise(SIGKILL);
    }
    const std::string path = kesa::test::make_temp_subdir("mp4_killed") + "/killed.mp4";
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "KESA_MP4_KILLED_PATH='" + path + "' '" + exe +
                            "' --gtest_brief=1 --gtest_filter=mp4_recorder.a_killed_recording_keeps_its_finished_fragments"
                            " >/dev/null 2>&1";
    std::system(cmd.c_str());
    ASSERT_TRUE(std::filesystem::exists(path));
    // Every fragment closed by a later key frame is there: at least the first 60 frames.
    const int frames = std::atoi(kesa::test::ffprobe(path, "nb_read_frames", "v:0", "-count_frames").c_str());
    EXPECT_GE(frames, 60);
    EXPECT_LT(frames, 150);
    EXPECT_EQ(kesa::test::ffprobe(path, "r_frame_rate"), "25/1");
    EXPECT_EQ(kesa::test::ffprobe(path, "profile"), "High");

    // A finished recording is a plain MP4 again: no movie fragments.
    const std::string plain = path + ".finished.mp4";
    {
        mp4_media_file_encoder enc;
        record(enc, plain, 25.0, 128, 96, 70);
        ASSERT_TRUE(enc.finish());
    }
    const auto bytes = kesa::test::file_bytes(plain);
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("moof") , std::end("moof") - 1), bytes.end());
    EXPECT_EQ(kesa::test::ffprobe(plain, "nb_frames"), "70");
}

TEST(mp4_recorder, a_full_file_system_and_a_wrong_frame_are_reported)
{
    kesa::test::log_capture log;
    mp4_media_file_encoder enc;
    mp4_encoding_parameters& params = enc.get_parameters();
    enc.set_output_path("/dev/full");
    enc.set_input_size(params, 640, 480);
    enc.fit_output_size(params, 640, 480);
    ASSERT_TRUE(enc.configure(params));
    bool failed = !enc.start();
    // A frame of the wrong size is dropped with the assertion and counts as written.
    if (!failed) {
        EXPECT_TRUE(enc.write_frame(320, 240, rendered_yv12(320, 240, 0).data()));
    }
    for (int k = 0; k < 60 && !failed; ++k)
        failed = !enc.write_frame(640, 480, rendered_yv12(640, 480, k).data());
    if (!failed)
        failed = !enc.finish();
    EXPECT_TRUE(failed) << "writing to a full device never succeeds";
    EXPECT_FALSE(log.containing("error: ").empty());

    // No file can be made at all.
    mp4_media_file_encoder missing;
    missing.set_output_path(kesa::test::temp_dir() + "/no/such/folder/x.mp4");
    ASSERT_TRUE(missing.configure(missing.get_parameters()));
    EXPECT_FALSE(missing.start());
    EXPECT_FALSE(log.containing("is file locked?").empty());
    EXPECT_FALSE(log.containing("Failed to initialize the sink writer").empty());
    EXPECT_FALSE(missing.write_frame(1920, 1080, nullptr));
}
