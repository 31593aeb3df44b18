// Swap groups over the stand-in (no extension) and over a fake driver that
// offers it: the maxima, joining and leaving, binding to barriers, the
// flags after failures and the exact log lines.
#include <gtest/gtest.h>

#include "kesa/gl/swap_group.h"
#include "tests/gl/fake_swap_group_backend.h"
#include "tests/support/test_support.h"

using kesa::gl::swap_group;
using kesa::gl::swap_group_entry_points;

namespace {

std::vector<std::string> messages(const kesa::test::log_capture& log)
{
    std::vector<std::string> out;
    for (const auto& r : log.records())
        out.push_back(r.message);
    return out;
}

class swap_group_test : public ::testing::Test {
protected:
    void SetUp() override { kesa::gl::set_swap_group_backend(driver_); }
    void TearDown() override
    {
        // Leave the process-wide maxima as a driver without the extension has them.
        driver_->max_group = 0;
        driver_->max_barrier = 0;
        swap_group().load_extension(nullptr);
        kesa::gl::set_swap_group_backend(nullptr);
    }

    std::shared_ptr<kesa::test::fake_swap_driver> driver_ = std::make_shared<kesa::test::fake_swap_driver>();
};

TEST(swap_group_standin, without_the_extension_every_operation_fails_with_its_line)
{
    kesa::gl::set_swap_group_backend(nullptr);
    swap_group context;
    kesa::test::log_capture log;
    context.load_extension(nullptr);
    EXPECT_EQ(messages(log), std::vector<std::string>{"Failed to load WGL_NV_swap_group extension"});
    EXPECT_EQ(swap_group::get_max_swap_group(), 0u);
    EXPECT_EQ(swap_group::get_max_swap_barrier(), 0u);

    log.clear();
    EXPECT_FALSE(context.join_swap_group(1));
    EXPECT_EQ(messages(log), (std::vector<std::string>{"JoinSwapGroup : 1", "max_groups : 0 - max_barriers : 0",
                                                        "Failed to join swap group : invalid group "}));
    log.clear();
    EXPECT_FALSE(context.join_swap_group(0));
    EXPECT_EQ(log.records().back().message, "Failed to join swap group : function wglJoinSwapGroupNV call failed ");

    std::uint32_t a = 5, b = 6;
    log.clear();
    EXPECT_FALSE(context.bind_swap_barrier(1, 1));
    EXPECT_FALSE(context.query_swap_group(a, b));
    EXPECT_FALSE(context.query_frame_count(a));
    EXPECT_FALSE(context.reset_frame_count());
    EXPECT_EQ(messages(log), (std::vector<std::string>{
                                 "Failed to query max group: function wglQueryMaxSwapGroupsNV call failed",
                                 "Failed to query swap group : function wglQuerySwapGroupNV call failed",
                                 "Failed to query frame count : function wglQueryFrameCountNV call failed",
                                 "Failed to reset frame count : function wglResetFrameCountNV call failed",
                             }));
    EXPECT_EQ(a, 5u);
    EXPECT_EQ(b, 6u);
    EXPECT_EQ(log.records()[0].level, kesa::log_level_info);
    EXPECT_FALSE(context.is_in_swap_group());
    EXPECT_FALSE(context.is_bound_to_swap_barrier());
}

TEST_F(swap_group_test, load_reads_the_maxima_once_all_entry_points_exist)
{
    int drawable = 0;
    driver_->max_group = 3;
    driver_->max_barrier = 2;
    swap_group context;
    context.load_extension(&drawable);
    EXPECT_EQ(driver_->drawable, &drawable);
    EXPECT_EQ(swap_group::get_max_swap_group(), 3u);
    EXPECT_EQ(swap_group::get_max_swap_barrier(), 2u);

    driver_->max_query_ok = false;
    kesa::test::log_capture log;
    swap_group().load_extension(&drawable);
    EXPECT_FALSE(log.containing("wglQueryMaxSwapGroupsNV").empty()) << "the assertion report";
    EXPECT_EQ(swap_group::get_max_swap_group(), 0u);

    // One entry point missing: the maxima stay as they were.
    driver_->max_query_ok = true;
    swap_group().load_extension(&drawable);
    driver_->offer_frame_count = false;
    log.clear();
    swap_group().load_extension(&drawable);
    EXPECT_EQ(messages(log), std::vector<std::string>{"Failed to load WGL_NV_swap_group extension"});
    EXPECT_EQ(swap_group::get_max_swap_group(), 3u);
}

TEST_F(swap_group_test, join_and_leave)
{
    swap_group context;
    context.load_extension(nullptr);
    kesa::test::log_capture log;
    EXPECT_TRUE(context.join_swap_group(1));
    EXPECT_EQ(messages(log), (std::vector<std::string>{"JoinSwapGroup : 1", "max_groups : 1 - max_barriers : 1",
                                                        "Group : 1 - Barrier:0"}));
    EXPECT_TRUE(context.is_in_swap_group());
    EXPECT_FALSE(context.is_bound_to_swap_barrier());

    EXPECT_FALSE(context.join_swap_group(2));
    EXPECT_EQ(log.records().back().message, "Failed to join swap group : invalid group ");
    EXPECT_FALSE(context.is_in_swap_group()) << "a failed join clears the flags whatever the driver holds";

    EXPECT_TRUE(context.join_swap_group(1));
    EXPECT_TRUE(context.join_swap_group(0));
    EXPECT_FALSE(context.is_in_swap_group());
    EXPECT_FALSE(context.is_bound_to_swap_barrier());

    driver_->join_ok = false;
    EXPECT_FALSE(context.join_swap_group(1));
    EXPECT_EQ(log.records().back().message, "Failed to join swap group : function wglJoinSwapGroupNV call failed ");
}

TEST_F(swap_group_test, barriers_bind_and_unbind)
{
    swap_group context;
    context.load_extension(nullptr);
    ASSERT_TRUE(context.join_swap_group(1));
    kesa::test::log_capture log;
    EXPECT_TRUE(context.bind_swap_barrier(1, 1));
    EXPECT_EQ(messages(log), (std::vector<std::string>{"Max Swap Group : 1 - Max Swap Barrier : 1", "Group : 1 - Barrier:1"}));
    EXPECT_TRUE(context.is_in_swap_group());
    EXPECT_TRUE(context.is_bound_to_swap_barrier());

    // A join reporting a bound group sets both flags.
    EXPECT_TRUE(context.join_swap_group(1));
    EXPECT_TRUE(context.is_bound_to_swap_barrier());

    EXPECT_FALSE(context.bind_swap_barrier(1, 2));
    EXPECT_EQ(log.records().back().message, "Failed to bind swap group to barrier : invalid barrier");
    EXPECT_FALSE(context.is_bound_to_swap_barrier());
    EXPECT_TRUE(context.is_in_swap_group()) << "a bind leaves the group flag alone";

    EXPECT_TRUE(context.bind_swap_barrier(1, 1));
    EXPECT_TRUE(context.bind_swap_barrier(1, 0)) << "barrier 0 passes the check and unbinds";
    EXPECT_FALSE(context.is_bound_to_swap_barrier());
}

TEST_F(swap_group_test, frame_counter)
{
    swap_group context;
    context.load_extension(nullptr);
    std::uint32_t count = 0;
    EXPECT_TRUE(context.query_frame_count(count));
    EXPECT_EQ(count, 1234u);
    EXPECT_TRUE(context.reset_frame_count());
    EXPECT_TRUE(context.query_frame_count(count));
    EXPECT_EQ(count, 0u);
}

} // namespace
