// The .vci reader without a GL context: frame placement across data files,
// recorder -> reader round trips checked against FFmpeg as raw video, the
// loop mapping and the clock as tables, bands, both memory modes, crafted
// info files and closing while the read-ahead thread works.
#include "kesa/video/vci_media_file_decoder.h"

#include <chrono>
#include <climits>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/system/file_structure.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/video/vci_fixtures.h"

using kesa::video::vci_frame_size;
using kesa::video::vci_media_file_decoder;

namespace {

/// Memory mode (toggle 29 off) and the read path of toggle 28; both
/// toggles are put back afterwards.
class vci_reader_plan : public ::testing::Test {
protected:
    void set_up(bool threaded)
    {
        threaded_ = kesa::config_singleton::get_toggle(kesa::menu_cs_vci_threaded_async);
        dual_pbo_ = kesa::config_singleton::get_toggle(kesa::menu_cs_vci_dual_pbo);
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_threaded_async, threaded);
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, false);
    }
    void SetUp() override { set_up(false); }
    void TearDown() override
    {
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_threaded_async, threaded_);
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, dual_pbo_);
    }

private:
    bool threaded_ = false;
    bool dual_pbo_ = false;
};

/// Both read paths: the framework stream's reader threads and the plain descriptor.
class vci_reader : public vci_reader_plan, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override { set_up(GetParam()); }
};

/// FFmpeg's copy of data file `vcd` read as raw video of `pix_fmt`.
std::vector<std::uint8_t> ffmpeg_frames(const std::string& vcd, const char* pix_fmt, int w, int h)
{
    const std::string out = vcd + ".ffmpeg.raw";
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string cmd = std::string("ffmpeg -v error -nostdin -y -f rawvideo -pixel_format ") + pix_fmt +
                            " -video_size " + size + " -i '" + vcd + "' -f rawvideo -pix_fmt " + pix_fmt + " '" +
                            out + "'";
    EXPECT_EQ(kesa::test::run_command(cmd), 0) << cmd;
    return kesa::test::read_bytes(out);
}

/// Waits (bounded) until the read-ahead cache holds `frame`.
bool wait_cached(const vci_media_file_decoder& d, int frame)
{
    for (int i = 0; i < 500; ++i) {
        for (int f : d.cached_frames())
            if (f == frame)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return false;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(read_paths, vci_reader, ::testing::Values(false, true));

TEST_P(vci_reader, every_format_round_trips_through_the_recorder)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_formats");
    struct row {
        int format;
        const char* pix_fmt;
    };
    // Odd sizes put frames off the cluster grid.
    constexpr int w = 36, h = 22, frames = 4;
    const row rows[] = {{1, "bgr24"},  {9, "rgb24"},     {2, "yuv420p"}, {10, nullptr},    {3, "uyvy422"},
                        {11, nullptr}, {16, nullptr},    {8, "bgra"},    {39, nullptr},    {32, "rgb48le"},
                        {38, nullptr}, {30, "rgba64le"}, {37, nullptr},  {40, nullptr}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.format);
        const std::string path = dir + "/clip_" + std::to_string(r.format) + ".vci";
        kesa::test::record_vci(path, r.format, w, h, frames);
        vci_media_file_decoder d;
        ASSERT_TRUE(d.open_read_file(path, true, false));
        EXPECT_EQ(d.get_frame_count(), frames);
        EXPECT_EQ(d.get_video_format(), r.format);
        const std::uint32_t size = vci_frame_size(r.format, w, h);
        std::vector<std::uint8_t> ffmpeg;
        if (r.pix_fmt) {
            ffmpeg = ffmpeg_frames(kesa::video::vcd_file_path(path, 0), r.pix_fmt, w, h);
            ASSERT_EQ(ffmpeg.size(), static_cast<std::size_t>(size) * frames);
        }
        // Out of order, so that every read is a fresh one.
        for (int k : {2, 0, 3, 1}) {
            std::vector<std::uint8_t> got;
            ASSERT_TRUE(d.get_frame_data(k, got)) << k;
            EXPECT_EQ(got, kesa::test::vci_frame(size, k)) << "frame " << k;
            if (!ffmpeg.empty()) {
                EXPECT_TRUE(std::equal(got.begin(), got.end(), ffmpeg.begin() + static_cast<std::ptrdiff_t>(k) * size))
                    << "FFmpeg frame " << k;
            }
        }
    }
}

TEST_P(vci_reader, frames_spanning_data_files)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_span");
    const std::string path = dir + "/span.vci";
    constexpr int w = 20, h = 10, frames = 11, per_file = 3;
    kesa::test::write_vci(path, 8, w, h, frames, per_file);
    const std::uint32_t size = vci_frame_size(8, w, h);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open(dir + "/span")); // ".vci" appended, reading ahead
    std::vector<int> counted;
    for (int file = 0; file < 4; ++file) {
        const std::string vcd = kesa::video::vcd_file_path(path, file);
        EXPECT_EQ(ffmpeg_frames(vcd, "bgra", w, h), kesa::test::read_bytes(vcd));
    }
    for (int k = 0; k < frames; ++k) {
        const auto plan = d.plan_read(k);
        EXPECT_EQ(plan.file, k / per_file);
        EXPECT_EQ(plan.start + plan.offset, static_cast<std::uint64_t>(k % per_file) * size);
        std::vector<std::uint8_t> got;
        ASSERT_TRUE(d.get_frame_data(k, got));
        EXPECT_EQ(got, kesa::test::vci_frame(size, k)) << "frame " << k;
    }
    EXPECT_TRUE(d.touch_files());
}

TEST_F(vci_reader_plan, cluster_rounding_and_cache_size)
{
    kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, true); // no cache allocated
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_plan");
    kesa::test::write_vci(dir + "/hd.vci", 1, 1920, 1080, 2, 100);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(dir + "/hd.vci", false, false));
    const auto plan = d.plan_read(1);
    EXPECT_EQ(plan.start, 6217728u);
    EXPECT_EQ(plan.offset, 3072u);
    EXPECT_EQ(plan.size, 6225920u);
    EXPECT_EQ(d.buffer_count(), 2);
    EXPECT_EQ(d.plan_read(-1).file, -1);
    EXPECT_EQ(d.plan_read(2).file, -1);
    d.close();

    // 4K BGRA: 3 buffers (10 frames exceed 100 MiB), but the file is only info.
    {
        kesa::video::vci_info info;
        info.video_format = 8;
        info.video_width = info.original_video_width = 3840;
        info.video_height = info.original_video_height = 2160;
        info.frame_count = 100;
        info.video_max_block_length = 64;
        info.vcd_count = 2;
        info.frame_rate = 25;
        std::ofstream out(dir + "/uhd.vci", std::ios::binary);
        info.write(out);
    }
    ASSERT_TRUE(d.open_read_file(dir + "/uhd.vci", false, false));
    EXPECT_EQ(d.frame_size(), 33177600u);
    EXPECT_EQ(d.buffer_count(), 3);
    d.close();
    kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, false);

    // A one-frame file gets one buffer of F + 2 clusters.
    kesa::test::write_vci(dir + "/one.vci", 8, 8, 8, 1, 10);
    ASSERT_TRUE(d.open_read_file(dir + "/one.vci", false, false));
    EXPECT_EQ(d.buffer_count(), 1);
    EXPECT_EQ(d.cache_count(), 1);
    EXPECT_EQ(d.cache_buffer_size(), 256 + 8192);
}

TEST_F(vci_reader_plan, wrap_frame_table)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_wrap");
    kesa::test::write_vci(dir + "/w.vci", 8, 4, 4, 100, 100);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(dir + "/w.vci", false, false));
    struct row {
        int mode, start, end;
        std::int64_t frame;
        bool unfold;
        std::int64_t expected;
    } rows[] = {
        {0, 10, 19, 20, false, 10},        {0, 10, 19, -1, false, 19},      {0, 10, 19, 15, false, 15},
        {2, 0, 9, 10, false, 9},           {2, 0, 9, 19, false, 0},         {2, 0, 9, 20, false, 0},
        {2, 0, 9, 12, true, 12},           {1, 0, 99, 150, false, 99},      {1, 0, 99, -5, false, 95},
        {0, 0, 100, -1, false, 99},        {0, 0, 100, 250, false, 50},
        // Far beyond the 32-bit range and at the 64-bit limits: still inside the file.
        {0, 10, 19, INT64_MAX, false, 10 + INT64_MAX % 10}, {0, 10, 19, INT64_MIN, false, 19 - (INT64_MAX % 10)},
        {1, 10, 19, INT64_MAX, false, 19}, {1, 10, 19, INT64_MIN, false, 10},
        {2, 10, 19, INT64_MIN, true, 0},   {2, 10, 19, INT64_MAX, true, 99},
        {0, 30, 20, 5, false, 35},         {1, 30, 20, 5, false, 30}, // start after end
        {0, -5, 200, 3, false, 0},
    };
    for (const row& r : rows) {
        d.set_loop_mode(r.mode);
        d.set_loop_start(r.start);
        d.set_loop_end(r.end);
        EXPECT_EQ(d.wrap_frame(r.frame, r.unfold), r.expected)
            << "mode " << r.mode << " " << r.start << ".." << r.end << " frame " << r.frame;
    }
}

TEST_F(vci_reader_plan, clock_rebase_and_reverse_start)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_clock");
    kesa::test::write_vci(dir + "/c.vci", 8, 4, 4, 100, 100);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(dir + "/c.vci", false, false));
    // At 0.001 frames per second the playing clock stands still for the test.
    d.set_frame_rate(0.001);
    d.set_speed(1.0);
    d.set_frame(40, false); // re-bases (playing, but the history is new)
    EXPECT_EQ(d.get_frame(true), 40);
    d.set_frame(41, false); // within the history's tolerance
    EXPECT_EQ(d.get_frame(true), 40);
    d.set_frame(44, false); // 4 apart: re-based at once
    EXPECT_EQ(d.get_frame(true), 44);
    d.set_frame(45, false);
    EXPECT_EQ(d.get_frame(true), 44);
    d.set_frame(43, false);
    EXPECT_EQ(d.get_frame(true), 44);
    // Paused, every set_frame re-bases.
    d.set_speed(0.0);
    d.set_frame(45, false);
    EXPECT_EQ(d.get_frame(true), 45);

    // A fresh history: one frame apart already re-bases.
    vci_media_file_decoder e;
    ASSERT_TRUE(e.open_read_file(dir + "/c.vci", false, false));
    e.set_frame_rate(0.001); // playing at speed 1 since it opened
    const std::int64_t before = e.get_frame(true);
    e.set_frame(before + 1, true);
    EXPECT_EQ(e.get_frame(true), before + 1);

    // Reverse from 0 starts at the last frame of the loop range.
    vci_media_file_decoder r;
    ASSERT_TRUE(r.open_read_file(dir + "/c.vci", false, false));
    r.set_loop_start(10);
    r.set_loop_end(19);
    r.set_frame_rate(0.001);
    r.set_speed(-1.0);
    EXPECT_EQ(r.get_frame(true), -1);
    EXPECT_EQ(r.get_frame(false), 19);

    // A real clock at 1000 frames per second moves forward.
    vci_media_file_decoder f;
    ASSERT_TRUE(f.open_read_file(dir + "/c.vci", false, false));
    f.set_frame_rate(1000.0);
    f.set_speed(1.0);
    const std::int64_t a = f.get_frame(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GT(f.get_frame(true), a);
}

TEST_F(vci_reader_plan, bands_and_regions)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_band");
    constexpr int w = 16, h = 64;
    kesa::test::write_vci(dir + "/b.vci", 8, w, h, 3, 10);
    const std::uint32_t size = vci_frame_size(8, w, h);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(dir + "/b.vci", true, false));
    EXPECT_FALSE(d.has_region());
    d.set_region(0.0, 0.25, 1.0, 0.75);
    EXPECT_TRUE(d.has_region());
    EXPECT_EQ(d.get_output_height(), 32);
    EXPECT_EQ(d.get_height(), 32);
    const kesa::media::media_region region = d.get_region();
    EXPECT_EQ(region, (kesa::media::media_region{w, h, w, 32, 0, 16}));
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(d.get_frame_data(2, got));
    const auto frame = kesa::test::vci_frame(size, 2);
    ASSERT_EQ(got.size(), static_cast<std::size_t>(w) * 32 * 4);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), frame.begin() + w * 16 * 4));

    // Equal corners: 1 % at one half, widened to 16 rows.
    d.set_region(0.3, 0.3, 0.3, 0.3);
    EXPECT_EQ(d.get_output_height(), 16);
    EXPECT_EQ(d.get_region().y, 32);
    ASSERT_TRUE(d.get_frame_data(1, got));
    const auto frame1 = kesa::test::vci_frame(size, 1);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), frame1.begin() + w * 32 * 4));
    // Back to the whole frame.
    d.set_region(0.0, 0.0, 1.0, 1.0);
    EXPECT_FALSE(d.has_region());
    ASSERT_TRUE(d.get_frame_data(1, got));
    EXPECT_EQ(got, frame1);

    // UYVY mirrors the band start; YA16 wider than high runs in columns.
    kesa::test::write_vci(dir + "/u.vci", 3, 32, 64, 2, 10);
    vci_media_file_decoder u;
    ASSERT_TRUE(u.open_read_file(dir + "/u.vci", false, false));
    u.set_region(0.0, 0.0, 1.0, 0.5);
    EXPECT_EQ(u.get_region().y, 0); // stored bottom band, shown as the top one
    EXPECT_EQ(u.get_output_height(), 32);
    kesa::test::write_vci(dir + "/y.vci", 16, 64, 32, 2, 10);
    vci_media_file_decoder y;
    ASSERT_TRUE(y.open_read_file(dir + "/y.vci", false, false));
    y.set_region(0.5, 0.0, 1.0, 1.0);
    EXPECT_TRUE(y.is_column());
    EXPECT_EQ(y.get_output_width(), 32);
    EXPECT_EQ(y.get_width(), 32);
    EXPECT_EQ(y.get_region(), (kesa::media::media_region{64, 32, 32, 32, 32, 0}));
}

TEST_P(vci_reader, memory_mode_without_reading_ahead_is_one_frame_late)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_late");
    kesa::test::write_vci(dir + "/l.vci", 8, 8, 8, 40, 40);
    const std::uint32_t size = vci_frame_size(8, 8, 8);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(dir + "/l.vci", false, false));
    EXPECT_FALSE(d.is_reading_ahead());
    d.set_speed(0.0);
    std::vector<std::uint8_t> got;
    ASSERT_TRUE(d.get_frame_data(5, got)); // nothing read yet: read at once
    EXPECT_EQ(got, kesa::test::vci_frame(size, 5));
    ASSERT_TRUE(d.get_frame_data(20, got)); // a miss: the frame read last
    EXPECT_EQ(got, kesa::test::vci_frame(size, 5));
    ASSERT_TRUE(d.get_frame_data(20, got)); // and the one asked for next time
    EXPECT_EQ(got, kesa::test::vci_frame(size, 20));
}

TEST_P(vci_reader, reading_ahead_fills_the_cache_in_play_direction)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_ahead");
    kesa::test::write_vci(dir + "/a.vci", 8, 8, 8, 30, 7);
    const std::uint32_t size = vci_frame_size(8, 8, 8);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(dir + "/a.vci", true, false));
    EXPECT_TRUE(d.is_reading_ahead());
    EXPECT_EQ(d.cache_count(), 10);
    d.set_speed(0.0);
    std::vector<std::uint8_t> got;
    // Played forward across data files and the end of the file.
    for (int k = 24; k < 36; ++k) {
        ASSERT_TRUE(d.get_frame_data(k, got)) << k;
        EXPECT_EQ(got, kesa::test::vci_frame(size, k % 30)) << k;
    }
    d.set_speed(1.0);
    ASSERT_TRUE(d.get_frame_data(12, got));
    EXPECT_TRUE(wait_cached(d, 13));
    EXPECT_TRUE(wait_cached(d, 18));
    d.set_speed(-1.0);
    ASSERT_TRUE(d.get_frame_data(3, got));
    EXPECT_TRUE(wait_cached(d, 2));
    EXPECT_TRUE(wait_cached(d, 29)); // wraps to the end of the loop
    // Closing while the thread reads ahead.
    d.close();
    EXPECT_FALSE(d.is_reading_ahead());
    EXPECT_FALSE(d.get_frame_data(3, got));
}

TEST_F(vci_reader_plan, unusable_files_are_refused)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_bad");
    kesa::test::log_capture log;
    vci_media_file_decoder d;
    EXPECT_FALSE(d.open(dir + "/missing.vci"));
    EXPECT_TRUE(log.containing("Invalid media file").empty());
    const auto write_text = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    };
    const auto element = [](const std::string& tag, const std::string& value) {
        return "<" + tag + ">\n" + value + "\n</" + tag + ">\n";
    };
    const auto info = [&](const std::string& w, const std::string& frames, const std::string& block) {
        return "<vci_info>\n" + element("vci_type", "uncompressed") + element("vcd_count", "1") +
               element("video_format", "8") + element("video_width", w) + element("video_height", w) +
               element("frame_count", frames) + element("video_max_block_length", block) +
               element("frame_rate", "25") + "</vci_info>\n";
    };
    const std::string rows[] = {info("60000", "10", "10"), info("16", "0", "10"), info("16", "10", "0"),
                                info("16", "10", "-3"), info("16", "2147483647", "1"), "garbage\n"};
    int i = 0;
    for (const std::string& text : rows) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(d.open(write_text("bad" + std::to_string(i++) + ".vci", text)));
        EXPECT_FALSE(d.is_open());
        EXPECT_EQ(d.cache_count(), 0);
    }
    // A data file that is missing: opening works, the read fails and closes.
    kesa::test::write_vci(dir + "/gone.vci", 8, 8, 8, 4, 4);
    std::remove(kesa::video::vcd_file_path(dir + "/gone.vci", 0).c_str());
    ASSERT_TRUE(d.open_read_file(dir + "/gone.vci", false, false));
    std::vector<std::uint8_t> got;
    EXPECT_FALSE(d.get_frame_data(1, got));
    EXPECT_FALSE(log.containing("Open read file failed").empty());
    EXPECT_FALSE(d.is_open());
}

TEST_F(vci_reader_plan, early_stopped_recording_reads_back_exactly)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_reader_early");
    const std::string path = dir + "/early.vci";
    const std::uint32_t size = vci_frame_size(2, 32, 16);
    {
        kesa::video::uncompressed_vci_encoder e;
        ASSERT_TRUE(e.open(path, 2));
        e.set_expected_frame_count(500);
        for (int k = 0; k < 7; ++k)
            ASSERT_TRUE(e.write_frame(32, 16, kesa::test::vci_frame(size, k).data(), 0, false, false, 0.0));
        e.close();
    }
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(path, true, false));
    EXPECT_EQ(d.get_frame_count(), 7);
    std::vector<std::uint8_t> got;
    for (int k = 0; k < 7; ++k) {
        ASSERT_TRUE(d.get_frame_data(k, got));
        EXPECT_EQ(got, kesa::test::vci_frame(size, k));
    }
}
