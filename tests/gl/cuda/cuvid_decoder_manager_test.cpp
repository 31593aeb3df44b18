// The hardware decoder pool over fake decoders of chosen sizes: reuse by all
// six stream parameters, oldest first; trimming to the budget; the
// statistics line; shutdown. Also the pool with the NVIDIA decoder itself.
#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/cuda/cuvid_decoder_manager.h"
#include "tests/support/test_support.h"

using kesa::config_singleton;
using kesa::gl::cuda::cuvid_decoder_manager;
using kesa::video::h264_hw_decoder;
using kesa::video::h264_hw_decoder_params;

namespace {

constexpr std::uint64_t gb = cuvid_decoder_manager::bytes_per_gb;

struct decoder_log {
    int made = 0;
    int destroyed = 0;
    int resets = 0;
};

class fake_decoder : public h264_hw_decoder {
public:
    fake_decoder(const h264_hw_decoder_params& params, std::uint64_t bytes, decoder_log& log)
        : params_(params), bytes_(bytes), log_(log)
    {
        ++log_.made;
    }
    ~fake_decoder() override { ++log_.destroyed; }
    bool matches(const h264_hw_decoder_params& params) const override { return params == params_; }
    void reset_request() override { ++log_.resets; }
    std::uint64_t get_memory_size() const override { return bytes_; }

private:
    h264_hw_decoder_params params_;
    std::uint64_t bytes_;
    decoder_log& log_;
};

const h264_hw_decoder_params hd{1920, 1088, 1920, 1080, 4, false};

class decoder_pool : public ::testing::Test {
protected:
    void SetUp() override
    {
        cuvid_decoder_manager::destroy_instance();
        config_singleton::set_toggle(kesa::menu_cs_dev_mode_debug, true);
        config_singleton::instance().set_h264_max_size(2.0);
        pool().set_decoder_factory([this](const h264_hw_decoder_params& params) {
            return std::make_unique<fake_decoder>(params, next_bytes, log_);
        });
    }
    void TearDown() override
    {
        cuvid_decoder_manager::destroy_instance();
        config_singleton::set_toggle(kesa::menu_cs_dev_mode_debug, false);
    }

    static cuvid_decoder_manager& pool() { return cuvid_decoder_manager::instance(); }

    std::uint64_t next_bytes = 0;
    decoder_log log_;
};

TEST_F(decoder_pool, reopening_a_stream_recycles_its_decoder)
{
    kesa::test::log_capture log;
    auto decoder = pool().acquire(hd);
    const h264_hw_decoder* first = decoder.get();
    pool().release(std::move(decoder));
    EXPECT_EQ(decoder, nullptr);
    EXPECT_EQ(log_.resets, 1) << "a released decoder forgets its position";

    auto again = pool().acquire(hd);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(log_.made, 1);
    EXPECT_EQ(pool().get_total_count(), 1u);
    EXPECT_EQ(pool().get_idle_count(), 0u);
    EXPECT_EQ(log.containing("Cuvid Manager - Decoder created").size(), 1u);
    EXPECT_EQ(log.containing("Cuvid Manager - Decoder recycled").size(), 1u);
    pool().release(std::move(again));
}

TEST_F(decoder_pool, equal_idle_decoders_are_taken_oldest_first)
{
    auto a = pool().acquire(hd);
    auto b = pool().acquire(hd);
    const h264_hw_decoder* first_released = b.get();
    pool().release(std::move(b));
    pool().release(std::move(a));
    auto taken = pool().acquire(hd);
    EXPECT_EQ(taken.get(), first_released);
    pool().release(std::move(taken));
}

TEST_F(decoder_pool, any_differing_parameter_builds_a_new_decoder)
{
    struct row {
        const char* name;
        h264_hw_decoder_params params;
    };
    const row rows[] = {
        {"coded width", {1936, 1088, 1920, 1080, 4, false}},
        {"coded height", {1920, 1080, 1920, 1080, 4, false}},
        {"picture width", {1920, 1088, 1280, 1080, 4, false}},
        {"picture height", {1920, 1088, 1920, 1088, 4, false}},
        {"codec", {1920, 1088, 1920, 1080, 5, false}},
        {"alpha", {1920, 1088, 1920, 1080, 4, true}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto idle = pool().acquire(hd);
        const h264_hw_decoder* listed = idle.get();
        pool().release(std::move(idle));

        auto other = pool().acquire(r.params);
        EXPECT_NE(other.get(), listed);
        EXPECT_EQ(pool().get_idle_count(), 1u) << "the idle decoder stays listed";
        EXPECT_EQ(pool().get_total_count(), 2u);

        other.reset();
        auto reused = pool().acquire(hd);
        EXPECT_EQ(reused.get(), listed);
        reused.reset();
        pool().destroy_all();
        cuvid_decoder_manager::destroy_instance();
        SetUp();
    }
}

TEST_F(decoder_pool, trim_destroys_oldest_until_within_budget)
{
    next_bytes = gb + gb / 2;
    auto big = pool().acquire({3840, 2176, 3840, 2160, 4, false});
    next_bytes = gb;
    auto small = pool().acquire(hd);
    pool().release(std::move(big));
    pool().release(std::move(small));
    EXPECT_EQ(pool().idle_bytes(), 2 * gb + gb / 2);

    kesa::test::log_capture log;
    pool().trim();
    EXPECT_EQ(log_.destroyed, 1);
    EXPECT_EQ(pool().idle_bytes(), gb) << "1 GB is not above the 2 GB budget";
    EXPECT_EQ(pool().get_idle_count(), 1u);
    EXPECT_EQ(pool().get_total_count(), 1u);
    EXPECT_EQ(log.containing("Cuvid Manager - Decoder destroyed - Size : 1.000 GB - Count : 1 Total Count : 1").size(),
              1u);

    pool().trim();
    EXPECT_EQ(log_.destroyed, 1) << "within budget: nothing more";

    config_singleton::instance().set_h264_max_size(0.0);
    pool().trim();
    EXPECT_EQ(log_.destroyed, 2);
    EXPECT_EQ(pool().get_idle_count(), 0u);
    EXPECT_EQ(pool().get_total_count(), 0u);
}

TEST_F(decoder_pool, budget_outside_the_slider_range_is_safe)
{
    next_bytes = 1;
    pool().release(pool().acquire(hd));
    config_singleton::instance().set_h264_max_size(-1.0);
    pool().trim();
    EXPECT_EQ(pool().get_idle_count(), 0u) << "a negative budget holds nothing";

    pool().release(pool().acquire(hd));
    config_singleton::instance().set_h264_max_size(1.0e30);
    pool().trim();
    EXPECT_EQ(pool().get_idle_count(), 1u) << "a huge budget holds everything";
}

TEST_F(decoder_pool, statistics_line_only_with_dev_mode_debug)
{
    next_bytes = gb * 3 / 8;
    kesa::test::log_capture log;
    pool().release(pool().acquire(hd));
    const auto lines = log.containing("Cuvid Manager - Decoder released");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "Cuvid Manager - Decoder released - Size : 0.375 GB - Count : 1 Total Count : 1");
    EXPECT_EQ(lines[0].level, kesa::log_level_info);

    config_singleton::set_toggle(kesa::menu_cs_dev_mode_debug, false);
    log.clear();
    pool().release(pool().acquire(hd));
    pool().trim();
    pool().destroy_all();
    EXPECT_TRUE(log.containing("Cuvid Manager").empty());
}

TEST_F(decoder_pool, after_shutdown_released_decoders_are_destroyed_at_once)
{
    pool().release(pool().acquire(hd));
    auto open = pool().acquire({1280, 720, 1280, 720, 4, false});
    kesa::test::log_capture log;
    pool().destroy_all();
    EXPECT_TRUE(pool().is_shut_down());
    EXPECT_EQ(log_.destroyed, 1);
    EXPECT_EQ(pool().get_total_count(), 2u) << "only the trim counts destructions";
    EXPECT_EQ(log.containing("Cuvid Manager - All decoders destroyed").size(), 1u);

    pool().release(std::move(open));
    EXPECT_EQ(log_.destroyed, 2);
    EXPECT_EQ(pool().get_idle_count(), 0u);
    EXPECT_EQ(log.containing("Cuvid Manager - Decoder released").size(), 1u);

    auto late = pool().acquire(hd);
    EXPECT_NE(late, nullptr) << "acquire still builds decoders";
}

TEST(decoder_pool_nvidia, pooled_decoders_keep_their_thread_and_forget_their_position)
{
    cuvid_decoder_manager::destroy_instance();
    auto decoder = cuvid_decoder_manager::instance().acquire(hd);
    auto* nvidia = dynamic_cast<kesa::video::h264_hw_decoder_nvidia*>(decoder.get());
    ASSERT_NE(nvidia, nullptr);
    EXPECT_EQ(nvidia->get_params(), hd);
    EXPECT_EQ(nvidia->get_memory_size(), 0u) << "nothing is built before the first picture";
    cuvid_decoder_manager::instance().release(std::move(decoder));

    auto again = cuvid_decoder_manager::instance().acquire(hd);
    EXPECT_EQ(again.get(), nvidia);
    EXPECT_EQ(nvidia->get_requested_position(), -1);
    cuvid_decoder_manager::instance().release(std::move(again));
    cuvid_decoder_manager::instance().release(cuvid_decoder_manager::instance().acquire({640, 368, 640, 360, 4, true}));
    EXPECT_EQ(cuvid_decoder_manager::instance().get_idle_count(), 2u);
    cuvid_decoder_manager::destroy_instance(); // stops and joins both decoding threads
}

} // namespace
