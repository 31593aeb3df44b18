// The stored H.264 frame record: byte layout round trip, the codec-specific
// block, the length checks made before anything is allocated, and the
// software decoder fed with records cut from an ffmpeg-made stream.
#include "kesa/video/h264_frame_record.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kesa/gl/texture.h"
#include "kesa/system/file_stream.h"
#include "kesa/video/h264_hw_decoder.h"
#include "tests/support/test_support.h"
#include "tests/video/h264_vci_fixtures.h"

using kesa::video::h264_frame_record;

namespace {

std::string write_bytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = kesa::test::make_temp_subdir("h264_record") + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

h264_frame_record sample_record()
{
    h264_frame_record r;
    r.pic_width_in_mbs = 12;
    r.frame_height_in_mbs = 7;
    r.curr_pic_idx = 3;
    r.intra_pic_flag = 1;
    r.reserved[29] = 0xdeadbeef;
    EXPECT_TRUE(kesa::video::make_h264_codec_block({0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3}, r.codec_specific));
    r.slice_data = {0, 0, 0, 1, 0x65, 9, 9, 0, 0, 0, 1, 0x65, 8};
    r.slice_offsets = {0, 6};
    r.alpha_width = 3;
    r.alpha_height = 2;
    r.alpha = {1, 2, 3, 4, 5, 6};
    return r;
}

std::string read_at(const std::string& path, std::int64_t position, bool alpha, h264_frame_record& r)
{
    kesa::system::ifile_stream in;
    in.open(path, kesa::system::open_mode_in | kesa::system::open_mode_binary, 0);
    EXPECT_TRUE(in.is_open());
    return kesa::video::read_h264_frame_record(in, position, alpha, r);
}

void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
}

} // namespace

TEST(h264_frame_record, round_trip_at_an_offset_with_and_without_alpha)
{
    for (bool alpha : {false, true}) {
        std::vector<std::uint8_t> bytes(7, 0xaa);
        kesa::video::append_h264_frame_record(sample_record(), alpha, bytes);
        const std::string path = write_bytes(alpha ? "a" : "p", bytes);
        h264_frame_record r;
        ASSERT_EQ(read_at(path, 7, alpha, r), "");
        EXPECT_EQ(r.pic_width_in_mbs, 12);
        EXPECT_EQ(r.curr_pic_idx, 3);
        EXPECT_EQ(r.reserved[29], 0xdeadbeefu);
        EXPECT_EQ(r.slice_data, sample_record().slice_data);
        EXPECT_EQ(r.slice_offsets, (std::vector<std::uint32_t>{0, 6}));
        std::vector<std::uint8_t> sets;
        ASSERT_TRUE(kesa::video::h264_codec_block_parameter_sets(r.codec_specific, sets));
        EXPECT_EQ(sets.size(), 13u);
        EXPECT_EQ(r.alpha.size(), alpha ? 6u : 0u);
        EXPECT_EQ(r.alpha_width, alpha ? 3 : 0);
    }
}

TEST(h264_frame_record, lengths_are_checked_against_the_file_before_allocating)
{
    std::vector<std::uint8_t> good;
    kesa::video::append_h264_frame_record(sample_record(), true, good);
    const std::size_t len = 24, slices = 28, data_end = h264_frame_record::head_size + 13;
    struct damage {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> apply;
        const char* error;
    };
    const std::vector<damage> table = {
        {"slice length past the file", [](auto& b) { put_u32(b, len, 0xffffff00u); }, "more than the data file holds"},
        {"slice count past the file", [](auto& b) { put_u32(b, slices, 0x40000000u); }, "more than the data file holds"},
        {"no slices", [](auto& b) { put_u32(b, slices, 0); }, "holds no slice data"},
        {"no slice data", [](auto& b) { put_u32(b, len, 0); }, "holds no slice data"},
        {"slice offset past the data", [&](auto& b) { put_u32(b, data_end + 4, 13); }, "outside the 13 bytes"},
        {"alpha plane past the file", [&](auto& b) { put_u32(b, data_end + 8, 100000); }, "larger than the data file"},
        {"alpha plane of a huge side", [&](auto& b) { put_u32(b, data_end + 12, 0x7fffffff); },
         "larger than the data file"},
        {"cut inside the head", [](auto& b) { b.resize(300); }, "cut short"},
        {"cut inside the slices", [&](auto& b) { b.resize(data_end - 2); }, "more than the data file holds"},
        {"cut before the alpha size", [&](auto& b) { b.resize(data_end + 10); }, "alpha plane size"},
    };
    for (const damage& d : table) {
        SCOPED_TRACE(d.name);
        auto bytes = good;
        d.apply(bytes);
        h264_frame_record r;
        EXPECT_NE(read_at(write_bytes("damaged", bytes), 0, true, r).find(d.error), std::string::npos);
    }
    h264_frame_record r;
    const std::string path = write_bytes("good", good);
    EXPECT_NE(read_at(path, -1, true, r).find("outside the data file"), std::string::npos);
    EXPECT_NE(read_at(path, static_cast<std::int64_t>(good.size()), true, r).find("outside"), std::string::npos);
    // A 0 x 0 plane and a negative side are "no plane", not an error.
    auto none = good;
    put_u32(none, data_end + 8, static_cast<std::uint32_t>(-3));
    EXPECT_EQ(read_at(write_bytes("none", none), 0, true, r), "");
    EXPECT_TRUE(r.alpha.empty());
}

TEST(h264_frame_record, decoder_turns_records_into_nv12_equal_to_ffmpeg)
{
    KESA_REQUIRE_FFMPEG();
    constexpr int w = 64, h = 48, frames = 6;
    const std::string stream = kesa::test::make_h264_stream("record_decode", w, h, frames, 3);
    const auto reference = kesa::test::ffmpeg_frames(stream, "yuv420p");
    const auto pictures = kesa::test::split_h264_stream(kesa::test::file_bytes(stream));
    ASSERT_EQ(pictures.pictures.size(), static_cast<std::size_t>(frames));
    EXPECT_EQ(pictures.pictures[0].offsets.size(), 2u) << "two slices per picture";
    kesa::video::h264_record_decoder d;
    std::string error;
    ASSERT_TRUE(d.open(error)) << error;
    std::vector<std::uint8_t> nv12;
    for (int k = 0; k < frames; ++k) {
        h264_frame_record r;
        ASSERT_TRUE(kesa::video::make_h264_codec_block(pictures.parameter_sets, r.codec_specific));
        r.slice_data = pictures.pictures[static_cast<std::size_t>(k)].data;
        ASSERT_EQ(d.decode(r, w, h, false, nv12), "");
        const std::uint8_t* want = reference.data() + static_cast<std::size_t>(k) * w * h * 3 / 2;
        ASSERT_EQ(nv12.size(), static_cast<std::size_t>(w) * h * 3 / 2);
        EXPECT_TRUE(std::equal(want, want + w * h, nv12.begin())) << "luma of frame " << k;
        EXPECT_EQ(nv12[static_cast<std::size_t>(w) * h + 2 * 5 + 1], want[w * h + (w / 2) * (h / 2) + 5])
            << "Cr of frame " << k;
    }
    // A block without our tag (the NVIDIA driver's own layout) is refused.
    h264_frame_record r;
    r.slice_data = pictures.pictures[0].data;
    EXPECT_NE(d.decode(r, w, h, false, nv12).find("NVIDIA driver's own layout"), std::string::npos);
    EXPECT_NE(d.decode(r, 0, h, false, nv12).find("refused"), std::string::npos);
}

TEST(h264_hw_decoder_nvidia, a_decoding_thread_without_gl_answers_not_ready_at_once)
{
    // No window and no context here: the worker cannot make its own context.
    kesa::video::h264_hw_decoder_nvidia decoder({64, 48, 64, 48, 4, false});
    decoder.set_wait_timeout(std::chrono::milliseconds(2000));
    kesa::gl::texture_rectangle texture(false);
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(decoder.get_texture(texture, nullptr, 0, 100));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(texture.is_valid());
}
