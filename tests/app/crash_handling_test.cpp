// The last-chance crash filter: the exception's name and code in the text
// handed to the policy, continuable or not, and the policy's count against
// the maximum.
#include <gtest/gtest.h>

#include "app/exception_policy.h"
#include "tests/support/test_support.h"

namespace {

using kesa::exception_record;

class crash_handling : public ::testing::Test {
protected:
    void SetUp() override
    {
        kesa::detail::reset_exception_count();
        kesa::detail::set_policy_exit([this](bool restart) {
            ++ends_;
            restarted_ = restart;
        });
    }
    void TearDown() override
    {
        kesa::detail::set_policy_exit(nullptr);
        kesa::detail::reset_exception_count();
        kesa::set_max_exceptions(0);
    }
    int ends_ = 0;
    bool restarted_ = false;
};

TEST_F(crash_handling, names_every_exception_code)
{
    struct row {
        std::uint32_t code;
        std::uint64_t p0;
        std::uint64_t p1;
        const char* name;
    };
    const row rows[] = {
        {0x80000001, 0, 0, "Guard page"},
        {0xC0000005, 0, 0xDEADBEEF, "Access violation reading 0xDEADBEEF"},
        {0xC0000005, 1, 0x10, "Access violation writing 0x10"},
        {0xC0000025, 0, 0, "Noncontinuable exception"},
        {0xC0000094, 0, 0, "Integer divide by zero"},
        {0xC00000FD, 0, 0, "Stack overflow"},
        {0x12345, 0, 0, "Unknown (0x00012345)"},
    };
    for (const row& r : rows) {
        exception_record record;
        record.code = r.code;
        record.parameters[0] = r.p0;
        record.parameters[1] = r.p1;
        EXPECT_EQ(kesa::exception_name(record), r.name);
    }
}

TEST_F(crash_handling, the_filter_hands_named_crashes_to_the_policy)
{
    kesa::set_max_exceptions(5);
    kesa::test::log_capture log;
    exception_record divide;
    divide.code = 0xC0000094;
    EXPECT_EQ(kesa::top_level_exception_filter(&divide), 1);
    EXPECT_EQ(log.containing("\nException : Integer divide by zero\nException Code : 0xc0000094").size(), 1u);
    EXPECT_EQ(log.containing("Exception left before quit : 4").size(), 1u);
    EXPECT_EQ(ends_, 0);
    // Without a record the text is empty and the exception still counts.
    EXPECT_EQ(kesa::top_level_exception_filter(nullptr), 1);
    EXPECT_EQ(kesa::get_exception_count(), 2);
    EXPECT_EQ(ends_, 0);

    // Not continuable (an abort): the end, whatever the count.
    exception_record abort_record;
    abort_record.code = kesa::noncontinuable_exception;
    abort_record.flags = 1;
    kesa::top_level_exception_filter(&abort_record);
    EXPECT_EQ(ends_, 1);
    EXPECT_FALSE(restarted_);
    EXPECT_EQ(log.containing("unhandled exception during timer_update() ").size(), 1u);
    EXPECT_EQ(log.containing("Now Exiting").size(), 1u);
    EXPECT_EQ(log.containing("We are very sorry but Tavin just had an error").size(), 1u);
}

TEST_F(crash_handling, the_maximum_is_reached_and_a_negative_one_never_is)
{
    kesa::set_max_exceptions(2);
    EXPECT_TRUE(kesa::exception_policy("first", true));
    EXPECT_FALSE(kesa::exception_policy("second", true));
    EXPECT_EQ(ends_, 1);
    kesa::detail::reset_exception_count();
    kesa::set_max_exceptions(-1);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(kesa::exception_policy("again", true));
    EXPECT_EQ(ends_, 1);
    kesa::set_restart_after_crash(true);
    EXPECT_FALSE(kesa::exception_policy("fatal", false));
    EXPECT_TRUE(restarted_);
    kesa::set_restart_after_crash(false);
}

} // namespace
