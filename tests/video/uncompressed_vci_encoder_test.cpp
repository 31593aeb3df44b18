// The uncompressed recorder: what it writes reads back through the info
// reader, FFmpeg reads the data files as raw video of the matching pixel
// format, and a recording stopped early describes exactly what it wrote.
#include "kesa/video/uncompressed_vci_encoder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "kesa/system/file_structure.h"
#include "kesa/video/vci_info.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"

using kesa::video::uncompressed_vci_encoder;
using kesa::video::vci_info;

namespace {

constexpr int width = 64;
constexpr int height = 32;

vci_info read_info(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    vci_info info;
    info.read(in);
    return info;
}

std::vector<std::uint8_t> frame(std::uint32_t size, int k)
{
    std::vector<std::uint8_t> f(size);
    for (std::uint32_t i = 0; i < size; ++i)
        f[i] = static_cast<std::uint8_t>(i * 3 + k * 17);
    return f;
}

/// Frames FFmpeg counts in a data file read as raw video.
std::string ffprobe_frames(const std::string& vcd, const std::string& pix_fmt, int w, int h)
{
    const std::string out = vcd + ".count";
    const std::string cmd = "ffprobe -v error -f rawvideo -pixel_format " + pix_fmt + " -video_size " +
                            std::to_string(w) + "x" + std::to_string(h) +
                            " -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 '" +
                            vcd + "' > '" + out + "'";
    EXPECT_EQ(kesa::test::run_command(cmd), 0) << cmd;
    std::ifstream in(out);
    std::string n;
    in >> n;
    return n;
}

} // namespace

TEST(uncompressed_vci_encoder, every_format_round_trips)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_record");
    struct row {
        int format;
        const char* pix_fmt; // FFmpeg's name of the same layout, or null
    };
    const row rows[] = {{1, "bgr24"},  {9, "rgb24"},      {2, "yuv420p"}, {10, nullptr},     {3, "uyvy422"},
                        {11, nullptr}, {16, nullptr},     {8, "bgra"},    {39, nullptr},     {32, "rgb48le"},
                        {38, nullptr}, {30, "rgba64le"},  {37, nullptr},  {40, nullptr}};
    constexpr int frames = 5;
    for (const row& r : rows) {
        SCOPED_TRACE(r.format);
        const std::string path = dir + "/clip_" + std::to_string(r.format) + ".vci";
        uncompressed_vci_encoder e;
        ASSERT_TRUE(e.open(path, r.format));
        e.set_frame_rate(25.0);
        e.set_expected_frame_count(frames);
        const std::uint32_t size = kesa::video::vci_frame_size(r.format, width, height);
        ASSERT_GT(size, 0u);
        for (int k = 0; k < frames; ++k)
            ASSERT_TRUE(e.write_frame(width, height, frame(size, k).data(), 0, false, false, 0.0));
        e.finish();
        e.close();

        const vci_info info = read_info(path);
        EXPECT_TRUE(info.is_valid());
        EXPECT_EQ(info.video_format, r.format);
        EXPECT_EQ(info.get_displayed_width(), width);
        EXPECT_EQ(info.get_frame_count(), frames);
        EXPECT_EQ(info.vcd_count, 1);
        EXPECT_EQ(info.video_max_block_length, static_cast<std::int32_t>((1u << 31) / size));
        EXPECT_DOUBLE_EQ(info.frame_rate, 25.0);
        const std::string vcd = kesa::video::vcd_file_path(path, 0);
        const std::vector<std::uint8_t> bytes = kesa::test::read_bytes(vcd);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(size) * frames);
        for (int k = 0; k < frames; ++k)
            EXPECT_TRUE(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(k) * size,
                                   bytes.begin() + static_cast<std::ptrdiff_t>(k + 1) * size, frame(size, k).begin()))
                << "frame " << k;
        if (r.pix_fmt) {
            EXPECT_EQ(ffprobe_frames(vcd, r.pix_fmt, width, height), std::to_string(frames));
        }
    }
}

TEST(uncompressed_vci_encoder, early_stop_describes_what_was_written)
{
    const std::string dir = kesa::test::make_temp_subdir("vci_early");
    const std::uint32_t size = kesa::video::vci_frame_size(2, width, height);
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        const std::string path = dir + "/early" + std::to_string(how) + ".vci";
        uncompressed_vci_encoder e;
        ASSERT_TRUE(e.open(path, 2));
        e.set_expected_frame_count(1000);
        for (int k = 0; k < 10; ++k)
            ASSERT_TRUE(e.write_frame(width, height, frame(size, k).data(), 0, false, false, 0.0));
        // While recording the info announces the frames expected.
        EXPECT_EQ(read_info(path).get_frame_count(), 1000);
        if (how == 0)
            e.finish();
        else if (how == 1)
            e.close();
        else
            ASSERT_TRUE(e.open(dir + "/next.vci", 2)); // ends the first recording
        const vci_info info = read_info(path);
        EXPECT_TRUE(info.is_valid());
        EXPECT_EQ(info.get_frame_count(), 10);
        EXPECT_EQ(info.vcd_count, 1);
        EXPECT_EQ(kesa::system::get_file_size(kesa::video::vcd_file_path(path, 0)),
                  static_cast<std::uint64_t>(size) * 10);
        EXPECT_EQ(kesa::system::get_file_size(path + ".tmp"), 0u);
    }
}

TEST(uncompressed_vci_encoder, failures)
{
    kesa::test::log_capture log;
    uncompressed_vci_encoder e;
    EXPECT_FALSE(e.open("", 2));
    EXPECT_FALSE(log.containing("ouput_filename is empty").empty());
    EXPECT_FALSE(e.is_valid());
    const std::uint32_t size = kesa::video::vci_frame_size(8, 4, 4);
    const std::vector<std::uint8_t> f(size, 1);
    EXPECT_FALSE(e.write_frame(4, 4, f.data(), 0, false, false, 0.0));

    ASSERT_TRUE(e.open(kesa::test::make_temp_subdir("vci_fail") + "/no/such/folder/x.vci", 8));
    EXPECT_FALSE(e.write_frame(4, 4, f.data(), 0, false, false, 0.0));
    EXPECT_FALSE(log.containing("Open write file failed").empty());
    EXPECT_FALSE(e.is_valid());
    EXPECT_FALSE(e.write_frame(4, 4, f.data(), 0, false, false, 0.0));
}

// A full file system: the test runs itself again in a private mount
// namespace with a small tmpfs, where the recording must fail with its
// error and describe exactly the frames that reached the disk.
TEST(uncompressed_vci_encoder, full_file_system_fails_the_recording)
{
    const char* tmpfs = std::getenv("KESA_TEST_SMALL_TMPFS");
    if (!tmpfs) {
        const std::string dir = kesa::test::make_temp_subdir("vci_full");
        char exe[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
        const std::string cmd = "unshare -rm sh -c \"mount -t tmpfs -o size=256k tmpfs '" + dir +
                                "' && KESA_TEST_SMALL_TMPFS='" + dir + "' exec '" + exe +
                                "' --gtest_filter=uncompressed_vci_encoder.full_file_system_fails_the_recording\"";
        EXPECT_EQ(kesa::test::run_command(cmd), 0) << cmd;
        return;
    }
    kesa::test::log_capture log;
    const std::string path = std::string(tmpfs) + "/full.vci";
    const std::uint32_t size = kesa::video::vci_frame_size(8, 128, 128); // 64 KiB
    uncompressed_vci_encoder e;
    ASSERT_TRUE(e.open(path, 8));
    e.set_expected_frame_count(100);
    int written = 0;
    for (int k = 0; k < 100; ++k) {
        if (!e.write_frame(128, 128, frame(size, k).data(), 0, true, false, 0.0))
            break;
        ++written;
    }
    EXPECT_LT(written, 100);
    EXPECT_FALSE(e.is_valid());
    EXPECT_FALSE(log.containing("write failed").empty());
    e.close();
    const vci_info info = read_info(path);
    EXPECT_EQ(info.get_frame_count(), written);
    EXPECT_EQ(kesa::system::get_file_size(kesa::video::vcd_file_path(path, 0)),
              static_cast<std::uint64_t>(size) * written);
}
