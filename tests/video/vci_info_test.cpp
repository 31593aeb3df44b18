// The .vci info file: both layouts read as a table of cases, the frame-size
// rule, and crafted files refused without large allocations.
#include "kesa/video/vci_info.h"

#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using kesa::video::vci_info;
using kesa::video::vci_type;

namespace {

vci_info read_text(const std::string& text)
{
    std::istringstream in(text);
    vci_info info;
    info.read(in);
    return info;
}

std::string element(const std::string& tag, const std::string& value)
{
    return "<" + tag + ">\n" + value + "\n</" + tag + ">\n";
}

std::string new_layout(const std::string& body) { return "<vci_info>\n" + body + "</vci_info>\n"; }

std::string uncompressed_body(int frames = 10, int block = 690, int vcds = 1, bool with_type = true)
{
    return (with_type ? element("vci_type", "uncompressed") : std::string()) + element("vcd_count", std::to_string(vcds)) +
           element("video_format", "2") + element("video_width", "1920") + element("video_height", "1080") +
           element("frame_count", std::to_string(frames)) + element("video_max_block_length", std::to_string(block)) +
           element("frame_rate", "29.97");
}

} // namespace

TEST(vci_info, frame_size_rule)
{
    using kesa::video::vci_frame_size;
    const struct {
        int format, w, h;
        std::uint32_t size;
    } rows[] = {
        {1, 4, 2, 24},          {9, 4, 2, 24},    {2, 1920, 1080, 3110400}, {2, 3, 3, 9 + 2},
        {10, 4, 4, 16 + 12},    {3, 4, 2, 16},    {11, 4, 2, 16},           {16, 4, 2, 16},
        {8, 4, 2, 32},          {39, 4, 2, 32},   {32, 4, 2, 48},           {38, 4, 2, 48},
        {30, 4, 2, 64},         {37, 4, 2, 64},   {40, 3, 2, 4 * 2 * 3},    {40, 32, 1, 120},
        {6, 1920, 1080, 0},     {0, 4, 4, 0},     {8, 65536, 65536, 0},     {8, -4, 4, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(vci_frame_size(r.format, r.w, r.h), r.size) << r.format << " " << r.w << "x" << r.h;
    // 1920 x 1080 YV12: 690 frames per data file, frame 690 opens file 1.
    EXPECT_EQ(kesa::video::vci_max_data_file_size / 3110400, 690u);
}

TEST(vci_info, round_trip_with_split_parameters_and_primaries)
{
    vci_info info;
    info.type = vci_type::uncompressed;
    info.video_format = 8;
    info.video_width = 64;
    info.video_height = 32;
    info.frame_count = 12;
    info.vcd_count = 1;
    info.video_max_block_length = 100;
    info.frame_rate = 29.97;
    info.file_path = "/some folder/with blanks";
    info.base_name = "my clip";
    info.sequence_start = 7;
    info.color_info = kesa::color_correction::primaries_chromaticities(8);
    auto split = std::make_shared<kesa::video::vci_split_parameters>();
    *split = {128, 64, 64, 32, 64, 0};
    info.split_parameters = split;
    std::stringstream s;
    info.write(s);
    vci_info back;
    back.read(s);
    EXPECT_TRUE(back.is_valid());
    EXPECT_EQ(back.video_format, 8);
    EXPECT_EQ(back.get_displayed_width(), 64);
    EXPECT_EQ(back.original_video_width, 64); // 0 in the file becomes the displayed width
    EXPECT_EQ(back.get_frame_count(), 12);
    EXPECT_EQ(back.video_max_block_length, 100);
    EXPECT_DOUBLE_EQ(back.frame_rate, 29.97);
    EXPECT_EQ(back.file_path, info.file_path);
    EXPECT_EQ(back.base_name, info.base_name);
    EXPECT_EQ(back.sequence_start, 7u);
    EXPECT_EQ(kesa::color_correction::find_standard_primaries(back.color_info), 8);
    ASSERT_TRUE(back.split_parameters);
    EXPECT_EQ(back.split_parameters->stream_start_x, 64);
    EXPECT_EQ(back.split_parameters->video_width, 128);
}

TEST(vci_info, layouts_and_edge_cases)
{
    struct row {
        const char* what;
        std::string text;
        std::function<void(const vci_info&)> check;
    };
    const row rows[] = {
        {"new layout without color_info is Rec-601_525", new_layout(uncompressed_body()),
         [](const vci_info& i) { EXPECT_EQ(kesa::color_correction::find_standard_primaries(i.color_info), 2); }},
        {"positive original width kept", new_layout(uncompressed_body() + element("original_video_width", "4000")),
         [](const vci_info& i) {
             EXPECT_EQ(i.original_video_width, 4000);
             EXPECT_EQ(i.original_video_height, 1080);
         }},
        {"h264 sets vcd_count 1", new_layout(element("vci_type", "h264")),
         [](const vci_info& i) {
             EXPECT_EQ(i.type, vci_type::h264);
             EXPECT_EQ(i.vcd_count, 1);
         }},
        {"a later vcd_count overrides", new_layout(element("vci_type", "h264") + element("vcd_count", "3")),
         [](const vci_info& i) { EXPECT_EQ(i.vcd_count, 3); }},
        {"unknown kind keeps the kind", new_layout(element("vci_type", "mpeg") + uncompressed_body(10, 690, 1, false)),
         [](const vci_info& i) { EXPECT_EQ(i.type, vci_type::uncompressed); }},
        {"codec_specific of an uncompressed file is not parsed",
         new_layout(uncompressed_body() + "<codec_specific>\n<h264_info>\n</h264_info>\n</codec_specific>\n"),
         [](const vci_info& i) { EXPECT_FALSE(i.h264_info); }},
        {"unknown elements are skipped", new_layout(element("future", "5") + uncompressed_body()),
         [](const vci_info& i) { EXPECT_EQ(i.frame_count, 10); }},
        {"unknown primaries fall back to Rec-709",
         new_layout("<color_info>\n" + element("primaries", "Mars") + "</color_info>\n" + uncompressed_body()),
         [](const vci_info& i) { EXPECT_EQ(kesa::color_correction::find_standard_primaries(i.color_info), 0); }},
        {"older layout, uncompressed with frame rate",
         "<vcd_count>\n2\n</vcd_count>\n8 64 32 700 690\nline\nline\n0\n<frame_rate>\n25\n</frame_rate>\n",
         [](const vci_info& i) {
             EXPECT_EQ(i.vcd_count, 2);
             EXPECT_EQ(i.video_format, 8);
             EXPECT_EQ(i.get_frame_count(), 700);
             EXPECT_DOUBLE_EQ(i.frame_rate, 25.0);
             EXPECT_EQ(i.original_video_width, 64);
             EXPECT_EQ(kesa::color_correction::find_standard_primaries(i.color_info), 0);
         }},
        {"older layout without vcd_count", "<vci_type>\naci\n</vci_type>\n<frame_count>\n44100\n</frame_count>\n",
         [](const vci_info& i) {
             EXPECT_EQ(i.type, vci_type::aci);
             EXPECT_EQ(i.vcd_count, 0);
             EXPECT_EQ(i.frame_count, 44100);
         }},
        {"older layout with split parameters", "8 64 32 1 1\na\nb\n1\n128 64 64 32 64 0\n",
         [](const vci_info& i) {
             ASSERT_TRUE(i.split_parameters);
             EXPECT_EQ(i.split_parameters->stream_start_x, 64);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        r.check(read_text(r.text));
    }
}

TEST(vci_info, h264_info_round_trip_and_crafted_counts)
{
    vci_info info;
    info.type = vci_type::h264;
    info.vcd_count = 1;
    auto h = std::make_shared<kesa::video::vci_h264_info>();
    const std::int32_t area[4] = {0, 0, 1280, 720};
    std::memcpy(h->video_format.data() + 24, area, 16);
    h->frame_offsets = {0, 1000, 2500};
    info.h264_info = h;
    std::stringstream s;
    info.write(s);
    vci_info back;
    back.read(s);
    ASSERT_TRUE(back.h264_info);
    EXPECT_EQ(back.get_frame_count(), 3);
    EXPECT_EQ(back.get_displayed_width(), 1280);
    EXPECT_EQ(back.get_displayed_height(), 720);
    EXPECT_EQ(back.h264_info->frame_offsets[2], 2500u);

    // num_frames far beyond what the file holds: refused before allocation.
    kesa::test::log_capture log;
    const vci_info crafted = read_text(new_layout(element("vci_type", "h264") + "<codec_specific>\n<h264_info>\n" +
                                                  element("num_frames", "2305843009213693951") +
                                                  "</h264_info>\n</codec_specific>\n"));
    EXPECT_FALSE(crafted.is_valid());
    EXPECT_FALSE(crafted.h264_info);
    // offsets before num_frames: the assertion, no offsets read.
    const vci_info early = read_text(new_layout(element("vci_type", "h264") +
                                                "<codec_specific>\n<h264_info>\n<frame_offsets>\n</frame_offsets>\n"
                                                "</h264_info>\n</codec_specific>\n"));
    ASSERT_TRUE(early.h264_info);
    EXPECT_TRUE(early.h264_info->frame_offsets.empty());
    EXPECT_FALSE(log.containing("num_frames != 0").empty());
}

TEST(vci_info, values_that_would_size_anything_wrongly_are_refused)
{
    const std::pair<const char*, std::string> rows[] = {
        {"huge size", new_layout(element("vci_type", "uncompressed") + element("vcd_count", "1") +
                                 element("video_format", "8") + element("video_width", "65536") +
                                 element("video_height", "65536") + element("frame_count", "1") +
                                 element("video_max_block_length", "1"))},
        {"negative width", new_layout(uncompressed_body() + element("video_width", "-1920"))},
        {"no frame size", new_layout(uncompressed_body() + element("video_format", "6"))},
        {"block length 0", new_layout(uncompressed_body(10, 0))},
        {"negative block length", new_layout(uncompressed_body(10, -5))},
        {"negative frame count", new_layout(uncompressed_body(-1))},
        {"too few data files", new_layout(uncompressed_body(1000, 690, 1))},
        {"negative vcd_count", new_layout(uncompressed_body(10, 690, -1))},
    };
    for (const auto& [what, text] : rows)
        EXPECT_FALSE(read_text(text).is_valid()) << what;
    EXPECT_TRUE(read_text(new_layout(uncompressed_body(1000, 690, 2))).is_valid());
}
