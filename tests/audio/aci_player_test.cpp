// The .aci container and its player thread, played into a test device that
// takes the queues block by block: header variants, loop, ping-pong,
// reverse, play once, speed 2 with resampling and volume, sample-exact
// against the .acd bytes; the overview; a .vci keeping its sound in step.
#include "kesa/audio/aci_media_file_decoder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/audio/audio_buffer.h"
#include "kesa/config_singleton.h"
#include "kesa/video/vci_media_file_decoder.h"
#include "tests/support/test_support.h"
#include "tests/video/vci_fixtures.h"

using kesa::audio::aci_media_file_decoder;
using kesa::audio::audio_buffer;
using kesa::audio::audio_buffer_queue;

namespace {

/// A playback device whose callback the test runs by hand.
class test_device : public kesa::audio::audio_device {
public:
    test_device(int rate, int size) : rate_(rate), size_(size) {}
    bool is_playback() const override { return playing_.load(); }
    std::int32_t get_sample_rate() const override { return rate_; }
    std::int32_t get_sampling_size() const override { return size_; }

    /// One device callback: every output channel mixed, then the front
    /// blocks removed. Channel-major samples.
    std::vector<std::vector<float>> take(int channels)
    {
        std::vector<std::vector<float>> out;
        for (int c = 0; c < channels; ++c) {
            auto block = std::make_shared<audio_buffer>(size_, 4, 1);
            audio_buffer_queue::mix_channel(c, block);
            out.emplace_back(block->float_data(), block->float_data() + size_);
        }
        audio_buffer_queue::pop_all();
        return out;
    }

    std::atomic<bool> playing_{true};

private:
    int rate_;
    int size_;
};

/// Installs `device` in slot 0 for the test's lifetime.
struct device_slot {
    explicit device_slot(std::shared_ptr<test_device> d) : device(std::move(d))
    {
        kesa::audio::audio_device_manager::instance().set_device(0, device);
    }
    ~device_slot() { kesa::audio::audio_device_manager::instance().set_device(0, nullptr); }
    std::shared_ptr<test_device> device;
};

/// Sample of frame f, channel c in the test files.
float sample(int f, int c) { return static_cast<float>(f * 2 + c); }

/// `frames` stereo float frames at `rate`; the header written by `header`.
std::string write_aci(const std::string& name, int frames, int rate, const std::string& header = {})
{
    const std::string stem = kesa::test::make_temp_subdir("aci") + "/" + name;
    if (header.empty()) {
        kesa::audio::aci_header h;
        h.sample_rate = static_cast<std::uint32_t>(rate);
        h.channels = 2;
        h.frame_count = static_cast<std::uint64_t>(frames);
        h.bytes_per_frame = 4;
        std::ofstream out(stem + ".aci", std::ios::binary);
        h.write(out);
    } else {
        std::ofstream(stem + ".aci", std::ios::binary) << header;
    }
    std::ofstream data(stem + ".acd", std::ios::binary);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            const float v = sample(f, c);
            data.write(reinterpret_cast<const char*>(&v), 4);
        }
    return stem;
}

/// Waits (bounded) until the decoder has queued a block.
bool wait_queued(aci_media_file_decoder& d)
{
    for (int i = 0; i < 1000; ++i) {
        if (d.queue().size() > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

/// Plays `blocks` device blocks and returns channel 0 and channel 1 one after the other.
std::vector<std::vector<float>> play(aci_media_file_decoder& d, test_device& device, int blocks)
{
    std::vector<std::vector<float>> channels(2);
    for (int b = 0; b < blocks; ++b) {
        if (!wait_queued(d))
            break;
        auto out = device.take(2);
        for (int c = 0; c < 2; ++c)
            channels[c].insert(channels[c].end(), out[c].begin(), out[c].end());
    }
    return channels;
}

} // namespace

TEST(aci_header, variants)
{
    kesa::test::log_capture log;
    const std::string e = "<type>\nuncompressed\n</type>\n";
    const auto el = [](const std::string& t, const std::string& v) { return "<" + t + ">\n" + v + "\n</" + t + ">\n"; };
    struct row {
        std::string header;
        bool opens;
        bool is_float;
    } rows[] = {
        {e + el("sample_rate", "48000") + el("channels", "2") + el("frame_count", "10") + el("bytes_per_frame", "4") +
             el("is_float", "1"),
         true, true},
        // Another order, extra elements, no is_float.
        {el("extra", "x") + el("frame_count", "10") + el("bytes_per_frame", "4") + el("channels", "2") +
             el("sample_rate", "44100"),
         true, true},
        {el("sample_rate", "48000") + el("channels", "2") + el("frame_count", "10") + el("bytes_per_frame", "4") +
             el("is_float", "0"),
         true, false},
        {el("sample_rate", "48000") + el("channels", "2") + el("frame_count", "0") + el("bytes_per_frame", "4"), false,
         true},
        {el("sample_rate", "48000") + el("channels", "2") + el("frame_count", "10") + el("bytes_per_frame", "2"), false,
         true},
        // More frames or channels than the data file holds.
        {el("sample_rate", "48000") + el("channels", "2") + el("frame_count", "11") + el("bytes_per_frame", "4"), false,
         true},
        {el("sample_rate", "48000") + el("channels", "4000000000") + el("frame_count", "10") +
             el("bytes_per_frame", "4"),
         false, true},
        {"garbage", false, true},
    };
    int i = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(i);
        const std::string stem = write_aci("h" + std::to_string(i++), 10, 48000, r.header);
        aci_media_file_decoder d;
        EXPECT_EQ(d.open_file(stem, false), r.opens);
        EXPECT_EQ(d.is_open(), r.opens);
        if (r.opens) {
            EXPECT_EQ(d.get_header().is_float, r.is_float);
            EXPECT_EQ(d.get_frame_count(), 10);
            EXPECT_EQ(d.get_loop_end(), 10);
        } else if (r.header != "garbage") {
            EXPECT_FALSE(log.containing(" is not valid.").empty());
        }
    }
    aci_media_file_decoder d;
    EXPECT_FALSE(d.open_file(kesa::test::make_temp_subdir("aci_missing") + "/none", false));
}

TEST(aci_player, loop_ping_pong_reverse_and_once_are_sample_exact)
{
    constexpr int N = 64, frames = 500;
    auto device = std::make_shared<test_device>(48000, N);
    const std::string stem = write_aci("modes", frames, 48000);
    struct row {
        int mode;
        double speed;
        int start, end;
    } rows[] = {{0, 1.0, 100, 300}, {2, 1.0, 100, 300}, {0, -1.0, 0, 300}, {1, 1.0, 0, frames}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.mode * 10 + (r.speed < 0));
        aci_media_file_decoder d;
        d.set_channel_map({{-1, 0}});
        ASSERT_TRUE(d.open_file(stem, true));
        d.set_volume(100.0);
        d.set_loop_mode(r.mode);
        d.set_loop_end(static_cast<std::uint32_t>(r.end), false);
        d.set_loop_start(static_cast<std::uint32_t>(r.start), false);
        d.set_speed(r.speed);
        d.set_channel_map({{-1, 0}});
        device_slot slot(device);
        const auto out = play(d, *device, 16);
        const int L = r.end - r.start;
        std::vector<float> expected;
        for (int i = 0; i < 16 * N; ++i) {
            int f = 0;
            if (r.mode == 0 && r.speed > 0)
                f = i < r.end ? i : r.start + (i - r.end) % L;
            else if (r.mode == 2) {
                const int u = (i - r.end) % (2 * L);
                f = i < r.end ? i : (u < L ? r.end - 1 - u : r.start + (u - L));
            } else if (r.mode == 0)
                f = r.end - 1 - i % L;
            else
                f = i < frames ? i : -1; // silence after the end
            expected.push_back(f < 0 ? 0.0f : sample(f, 0));
        }
        if (r.mode == 1) {
            // Play once: the blocks up to the end, the last one padded, then none.
            ASSERT_EQ(out[0].size(), static_cast<std::size_t>((frames + N - 1) / N * N));
            expected.resize(out[0].size());
        }
        ASSERT_EQ(out[0].size(), expected.size());
        EXPECT_EQ(out[0], expected);
        for (std::size_t i = 0; i < out[1].size(); ++i) {
            if (out[0][i] != 0.0f || expected[i] != 0.0f) {
                ASSERT_EQ(out[1][i], out[0][i] + 1.0f) << i;
            }
        }
        d.close();
    }
}

TEST(aci_player, speed_two_resamples_and_volume_scales)
{
    constexpr int N = 512;
    auto device = std::make_shared<test_device>(48000, N);
    const std::string stem = write_aci("fast", 48000, 48000);
    aci_media_file_decoder d;
    d.set_channel_map({{-1, 0}});
    ASSERT_TRUE(d.open_file(stem, true));
    d.set_volume(50.0);
    d.set_speed(2.0);
    device_slot slot(device);
    ASSERT_TRUE(wait_queued(d));
    const auto out = device.get()->take(2);
    for (int i = 0; i < N; ++i) {
        EXPECT_NEAR(out[0][i], sample(2 * i, 0) * 0.5f, 1e-3) << i;
        EXPECT_NEAR(out[1][i], sample(2 * i, 1) * 0.5f, 1e-3) << i;
    }
    // The device reported 1024 source frames: the position moved by them.
    for (int i = 0; i < 500 && d.get_frame(false) < 1024; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(d.get_frame(false), 1024);
}

TEST(aci_player, positions_and_overview)
{
    auto device = std::make_shared<test_device>(44100, 256);
    const std::string stem = write_aci("pos", 441000, 44100); // 10 s stereo
    {
        aci_media_file_decoder d;
        ASSERT_TRUE(d.open_file(stem, true));
        d.set_position(0.5); // no device: no effect
        EXPECT_EQ(d.get_frame(false), 0);
        device_slot slot(device);
        for (int i = 0; i < 500 && !d.queue().size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        d.set_frame(441000 - 1, false);
        EXPECT_EQ(d.get_frame(false), 441000 - 1);
        EXPECT_DOUBLE_EQ(d.get_position(), 1.0);
        d.set_time(5.0);
        EXPECT_NEAR(d.get_time(), 5.0, 1e-4);
    }
    std::shared_ptr<audio_buffer> overview;
    bool is_float = false;
    double duration = 0, rate = 0;
    ASSERT_TRUE(kesa::audio::load_audio_overview(stem + ".wav", 1, overview, is_float, duration, rate));
    ASSERT_TRUE(overview);
    EXPECT_TRUE(is_float);
    EXPECT_DOUBLE_EQ(duration, 10.0);
    EXPECT_DOUBLE_EQ(rate, 44100.0);
    ASSERT_EQ(overview->frames_, 1000u);
    const float* s = overview->float_data();
    for (int j : {0, 1, 500, 999}) {
        EXPECT_EQ(s[j], sample(441 * j, 0));
        EXPECT_EQ(s[1000 + j], sample(441 * j, 1));
    }
    // Resolutions outside 1 .. 441 never divide by zero.
    aci_media_file_decoder d;
    for (int resolution : {0, -5, 1000})
        EXPECT_TRUE(d.read_audio_overview(stem, resolution, overview, is_float));
    // A damaged sample rate sized the read buffer (32 GB for 2^32 - 1): it is
    // bounded by the frames the file holds.
    kesa::audio::aci_header h;
    h.sample_rate = 0xFFFFFFFFu;
    h.channels = 2;
    h.frame_count = 441000;
    h.bytes_per_frame = 4;
    {
        std::ofstream out(stem + ".aci", std::ios::binary | std::ios::trunc);
        h.write(out);
    }
    aci_media_file_decoder damaged;
    ASSERT_TRUE(damaged.read_audio_overview(stem, 1, overview, is_float));
    ASSERT_EQ(overview->frames_, 1000u);
    EXPECT_EQ(overview->float_data()[999], sample(441 * 999, 0));
}

TEST(aci_player, vci_keeps_its_sound_in_step_across_seeks)
{
    kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, false);
    auto device = std::make_shared<test_device>(48000, 256);
    device_slot slot(device);
    const std::string dir = kesa::test::make_temp_subdir("vci_sound");
    kesa::test::write_vci(dir + "/clip.vci", 8, 8, 8, 250, 250, 25.0); // 10 s
    const std::string stem = write_aci("unused", 480000, 48000);
    for (const char* ext : {".aci", ".acd"})
        std::rename((stem + ext).c_str(), (dir + "/clip" + ext).c_str());
    kesa::video::vci_media_file_decoder v;
    v.set_volume(100.0); // wants its sound
    ASSERT_TRUE(v.open_read_file(dir + "/clip.vci", false, false));
    ASSERT_TRUE(v.has_audio());
    ASSERT_TRUE(v.sound().is_open());
    for (int i = 0; i < 500 && v.sound().get_time() == 0.0 && !const_cast<aci_media_file_decoder&>(v.sound()).queue().size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (int frame : {100, 20, 240, 0, 125}) {
        v.set_frame(frame, false);
        EXPECT_NEAR(v.sound().get_time(), frame / 25.0, v.get_audio_sync_tolerance()) << frame;
    }
}
