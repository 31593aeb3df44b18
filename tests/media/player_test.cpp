// The media player without a GL context: which files open which decoder,
// what a player answers without one, and the frame-rate override.
#include "kesa/media/player.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/media/media_file_type.h"
#include "kesa/timing/time.h"
#include "tests/picture/picture_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/video/vci_fixtures.h"

using kesa::media::player;

namespace {

std::string write_file(const std::string& dir, const std::string& name, const std::string& content)
{
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

/// A folder of three numbered PNGs made by FFmpeg, whatever the folder's own name.
std::string image_folder(const std::string& dir)
{
    const std::string folder = dir + "/shots.mov";
    kesa::test::run_command("mkdir -p '" + folder + "'");
    const std::string cmd = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=16x8:rate=25 -frames:v 3 "
                            "-start_number 100 '" + folder + "/frame_%04d.png'";
    EXPECT_EQ(kesa::test::run_command(cmd), 0);
    return folder;
}

/// A three-frame recording of the own video container.
std::string recorded_vci(const std::string& dir)
{
    const std::string path = dir + "/clip.vci";
    kesa::test::record_vci(path, 8, 8, 4, 3);
    return path;
}

} // namespace

TEST(media_player, file_types_open_their_decoder_or_fail)
{
    const std::string dir = kesa::test::make_temp_subdir("player_types");
    kesa::picture_rgb8 small(4, 2);
    std::fill_n(small.data(), small.data_size(), 200);
    const std::string png = kesa::test::write_ppm("player_src.ppm", 4, 2,
                                                  std::vector<std::uint8_t>(small.data(), small.data() + 24));
    const std::string png_path = kesa::test::ffmpeg_convert(png, "player_still.png");

    struct row {
        std::string path;
        bool opens;
        std::int32_t kind;
        bool keeps_path;
    };
    const row rows[] = {
        {write_file(dir, "clip.m4v", "not empty"), false, -1, false},
        {write_file(dir, "sound.aiff", "not empty"), false, -1, false},
        {write_file(dir, "empty.png", ""), false, -1, true},
        {dir + "/missing.png", false, -1, true},
        {write_file(dir, "unknown.xyz", "data"), false, -1, false},
        {write_file(dir, "broken.png", "not a png"), false, -1, false},
        {png_path, true, kesa::media::media_kind_frames, true},
        {image_folder(dir), true, kesa::media::media_kind_frames, true},
        {recorded_vci(dir), true, kesa::media::media_kind_vci, true},
        {write_file(dir, "broken.vci", "not an info file"), false, -1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.path);
        player p(false);
        EXPECT_EQ(p.open(r.path, false, false, false), r.opens);
        EXPECT_EQ(p.is_open(), r.opens);
        EXPECT_EQ(p.get_media_kind(), r.kind);
        EXPECT_EQ(p.get_path(), r.keeps_path ? r.path : std::string());
        if (!r.opens) {
            EXPECT_EQ(p.get_frame_rate(), 0.0);
        }
    }
}

TEST(media_player, folder_plays_as_image_sequence)
{
    const std::string dir = kesa::test::make_temp_subdir("player_folder");
    player p(false);
    ASSERT_TRUE(p.open(image_folder(dir), false, false, false));
    EXPECT_TRUE(p.has_video());
    EXPECT_EQ(p.get_sequence_start(), 100);
    EXPECT_EQ(p.get_width(), 16);
    EXPECT_EQ(p.get_height(), 8);
    EXPECT_EQ(p.get_decoder()->get_frame_count(), 3);
}

TEST(media_player, neutral_values_without_a_decoder)
{
    player p(false);
    kesa::media::media_region zero;
    EXPECT_FALSE(p.is_open());
    EXPECT_FALSE(p.is_playing());
    EXPECT_FALSE(p.has_video());
    EXPECT_FALSE(p.has_region());
    EXPECT_EQ(p.get_speed(), 0.0);
    EXPECT_EQ(p.get_frame(false), 0);
    EXPECT_EQ(p.get_sequence_start(), 0);
    EXPECT_EQ(p.get_width(), 0);
    EXPECT_EQ(p.get_height(), 0);
    EXPECT_EQ(p.get_region(), zero);
    EXPECT_EQ(p.get_volume(), 0.0);
    EXPECT_EQ(p.get_media_kind(), -1);
    EXPECT_EQ(p.get_frame_rate(), 0.0);
    // The calls without answers are safe too.
    p.play();
    p.pause();
    p.set_speed(2.0);
    p.set_frame(5, false);
    p.set_region(0, 0, 1, 1);
    p.set_volume(0.5);
    p.set_channel_map({{0, 1}});
    p.set_audio_sync_tolerance(0.1);
    p.set_loop_start(1);
    p.set_loop_end(2);
    p.set_loop_mode(2);
    p.set_video_format(8);
    p.set_read_ahead(true);
    EXPECT_FALSE(p.async_upload(0));
    EXPECT_FALSE(p.async_upload_current());
}

TEST(media_player, frame_rate_override_replaces_the_decoder_rate_until_close)
{
    const std::string dir = kesa::test::make_temp_subdir("player_rate");
    player p(false);
    ASSERT_TRUE(p.open(image_folder(dir), false, false, false));
    const double own = static_cast<double>(kesa::timing::get_default_frame_rate()) / 1000.0;
    EXPECT_EQ(p.get_frame_rate(), own);
    p.set_frame_rate_override(25.0);
    EXPECT_EQ(p.get_frame_rate(), 25.0);
    p.close();
    EXPECT_EQ(p.get_frame_rate_override(), -1.0);
    EXPECT_EQ(p.get_frame_rate(), 0.0);
    ASSERT_TRUE(p.open(image_folder(dir), false, false, false));
    EXPECT_EQ(p.get_frame_rate(), own);
}

namespace kesa::media {

/// Puts a decoder into a player as `open` does once its decoder opened.
struct player_test_access {
    static void opened(player& p, std::shared_ptr<media_file_decoder> decoder)
    {
        p.media_file_decoder_ = std::move(decoder);
        p.decoder_opened();
    }
};

} // namespace kesa::media

namespace {

/// A decoder that records the settings the player hands it.
class option_recording_decoder : public kesa::media::media_file_decoder {
public:
    std::int32_t get_media_kind() const override { return 0; }
    void set_decoder_option(std::int32_t value) override { received.push_back(value); }
    std::vector<std::int32_t> received;
};

} // namespace

TEST(media_player, the_decoder_option_is_kept_and_handed_to_each_opened_decoder)
{
    player p(false);
    EXPECT_EQ(p.decoder_option(), -1);
    // Nothing given yet: an opened decoder is told nothing.
    auto untouched = std::make_shared<option_recording_decoder>();
    kesa::media::player_test_access::opened(p, untouched);
    EXPECT_TRUE(untouched->received.empty());
    p.close();

    // Given while closed: kept, and handed to the next decoder once it opens.
    p.decoder_option(8);
    EXPECT_EQ(p.decoder_option(), 8);
    auto first = std::make_shared<option_recording_decoder>();
    kesa::media::player_test_access::opened(p, first);
    EXPECT_EQ(first->received, std::vector<std::int32_t>{8});

    // Given while open: the open decoder gets it at once.
    p.decoder_option(3);
    EXPECT_EQ(first->received, (std::vector<std::int32_t>{8, 3}));

    // Closing and opening real files keeps the setting.
    p.close();
    const std::string dir = kesa::test::make_temp_subdir("player_option");
    ASSERT_TRUE(p.open(image_folder(dir), false, false, false));
    EXPECT_EQ(p.decoder_option(), 3);
    EXPECT_FALSE(p.open(dir + "/missing.mov", false, false, false));
    EXPECT_EQ(p.decoder_option(), 3);
    EXPECT_EQ(first->received.size(), 2u);
}

TEST(media_file_type, extension_table)
{
    using kesa::media::media_file_type_from_extension;
    const std::pair<const char*, int> rows[] = {
        {".vci", 1},  {".MOV", 3},  {".mp4", 5},   {".m4v", 6},  {".ts", 11},    {".exr", 13},
        {".JPEG", 14}, {".jpg", 14}, {".tiff", 17}, {".aif", 24}, {".wav", 25},   {".cube", 41},
        {".vc4", -1}, {"", -1},     {"png", -1},   {".apk", 36}, {".blend", 34}, {".edl", 38},
    };
    for (const auto& [ext, code] : rows)
        EXPECT_EQ(media_file_type_from_extension(ext), code) << ext;
    EXPECT_EQ(kesa::media::media_file_type_extension(1), ".vci");
    EXPECT_EQ(kesa::media::media_file_type_of_path("a.b/c"), -1);
    EXPECT_EQ(kesa::media::media_file_type_of_path("x/clip.Mp4"), 5);
}
