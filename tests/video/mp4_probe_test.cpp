// The box probes: sample descriptions (frame size, depth and alpha) of
// generated movies and crafted bytes, the CineForm track's sample duration
// in a two-track file, and crafted box trees that must end the walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kesa/video/mp4_probe.h"
#include "tests/video/media_fixtures.h"

using namespace kesa::video;
namespace test = kesa::test;
using bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t fourcc(const char* s)
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

void be32(bytes& b, std::uint64_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> s));
}

/// A box of `type` around `content`, with the size field given or the true size.
bytes box(const char* type, const bytes& content, std::int64_t size = -1)
{
    bytes b;
    be32(b, size >= 0 ? static_cast<std::uint64_t>(size) : content.size() + 8);
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), content.begin(), content.end());
    return b;
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

TEST(mp4_probe, sample_description_bytes)
{
    bytes d(100, 0);
    d[48] = 7, d[49] = 128, d[50] = 4, d[51] = 56, d[99] = 32;
    std::uint32_t w = 0, h = 0;
    EXPECT_EQ(parse_mp4_sample_description(d.data(), d.size(), w, h), 32);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);

    d[48] = 0, d[49] = 8; // a width of 8 or less is ignored
    w = h = 0;
    parse_mp4_sample_description(d.data(), d.size(), w, h);
    EXPECT_EQ(w, 0u);
    // Too few bytes for a depth (fewer than 100), or for a size (fewer than 53).
    d[49] = 200;
    EXPECT_EQ(parse_mp4_sample_description(d.data(), 99, w, h), 0);
    EXPECT_EQ(w, 200u);
    w = 0;
    parse_mp4_sample_description(d.data(), 52, w, h);
    EXPECT_EQ(w, 0u);
}

TEST(mp4_probe, prores_4444_depth_gives_alpha)
{
    KESA_REQUIRE_FFMPEG();
    const std::string with = test::make_media(
        "probe_4444a.mov", "-f lavfi -i testsrc2=size=80x36:rate=25:duration=0.2,format=yuva444p10le -c:v prores_ks "
                           "-profile:v 4444 -pix_fmt yuva444p10le");
    const std::string without = test::make_media(
        "probe_4444.mov",
        "-f lavfi -i testsrc2=size=80x36:rate=25:duration=0.2 -c:v prores_ks -profile:v 4444 -pix_fmt yuv444p10le");
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(parse_mp4_metadata(with, w, h));
    EXPECT_EQ(w, 80u);
    EXPECT_EQ(h, 36u);
    EXPECT_FALSE(parse_mp4_metadata(without, w, h));
    EXPECT_FALSE(parse_mp4_metadata(test::media_dir() + "/no such file.mov", w, h));
}

TEST(mp4_probe, two_track_file_gives_the_cineform_track)
{
    KESA_REQUIRE_FFMPEG();
    const std::string path = test::make_media(
        "two_tracks.mov", "-f lavfi -i testsrc2=size=64x48:rate=24:duration=0.5 -f lavfi -i "
                          "testsrc2=size=64x48:rate=25:duration=0.5 -map 0:v -map 1:v -c:v:0 libx264 -c:v:1 cfhd");
    ASSERT_EQ(test::ffprobe(path, "codec_tag_string", "v:0"), "avc1");
    ASSERT_EQ(test::ffprobe(path, "codec_tag_string", "v:1"), "CFHD");
    const auto probe = mp4_track_probe(path, fourcc("vide"), fourcc("CFHD"));
    ASSERT_TRUE(probe);
    ASSERT_TRUE(probe->found);
    ASSERT_GT(probe->sample_duration, 0u);
    EXPECT_DOUBLE_EQ(static_cast<double>(probe->time_scale) / probe->sample_duration,
                     test::parse_rate(test::ffprobe(path, "avg_frame_rate", "v:1")));
    EXPECT_EQ(probe->sample_sizes.size(), 13u); // 0.5 s at 25 frames per second
    EXPECT_FALSE(probe->chunk_offsets.empty());

    EXPECT_FALSE(mp4_track_probe(test::media_dir() + "/missing.mov", fourcc("vide"), fourcc("CFHD")));
}

TEST(mp4_probe, crafted_box_trees_end)
{
    const bytes hdlr = box("hdlr", cat({bytes(8, 0), {'v', 'i', 'd', 'e'}, bytes(12, 0)}));
    const bytes stsd = box("stsd", cat({bytes(4, 0), {0, 0, 0, 1}, {0, 0, 0, 16}, {'C', 'F', 'H', 'D'}}));
    bytes huge_stts_content = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 2, 0, 0, 3, 0xe8};
    const bytes stts = box("stts", huge_stts_content);
    const bytes stco_huge = box("stco", {0, 0, 0, 0, 0x40, 0, 0, 0});
    const bytes trak = box("trak", cat({hdlr, box("stbl", cat({stsd, stts, stco_huge}))}));

    struct crafted {
        const char* what;
        bytes file;
    };
    const std::vector<crafted> cases = {
        {"size 0 (to the end of the file)", cat({box("moov", trak), box("free", bytes(20, 1), 0)})},
        {"box smaller than its header", cat({box("moov", trak), box("skip", {}, 3), box("moov", trak)})},
        {"box past the end of the file", cat({box("moov", trak, 1 << 30)})},
        {"64-bit size of 0", cat({box("moov", {}, 1), bytes(8, 0)})},
        {"bad first type", cat({box("\x01\x02\x03\x04", bytes(16, 0)), box("moov", trak)})},
        {"bad type right after an empty container", cat({box("trak", {}), box("\x01xyz", bytes(8, 0))})},
        {"bad type inside an alis", cat({box("alis", box("\xff\xff\xff\xff", bytes(4, 0))), box("moov", trak)})},
        {"truncated header", bytes{0, 0, 0}},
    };
    for (const auto& c : cases) {
        int visits = 0;
        walk_mp4_boxes(mp4_memory_source(c.file.data(), c.file.size()), [&](const mp4_box&) {
            return ++visits < 10000;
        });
        EXPECT_LT(visits, 100) << c.what;
        mp4_track_probe_result r;
        mp4_track_probe(mp4_memory_source(c.file.data(), c.file.size()), fourcc("vide"), fourcc("CFHD"), r);
        // Counts beyond the box never allocate.
        EXPECT_TRUE(r.chunk_offsets.empty()) << c.what;
    }
    // The well-formed tree with a truthful stts gives its duration.
    const bytes good_stts = box("stts", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 3, 0xe8});
    const bytes mdhd = box("mdhd", cat({bytes(12, 0), {0, 0, 0x5d, 0xc0}, {0, 0, 0x4e, 0x20}}));
    const bytes file = box("moov", box("trak", cat({box("mdia", cat({mdhd, hdlr, box("minf",
                                                                    box("stbl", cat({stsd, good_stts})))}))})));
    mp4_track_probe_result r;
    mp4_track_probe(mp4_memory_source(file.data(), file.size()), fourcc("vide"), fourcc("CFHD"), r);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.time_scale, 24000u);
    EXPECT_EQ(r.sample_duration, 1000u);
    EXPECT_FLOAT_EQ(r.total_seconds, 20000.0f / 24000.0f);
}
