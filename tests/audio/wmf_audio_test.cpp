// The FFmpeg-backed audio decoder and the extraction into the own
// container: samples equal FFmpeg's own float decode, ffprobe reads the
// .acd with the header's values, the progress record cancels and pauses,
// and the pair plays through the .aci player.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "kesa/audio/aci_media_file_decoder.h"
#include "kesa/audio/wmf_audio_file_decoder.h"
#include "kesa/media/conversion_progress.h"
#include "kesa/media/player.h"
#include "kesa/system/directory_operations.h"
#include "kesa/video/wmf_media_file_decoder.h"
#include "tests/video/media_fixtures.h"

using kesa::audio::wmf_audio_file_decoder;
using kesa::media::conversion_progress;
namespace test = kesa::test;

namespace {

kesa::audio::aci_header read_header(const std::string& aci)
{
    kesa::audio::aci_header h;
    std::ifstream in(aci);
    h.read(in);
    return h;
}

std::vector<std::uint8_t> ffmpeg_f32le(const std::string& path)
{
    const std::string raw = path + ".f32le";
    const std::string cmd =
        "ffmpeg -v error -nostdin -y -i '" + path + "' -map 0:a:0 -f f32le -c:a pcm_f32le '" + raw + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return test::file_bytes(raw);
}

const char* const tone = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.5 -f lavfi -i "
                         "sine=frequency=660:sample_rate=48000:duration=1.5 -filter_complex amerge=inputs=2";

} // namespace

class wmf_audio_file : public ::testing::TestWithParam<const char*> {};

TEST_P(wmf_audio_file, extracts_what_ffmpeg_decodes)
{
    KESA_REQUIRE_FFMPEG();
    const std::string name = std::string("tone.") + GetParam();
    std::string args = tone;
    if (name == "tone.mp3")
        args += " -c:a libmp3lame";
    const std::string path = test::make_media(name, args);
    wmf_audio_file_decoder d;
    ASSERT_TRUE(d.open(path));
    EXPECT_EQ(d.get_media_kind(), 5);
    EXPECT_EQ(d.get_frame_rate(), 48000.0);
    EXPECT_EQ(d.get_channel_count(), 2);
    // Length rounded down to whole seconds, plus one second.
    EXPECT_EQ(d.get_frame_count(), 2 * 48000);
    EXPECT_DOUBLE_EQ(d.get_duration(), 2.0);
    EXPECT_EQ(d.get_frame(false), 0);

    const std::string stem = test::media_dir() + "/extracted_" + GetParam();
    conversion_progress progress;
    ASSERT_TRUE(d.extract_audio(stem + ".aci", stem + ".acd", progress));
    EXPECT_GT(progress.progress, 0.5);

    const std::vector<std::uint8_t> expected = ffmpeg_f32le(path);
    const std::vector<std::uint8_t> ours = test::file_bytes(stem + ".acd");
    ASSERT_EQ(ours.size(), expected.size());
    EXPECT_TRUE(ours == expected) << "the samples differ from FFmpeg's own decode";
    const auto header = read_header(stem + ".aci");
    EXPECT_EQ(header.sample_rate, 48000u);
    EXPECT_EQ(header.channels, 2u);
    EXPECT_EQ(header.bytes_per_frame, 4u);
    EXPECT_TRUE(header.is_float);
    EXPECT_EQ(header.frame_count * 8, ours.size());

    // ffprobe reads the samples as raw f32le with the header's rate and channels.
    const std::string probe_args = "-f f32le -ar " + std::to_string(header.sample_rate) + " -ac " +
                                   std::to_string(header.channels) + " -count_packets";
    EXPECT_EQ(test::ffprobe(stem + ".acd", "channels", "a:0", probe_args), "2");
    EXPECT_NEAR(std::atof(test::ffprobe(stem + ".acd", "duration", "", probe_args).c_str()),
                static_cast<double>(header.frame_count) / header.sample_rate, 1e-3);

    // The pair plays through the .aci player.
    kesa::audio::aci_media_file_decoder aci;
    ASSERT_TRUE(aci.open_file(stem, false));
    EXPECT_EQ(aci.get_frame_count(), static_cast<std::int32_t>(header.frame_count));
    EXPECT_EQ(aci.get_channel_count(), 2);
}

INSTANTIATE_TEST_SUITE_P(formats, wmf_audio_file, ::testing::Values("wav", "mp3", "m4a"));

TEST(wmf_audio_extraction, cancel_leaves_an_earlier_pair_and_no_partial_files)
{
    KESA_REQUIRE_FFMPEG();
    const std::string path = test::make_media("tone.wav", tone);
    wmf_audio_file_decoder d;
    ASSERT_TRUE(d.open(path));
    const std::string stem = test::media_dir() + "/cancelled";
    {
        std::ofstream(stem + ".aci") << "earlier header";
        std::ofstream(stem + ".acd") << "earlier samples";
    }
    conversion_progress progress;
    progress.state = conversion_progress::cancel;
    EXPECT_FALSE(d.extract_audio(stem + ".aci", stem + ".acd", progress));
    std::ifstream aci(stem + ".aci");
    std::stringstream text;
    text << aci.rdbuf();
    EXPECT_EQ(text.str(), "earlier header");
    EXPECT_FALSE(kesa::system::file_exists(stem + ".aci.part"));
    EXPECT_FALSE(kesa::system::file_exists(stem + ".acd.part"));

    // A closed decoder refuses at once.
    wmf_audio_file_decoder closed;
    conversion_progress p2;
    EXPECT_FALSE(closed.extract_audio(stem + ".aci", stem + ".acd", p2));
}

TEST(wmf_audio_extraction, pause_holds_until_released)
{
    KESA_REQUIRE_FFMPEG();
    const std::string path = test::make_media("tone.wav", tone);
    wmf_audio_file_decoder d;
    ASSERT_TRUE(d.open(path));
    const std::string stem = test::media_dir() + "/paused";
    conversion_progress progress;
    progress.state = conversion_progress::pause;
    auto run = std::async(std::launch::async, [&] { return d.extract_audio(stem + ".aci", stem + ".acd", progress); });
    // The extraction reports its first block, then waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(progress.mutex);
            if (progress.progress > 0.0)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    {
        std::lock_guard lock(progress.mutex);
        EXPECT_LT(progress.progress, 0.5);
        progress.state = conversion_progress::run;
    }
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(run.get());
    EXPECT_EQ(read_header(stem + ".aci").frame_count, 72000u);
}

TEST(wmf_audio_extraction, a_movie_hands_its_sound_over_and_the_player_picks_the_decoders)
{
    KESA_REQUIRE_FFMPEG();
    const std::string movie = test::make_media(
        "with_sound.mp4", std::string("-f lavfi -i testsrc2=size=64x48:rate=24:duration=1 ") + tone +
                              " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest");
    kesa::video::wmf_media_file_decoder v;
    ASSERT_TRUE(v.open(movie));
    ASSERT_TRUE(v.has_audio());
    const std::string stem = test::media_dir() + "/movie_sound";
    conversion_progress progress;
    ASSERT_TRUE(v.extract_audio(stem + ".aci", stem + ".acd", progress));
    EXPECT_EQ(test::file_bytes(stem + ".acd"), ffmpeg_f32le(movie));
    // Reading the sound did not move the picture.
    EXPECT_EQ(v.get_frame(false), 0);

    kesa::media::player player(false);
    EXPECT_TRUE(player.open(test::make_media("tone.wav", tone), false, false, false));
    EXPECT_EQ(player.get_media_kind(), 5);
    EXPECT_TRUE(player.open(movie, false, false, false));
    EXPECT_EQ(player.get_media_kind(), 4);
    EXPECT_EQ(player.get_width(), 64);
}
