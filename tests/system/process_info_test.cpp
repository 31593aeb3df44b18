// Process names, affinity separation (on processes the test starts) and the
// working-set quota.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "kesa/system/process_info.h"
#include "tests/support/test_support.h"
#include "tests/system/child_process.h"

namespace kesa::system {
namespace {

TEST(affinity_split, reserves_the_highest_processors_and_never_hands_out_processor_0)
{
    struct row {
        int processors, reserved;
        std::uint64_t others, own;
        int used;
    };
    const std::uint64_t all = ~std::uint64_t{0};
    const row rows[] = {
        {16, 4, 0x0FFE, 0xF000, 4},
        {8, 2, 0x3E, 0xC0, 2},
        {16, 0, all, all, 0},                             // restore
        {16, -3, all, all, 0},                            // restore
        {4, 10, 0x2, 0xC, 2},                             // clamped: others keep one
        {2, 1, all, all, 0},                              // nothing to split
        {64, 4, 0x0FFFFFFFFFFFFFFEull, 0xF000000000000000ull, 4},
        {80, 4, 0x0FFFFFFFFFFFFFFEull, 0xF000000000000000ull, 4}, // only 64 addressed
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.processors) + " processors, " + std::to_string(r.reserved) + " reserved");
        const affinity_split s = split_affinity(r.processors, r.reserved);
        EXPECT_EQ(s.others, r.others);
        EXPECT_EQ(s.own, r.own);
        EXPECT_EQ(s.reserved, r.used);
    }
    EXPECT_EQ(affinity_mask_text(0xF000), std::string(48, '0') + "1111" + std::string(12, '0'));
}

TEST(process_name, names_running_processes_and_is_silent_for_absent_ones)
{
    test::log_capture log;
    EXPECT_EQ(get_process_name(static_cast<std::uint32_t>(getpid())), "test_system");
    EXPECT_EQ(get_process_name(0), "");

    const pid_t child = test::spawn_child({"sleep", "5"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(get_process_name(static_cast<std::uint32_t>(child)), "sleep");
    test::kill_child(child);
    EXPECT_EQ(get_process_name(static_cast<std::uint32_t>(child)), ""); // gone now
    EXPECT_TRUE(log.containing("get_process_name").empty());
}

std::uint64_t affinity_of(pid_t pid)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    EXPECT_EQ(sched_getaffinity(pid, sizeof set, &set), 0);
    std::uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set))
            mask |= std::uint64_t{1} << cpu;
    return mask;
}

TEST(process_affinity, separates_own_processes_from_others_and_restores_them)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    const pid_t own = test::spawn_child({"sleep", "30"});
    const pid_t other = test::spawn_child({"cat"}, pipe_fds[0]);
    ASSERT_GT(own, 0);
    ASSERT_GT(other, 0);
    const std::vector<std::uint32_t> ids{0, static_cast<std::uint32_t>(own), static_cast<std::uint32_t>(other)};

    test::log_capture log;
    separate_process_affinity("Sleep well", 2, ids); // any word, any case
    const std::uint64_t system = get_system_affinity_mask();
    const affinity_split expected = split_affinity(get_logical_processor_count(), 2);
    EXPECT_EQ(affinity_of(own), expected.own & system);
    EXPECT_EQ(affinity_of(other), expected.others & system);
    EXPECT_EQ(log.containing("Affinity set to 3 processes.").size(), 1u);
    EXPECT_EQ(log.containing("Sleep well Affinity : " + affinity_mask_text(expected.own)).size(), 1u);

    separate_process_affinity("Sleep well", 0, ids);
    EXPECT_EQ(affinity_of(own), system);
    EXPECT_EQ(affinity_of(other), system);

    close(pipe_fds[0]);
    close(pipe_fds[1]);
    test::kill_child(own);
    test::wait_child(other);
}

TEST(process_affinity, failures_are_warned_once_per_second)
{
    // A pid above the kernel's limit never exists.
    const std::uint32_t missing = 0x7FFFFFF0u;
    test::log_capture log;
    EXPECT_FALSE(set_process_affinity(missing, 0x2));
    EXPECT_FALSE(set_process_affinity(missing, 0x2));
    const auto warnings = log.containing("set_process_affinity() - Unable to Open Process Handle :");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].message.find("(Note: This issue may have been triggered several times.)"),
              std::string::npos);
}

TEST(working_set, reports_resident_memory_and_grows_the_locked_memory_quota)
{
    EXPECT_GT(get_working_set_size(), 1024u * 1024u);
    rlimit before {}, after {};
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &before), 0);
    EXPECT_TRUE(grow_working_set(0));
    ASSERT_EQ(getrlimit(RLIMIT_MEMLOCK, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
}

} // namespace
} // namespace kesa::system
