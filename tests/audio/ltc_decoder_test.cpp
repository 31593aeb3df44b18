// The LTC decoder on audio from libltc's encoder: every frame's value at 25,
// 29.97 drop-frame and 30 fps across second, minute and midnight changes,
// the rate estimate and its restarts, quiet and damaged input, and the
// polling thread reading a sample source.
#include "kesa/audio/ltc_decoder.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/audio/ltc_signal.h"

using kesa::audio::ltc_decoder;

namespace {

struct ltc_case {
    double fps;
    int hh, mm, ss, ff;
    int frames;
};

TEST(ltc_decoder, decodes_every_frame_the_encoder_wrote)
{
    const ltc_case cases[] = {
        {25.0, 10, 59, 58, 0, 60},  // into the next hour
        {29.97, 0, 0, 59, 20, 40},  // drop-frame: 00:00:59:29 is followed by 00:01:00:02
        {30.0, 23, 59, 59, 20, 30}, // midnight
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        const auto signal = kesa_test::make_ltc_signal(c.fps, c.hh, c.mm, c.ss, c.ff, c.frames);
        ltc_decoder decoder;
        double rate_in_second = 0.0;
        for (std::size_t i = 2; i + 1 < signal.packed.size(); ++i) {
            const auto t = static_cast<std::int64_t>(signal.frame_ends[i] * 1000 / 48000);
            decoder.decode_samples(kesa_test::ltc_block(signal, i), t);
            ASSERT_EQ(decoder.get_time_code().first, signal.packed[i]) << "frame " << i;
            EXPECT_EQ(decoder.get_time_code().second, t);
            if (signal.packed[i] % 100 == 8)
                rate_in_second = decoder.get_frame_rate();
        }
        EXPECT_NEAR(rate_in_second, c.fps, c.fps * 0.06);
    }
    const auto dropped = kesa_test::make_ltc_signal(29.97, 0, 0, 59, 28, 4);
    EXPECT_EQ(dropped.packed[2], 10002); // the encoder did drop frames 0 and 1
}

TEST(ltc_decoder, quiet_short_and_damaged_input)
{
    const auto signal = kesa_test::make_ltc_signal(25.0, 1, 2, 3, 4, 12);
    ltc_decoder decoder;
    decoder.decode_samples(kesa_test::ltc_block(signal, 5), 200);
    decoder.decode_samples(kesa_test::ltc_block(signal, 6), 240);
    decoder.decode_samples(kesa_test::ltc_block(signal, 7), 280);
    ASSERT_EQ(decoder.get_time_code().first, 1020311);
    EXPECT_NEAR(decoder.get_frame_rate(), 25.0, 0.5);

    // A peak below 500 gives no bits: the last values stay.
    const auto quiet = kesa_test::make_ltc_signal(25.0, 1, 2, 3, 12, 3, 0.4e-6);
    decoder.decode_samples(kesa_test::ltc_block(quiet, 1), 320);
    EXPECT_EQ(decoder.get_time_code(), (std::pair<std::int64_t, std::int64_t>{1020311, 280}));
    EXPECT_TRUE(ltc_decoder::samples_to_bits(kesa_test::ltc_block(quiet, 1)).empty());

    // A sync word less than 64 bits from the start is no frame.
    auto bits = ltc_decoder::samples_to_bits(kesa_test::ltc_block(signal, 8));
    const auto p = bits.rfind(ltc_decoder::ltc_sync_word);
    ASSERT_NE(p, std::string::npos);
    EXPECT_EQ(ltc_decoder::decode_bits(bits.substr(p - 63)), -1);
    EXPECT_EQ(ltc_decoder::decode_bits(bits.substr(p - 64)), 1020312);

    // Frame units 12 are no digit: 0 is published; the next valid frame restarts the estimate.
    std::string damaged = bits.substr(p - 64);
    damaged[0] = damaged[2] = damaged[3] = '1'; // units 1101 read in falling order
    EXPECT_EQ(ltc_decoder::decode_bits(damaged), 0);
    for (const char* d : {"0000", "1001"})
        EXPECT_GE(ltc_decoder::bcd_digit(d), 0);
    for (const char* d : {"1010", "1111", "100", "00000", "10x1"})
        EXPECT_EQ(ltc_decoder::bcd_digit(d), -1) << d;

    // A jump backwards moves the change time, not the estimate.
    const double rate = decoder.get_frame_rate();
    decoder.decode_samples(kesa_test::ltc_block(signal, 3), 400);
    EXPECT_EQ(decoder.get_time_code(), (std::pair<std::int64_t, std::int64_t>{1020307, 400}));
    EXPECT_EQ(decoder.get_frame_rate(), rate);
}

/// A device that delivers one new block per call of `deliver`.
class block_source : public kesa::audio::ltc_sample_source {
public:
    double get_input_level(std::int32_t, std::int32_t) override { return 0.25; }
    bool is_running(std::int32_t slot) override { return slot == 0; }
    std::int64_t get_last_buffer_time(std::int32_t) override { return time_.load(); }
    void read_channel_samples(std::int32_t, std::int32_t channel, std::int32_t count,
                              std::vector<std::int32_t>& out) override
    {
        std::lock_guard<std::mutex> lock(m_);
        reads_++;
        last_channel_ = channel;
        out.assign(block_.end() - std::min<std::ptrdiff_t>(count, static_cast<std::ptrdiff_t>(block_.size())),
                   block_.end());
    }
    void deliver(std::vector<std::int32_t> block, std::int64_t time)
    {
        std::lock_guard<std::mutex> lock(m_);
        block_ = std::move(block);
        time_ = time;
    }
    std::int32_t reads()
    {
        std::lock_guard<std::mutex> lock(m_);
        return reads_;
    }

private:
    std::mutex m_;
    std::vector<std::int32_t> block_;
    std::atomic<std::int64_t> time_{0};
    std::int32_t reads_ = 0;
    std::int32_t last_channel_ = 0;
};

bool wait_for(const std::function<bool()>& ready)
{
    for (int i = 0; i < 2000; ++i) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(ltc_decoder, thread_reads_new_blocks_of_its_source)
{
    auto source = std::make_shared<block_source>();
    kesa::audio::set_ltc_sample_source(source);
    const auto signal = kesa_test::make_ltc_signal(30.0, 12, 0, 0, 0, 10);
    {
        ltc_decoder decoder(0, 1, 4096);
        source->deliver(kesa_test::ltc_block(signal, 4), 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(decoder.get_time_code().first, 0) << "disabled decoders read nothing";

        decoder.set_enabled(true);
        ASSERT_TRUE(wait_for([&] { return decoder.get_time_code().first == 12000004; }));
        EXPECT_DOUBLE_EQ(decoder.get_level(), 0.5);
        const auto reads = source->reads();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(source->reads(), reads) << "the same block is decoded once";

        decoder.set_channel(-1);
        source->deliver(kesa_test::ltc_block(signal, 6), 166);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(decoder.get_time_code().first, 12000004) << "channel -1 never decodes";
        decoder.set_channel(1);
        ASSERT_TRUE(wait_for([&] { return decoder.get_time_code().first == 12000006; }));
    }
    const auto start = std::chrono::steady_clock::now();
    { ltc_decoder quick; }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    kesa::audio::set_ltc_sample_source(nullptr);
}

} // namespace
