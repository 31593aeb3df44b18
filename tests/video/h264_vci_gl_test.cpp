// H.264 .vci containers through the reader and the decoder's worker: each
// delivered texture against ffmpeg's decode of the same stream after the
// BT.601 conversion, with the prefetch, a seek, toggle 49, the alpha plane,
// a pooled decoder reused for another file, and damaged records.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/cuda/cuvid_decoder_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/system/file_stream.h"
#include "kesa/video/h264_hw_decoder.h"
#include "kesa/video/vci_media_file_decoder.h"
#include "tests/gl/gl_test_support.h"
#include "tests/video/h264_vci_fixtures.h"

using kesa::gl::cuda::cuvid_decoder_manager;
using kesa::video::vci_media_file_decoder;

namespace {

constexpr int w = 192, h = 112, frames = 12;

/// Pixels whose colour is more than 2 codes from reference frame `k`, or
/// whose alpha differs from `alpha(x, y)` by more than 1.
int mismatches(kesa::gl::texture& t, const std::vector<std::uint8_t>& reference, int k,
               const std::function<int(int, int)>& alpha)
{
    if (t.get_width() != w || t.get_height() != h)
        return -1;
    const auto rgba = kesa::test::texture_rgba(t);
    const std::uint8_t* i420 = reference.data() + static_cast<std::size_t>(k) * w * h * 3 / 2;
    int bad = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
            const auto want = kesa::test::bt601_rgb(i420, w, h, x, y);
            bool ok = std::abs(alpha(x, y) - p[3]) <= 1;
            for (int c = 0; c < 3; ++c)
                ok = ok && std::abs(want[static_cast<std::size_t>(c)] - p[c]) <= 2;
            bad += ok ? 0 : 1;
        }
    return bad;
}

int opaque(int, int) { return 255; }

/// Changes the data file of the container at `path`; `damage` gets its bytes
/// and the frame offsets.
void damage_data(const std::string& path,
                 const std::function<void(std::vector<std::uint8_t>&, const std::vector<std::uint64_t>&)>& damage)
{
    kesa::video::vci_info info;
    {
        std::ifstream in(path, std::ios::binary);
        info.read(in);
    }
    ASSERT_TRUE(info.h264_info);
    const std::string data_path = kesa::video::vcd_file_path(path, 0);
    auto data = kesa::test::file_bytes(data_path);
    damage(data, info.h264_info->frame_offsets);
    std::ofstream out(data_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

/// A data file whose reads wait while its gate is closed, as slow storage
/// holds the decoding thread. The wait is bounded so a failing test cannot
/// leave the thread stuck.
class gated_stream final : public kesa::system::ifile_stream_base {
public:
    explicit gated_stream(const std::string& path)
    {
        file_.open(path, kesa::system::open_mode_in | kesa::system::open_mode_binary, 0);
    }
    void set_open(bool open)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = open;
        }
        changed_.notify_all();
    }
    /// True once a read waited at the closed gate.
    bool wait_for_a_held_read()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return held_; });
    }

    void read_file(void* buffer, std::uint64_t count) override
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            held_ = held_ || !open_;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::seconds(30), [this] { return open_; });
        }
        file_.read_file(buffer, count);
    }
    void open(const std::string& path, std::int32_t mode, std::uint32_t flags) override { file_.open(path, mode, flags); }
    void close() override { file_.close(); }
    void clear() override { file_.clear(); }
    std::uint64_t size() const override { return file_.size(); }
    std::uint64_t gcount() const override { return file_.gcount(); }
    std::uint64_t tellg() const override { return file_.tellg(); }
    bool seekg(std::int64_t offset, std::int32_t direction) override { return file_.seekg(offset, direction); }
    void seekg(std::uint64_t position) override { file_.seekg(position); }
    bool is_open() const override { return file_.is_open(); }
    bool eof() const override { return file_.eof(); }
    bool good() const override { return file_.good(); }
    bool fail() const override { return file_.fail(); }

private:
    kesa::system::ifile_stream file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    bool held_ = false;
};

class h264_vci_gl : public kesa::test::texture_fixture {
protected:
    void SetUp() override
    {
        KESA_REQUIRE_FFMPEG();
        texture_fixture::SetUp();
        dual_pbo_ = kesa::config_singleton::get_toggle(kesa::menu_cs_vci_dual_pbo);
        delayed_ = kesa::config_singleton::get_toggle(kesa::menu_cs_cuvid_async_decode);
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, false);
        kesa::config_singleton::set_toggle(kesa::menu_cs_cuvid_async_decode, false);
        cuvid_decoder_manager::destroy_instance();
        dir_ = kesa::test::make_temp_subdir("h264_vci");
    }
    void TearDown() override
    {
        if (!main_)
            return;
        cuvid_decoder_manager::destroy_instance(); // pooled decoders go while the context is current
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, dual_pbo_);
        kesa::config_singleton::set_toggle(kesa::menu_cs_cuvid_async_decode, delayed_);
        texture_fixture::TearDown();
    }

    /// The stream of `seed`, its reference frames, and a container of it.
    std::string make(const std::string& name, int seed, bool alpha, std::vector<std::uint8_t>& reference,
                     const std::function<bool(int)>& no_alpha = {})
    {
        const std::string stream = kesa::test::make_h264_stream("h264_" + std::to_string(seed), w, h, frames, 4, seed);
        reference = kesa::test::ffmpeg_frames(stream, "yuv420p");
        EXPECT_EQ(reference.size(), static_cast<std::size_t>(frames) * w * h * 3 / 2);
        const std::string path = dir_ + "/" + name + ".vci";
        EXPECT_TRUE(kesa::test::write_h264_vci(path, stream, w, h, alpha, no_alpha));
        return path;
    }

    std::string dir_;

private:
    bool dual_pbo_ = false;
    bool delayed_ = false;
};

} // namespace

TEST_F(h264_vci_gl, frames_equal_ffmpeg_with_prefetch_seek_and_alpha)
{
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "h264_alpha" : "h264");
        std::vector<std::uint8_t> reference;
        // Frames 0 and 3 store a 0 x 0 alpha plane.
        const std::string path =
            make(alpha ? "alpha" : "plain", 0, alpha, reference, [](int k) { return k == 0 || k == 3; });
        vci_media_file_decoder d;
        ASSERT_TRUE(d.open_read_file(path, true, false));
        EXPECT_EQ(d.get_frame_count(), frames);
        d.set_speed(0.0);
        kesa::gl::texture_rectangle t(false);
        // 0 to 4 in order (each found as the prefetch), then a seek to the key frame 8 and on.
        for (int k : {0, 1, 2, 3, 4, 8, 9, 10}) {
            ASSERT_TRUE(d.get_texture(t, k, false)) << k;
            std::function<int(int, int)> a = opaque;
            if (alpha) {
                // A frame without a plane keeps its slot's previous one (slots
                // alternate); frame 0's slot never had one.
                const int from = k == 3 ? 1 : k;
                if (k != 0)
                    a = [from](int x, int y) { return kesa::test::test_alpha(x, y, from); };
            }
            EXPECT_EQ(mismatches(t, reference, k, a), 0) << "frame " << k;
        }
        EXPECT_FALSE(t.is_flipped());
    }
}

TEST_F(h264_vci_gl, toggle_49_delivers_the_picture_decoded_one_call_earlier)
{
    std::vector<std::uint8_t> reference;
    const std::string path = make("delayed", 0, false, reference);
    kesa::config_singleton::set_toggle(kesa::menu_cs_cuvid_async_decode, true);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(path, true, false));
    d.set_speed(0.0);
    kesa::gl::texture_rectangle t(false);
    for (int k = 0; k < 5; ++k) {
        ASSERT_TRUE(d.get_texture(t, k, false));
        EXPECT_EQ(mismatches(t, reference, std::max(k - 1, 0), opaque), 0) << "frame " << k;
    }
}

TEST_F(h264_vci_gl, a_pooled_decoder_serves_the_next_file_of_the_same_shape)
{
    std::vector<std::uint8_t> first, second;
    const std::string a = make("first", 0, false, first);
    const std::string b = make("second", 1, false, second);
    kesa::gl::texture_rectangle t(false);
    {
        vci_media_file_decoder d;
        ASSERT_TRUE(d.open_read_file(a, true, false));
        d.set_speed(0.0);
        ASSERT_TRUE(d.get_texture(t, 0, false));
        ASSERT_TRUE(d.get_texture(t, 1, false)); // leaves frame 2 of the first file in flight
        EXPECT_EQ(mismatches(t, first, 1, opaque), 0);
    }
    EXPECT_EQ(cuvid_decoder_manager::instance().get_idle_count(), 1u);
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(b, true, false));
    d.set_speed(0.0);
    EXPECT_EQ(cuvid_decoder_manager::instance().get_total_count(), 1u) << "the pooled decoder is reused";
    for (int k : {0, 1, 2}) {
        ASSERT_TRUE(d.get_texture(t, k, false));
        EXPECT_EQ(mismatches(t, second, k, opaque), 0) << "frame " << k << " of the second file";
    }
}

TEST_F(h264_vci_gl, damaged_records_are_logged_and_not_ready)
{
    std::vector<std::uint8_t> reference;
    const std::string path = make("damaged", 0, false, reference);
    // Frame 1's slice length claims 1 GB; frame 2's codec block lost its tag.
    damage_data(path, [](auto& data, const auto& offsets) {
        data[offsets[1] + 24 + 3] = 0x40;
        data[offsets[2] + 160] = 'X';
    });
    kesa::test::log_capture log;
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(path, true, false));
    d.set_speed(0.0);
    kesa::gl::texture_rectangle t(false);
    ASSERT_TRUE(d.get_texture(t, 0, false));
    EXPECT_EQ(mismatches(t, reference, 0, opaque), 0);
    // A failed record shows what its slot held; the rest of the file plays on.
    EXPECT_TRUE(d.get_texture(t, 1, false));
    EXPECT_TRUE(d.get_texture(t, 2, false));
    EXPECT_EQ(log.containing("H264_decoder::decode_h264_tex::decode_stream error : ").size(), 1u)
        << "logged once per 60 s";
    EXPECT_EQ(log.containing("more than the data file holds").size(), 1u);
}

TEST_F(h264_vci_gl, a_first_record_that_fails_gives_no_frame)
{
    std::vector<std::uint8_t> reference;
    const std::string path = make("first_bad", 0, false, reference);
    damage_data(path, [](auto& data, const auto& offsets) { data[offsets[0] + 160] = 'X'; });
    kesa::test::log_capture log;
    vci_media_file_decoder d;
    ASSERT_TRUE(d.open_read_file(path, true, false));
    d.set_speed(0.0);
    kesa::gl::texture_rectangle t(false);
    EXPECT_FALSE(d.get_texture(t, 0, false)) << "nothing was ever decoded";
    EXPECT_EQ(log.containing("NVIDIA driver's own layout").size(), 1u);
    EXPECT_EQ(log.containing("H264 VCI get_texture not ready").size(), 1u);
}

TEST_F(h264_vci_gl, a_late_answer_of_the_decoding_thread_is_collected_on_the_next_call)
{
    std::vector<std::uint8_t> reference;
    const std::string path = make("stalled", 0, false, reference);
    kesa::video::vci_info info;
    {
        std::ifstream in(path, std::ios::binary);
        info.read(in);
    }
    ASSERT_TRUE(info.h264_info);
    const std::vector<std::uint64_t>& offsets = info.h264_info->frame_offsets;
    ASSERT_GE(offsets.size(), 4u);
    kesa::video::h264_hw_decoder_params params;
    params.coded_width = info.h264_info->coded_width() > 0 ? info.h264_info->coded_width() : w;
    params.coded_height = info.h264_info->coded_height() > 0 ? info.h264_info->coded_height() : h;
    params.codec = info.h264_info->codec();
    params.width = w;
    params.height = h;
    gated_stream data(kesa::video::vcd_file_path(path, 0));
    ASSERT_TRUE(data.is_open());
    kesa::test::log_capture log;
    kesa::gl::texture_rectangle t(false);
    const auto at = [&](int k) { return static_cast<std::int64_t>(offsets[static_cast<std::size_t>(k)]); };
    {
        kesa::video::h264_hw_decoder_nvidia decoder(params);
        // The thread must be free before the decoder joins it, whatever failed.
        struct reopen {
            gated_stream& s;
            ~reopen() { s.set_open(true); }
        } reopen_on_exit{data};
        decoder.set_wait_timeout(std::chrono::milliseconds(200));

        data.set_open(false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(decoder.get_texture(t, &data, at(0), at(1))) << "the render thread gives up";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(data.wait_for_a_held_read());
        EXPECT_EQ(log.containing("did not answer within 200 ms").size(), 1u);
        data.set_open(true);
        decoder.set_wait_timeout(std::chrono::seconds(10)); // the slow first conversion pass is not under test

        // The next call takes the owed answer (frame 0) first, so the answer
        // it waits for is frame 1's own.
        ASSERT_TRUE(decoder.get_texture(t, &data, at(1), at(2)));
        EXPECT_EQ(mismatches(t, reference, 1, opaque), 0);
        ASSERT_TRUE(decoder.get_texture(t, &data, at(2), at(3))) << "frame 2, found as the prefetch";
        EXPECT_EQ(mismatches(t, reference, 2, opaque), 0);
        EXPECT_EQ(log.containing("did not answer").size(), 1u);
    }
}
