#include <chrono>
#include <iomanip>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/kesa_utils.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;

TEST(log_call, builder_hands_over_once)
{
    log_capture log;
    { auto s = kesa::log_warning("network.peer_socket"); } // no text: nothing logged
    EXPECT_TRUE(log.records().empty());

    {
        auto s = kesa::log_warning("network.peer_socket");
        s << "(" << "peer" << ") : " << 42 << " " << 1.5;
        s.flush(); // the destructor then finds an empty text
    }
    {
        auto a = kesa::log_error("io.artnet");
        a << "moved";
        auto b = std::move(a);
        EXPECT_TRUE(a.channel().empty());
        EXPECT_TRUE(a.str().empty());
    }
    kesa::log_stream::with_text(kesa::log_level_info, "first ") << "line\nsecond";

    const auto r = log.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].message, "(peer) : 42 1.5");
    EXPECT_EQ(r[0].module, "global.network.peer_socket");
    EXPECT_EQ(r[0].level, kesa::log_level_warning);
    EXPECT_EQ(r[1].message, "moved");
    EXPECT_EQ(r[1].module, "global.io.artnet");
    EXPECT_EQ(r[2].message, "first line\nsecond");
    EXPECT_EQ(r[2].module, "global");
    EXPECT_FALSE(r[2].server_name.empty());
    EXPECT_LT(r[0].id, r[1].id);
}

TEST(log_call, reused_text_buffers_start_clean)
{
    log_capture log;
    kesa::log_info() << std::hex << std::showbase << std::setprecision(2) << std::setfill('*') << std::setw(6) << 255
                     << " " << 3.14159;
    kesa::log_info() << 255 << " " << 3.14159 << " " << std::setw(4) << 7;
    {
        // More streams alive at once than a thread keeps spare, each with its own text.
        std::vector<kesa::log_stream> alive;
        for (int i = 0; i < 6; ++i)
            alive.push_back(std::move(kesa::log_info() << "stream " << i));
        for (auto it = alive.rbegin(); it != alive.rend(); ++it)
            it->flush();
    }
    kesa::log_info() << std::string(100000, 'x');
    kesa::log_info() << "after a long text";

    const auto r = log.records();
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0].message, "**0xff 3.1");
    EXPECT_EQ(r[1].message, "255 3.14159    7");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r[static_cast<std::size_t>(2 + i)].message, "stream " + std::to_string(5 - i));
    EXPECT_EQ(r[8].message.size(), 100000u);
    EXPECT_EQ(r[9].message, "after a long text");
}

TEST(log_call, discarded_levels_take_no_id)
{
    log_capture log;
    auto& manager = kesa::log_manager::instance();
    kesa::log_info() << "before";
    kesa::log_debug("x") << "debug";
    kesa::log_verbose("x") << "verbose off";
    const auto saved = manager.get_level_filter();
    manager.set_level_filter(saved | (1u << kesa::log_level_verbose));
    kesa::log_verbose("x") << "verbose on";
    manager.set_level_filter(saved);
    kesa::log_info() << "after";

    const auto r = log.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].message, "verbose on");
    EXPECT_EQ(r[1].id, r[0].id + 1);
    EXPECT_EQ(r[2].id, r[1].id + 1);
}

TEST(log_call, level_names)
{
    EXPECT_EQ(kesa::log_manager::get_level_name(0), "INFO");
    EXPECT_EQ(kesa::log_manager::get_level_name(1), "WARNING");
    EXPECT_EQ(kesa::log_manager::get_level_name(2), "ERROR");
    EXPECT_EQ(kesa::log_manager::get_level_name(3), "DEBUG");
    EXPECT_EQ(kesa::log_manager::get_level_name(4), "ANDROID");
    EXPECT_EQ(kesa::log_manager::get_level_name(5), "VERBOSE");
    EXPECT_EQ(kesa::log_manager::get_level_name(6), "");
    EXPECT_EQ(kesa::log_manager::get_level_name(-1), "");
}

TEST(log_throttle, one_report_per_period)
{
    // Times are given explicitly: 400 ms apart drops, a full period passes.
    kesa::throttle_site site;
    EXPECT_TRUE(kesa::throttle_pass(site, 1000, 5000));
    EXPECT_FALSE(kesa::throttle_pass(site, 1000, 5400));
    EXPECT_FALSE(kesa::throttle_pass(site, 1000, 5999));
    EXPECT_TRUE(kesa::throttle_pass(site, 1000, 6000));
    // The first report passes even right after the clock's origin.
    kesa::throttle_site fresh;
    EXPECT_TRUE(kesa::throttle_pass(fresh, 60000, 0));
}

TEST(log_throttle, reports_carry_the_note)
{
    log_capture log;
    auto fail = [](int i) {
        KESA_LOG_THROTTLED(200, kesa::log_level_warning, "io.test", "failure " << i);
    };
    fail(1);
    fail(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    fail(3);
    const auto r = log.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].message, "failure 1\n(Note: This issue may have been triggered several times.)");
    EXPECT_EQ(r[1].message, "failure 3\n(Note: This issue may have been triggered several times.)");
    EXPECT_EQ(r[0].module, "global.io.test");
}

TEST(assertion, reports_and_continues)
{
    log_capture log;
    EXPECT_TRUE(KESA_ASSERT(1 + 1 == 2));
    EXPECT_TRUE(log.records().empty());

    const int bit = 40;
    const bool ok = KESA_ASSERT(bit < 32);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(KESA_ASSERT(false, "bit_field::set_bit_value : invalid bit index"));

    const auto r = log.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].level, kesa::log_level_error);
    EXPECT_EQ(r[0].module, "global");
    const std::string file = std::string("\"") + __FILE__ + "\"";
    const std::string first = "KESA_ASSERT\nFile: " + file + "\nLine: ";
    EXPECT_EQ(r[0].message.rfind(first, 0), 0u) << r[0].message;
    EXPECT_NE(r[0].message.find("\nAssertion: bit < 32\n"), std::string::npos);
    EXPECT_EQ(r[0].message.find("Msg: "), std::string::npos);
    EXPECT_EQ(r[0].message.back(), '\n');
    EXPECT_NE(r[1].message.find("\nAssertion: false\nMsg: bit_field::set_bit_value : invalid bit index\n"),
              std::string::npos);
}
