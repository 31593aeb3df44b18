// The disk throughput probe over scripted counters and the real devices.
#include <gtest/gtest.h>

#include <deque>

#include "kesa/system/disk_transfer_rate.h"
#include "tests/support/test_support.h"

namespace kesa::system {
namespace {

// Counters handed out in order, one per query; a drive of the name "missing"
// cannot be opened.
class scripted_source : public disk_counter_source {
public:
    std::deque<disk_performance> samples;
    int queries = 0;

    bool open(const std::string& device_path, std::string& handle) override
    {
        if (device_path == "/dev/missing") {
            errno = ENOENT;
            return false;
        }
        handle = device_path;
        return true;
    }
    bool query(const std::string&, disk_performance& out) override
    {
        ++queries;
        if (samples.empty()) {
            errno = EIO;
            return false;
        }
        out = samples.front();
        samples.pop_front();
        return true;
    }
};

constexpr std::int64_t second = 10000000; // in 100-ns units

TEST(disk_transfer_rate, averages_bytes_read_and_written_between_calls)
{
    auto owned = std::make_unique<scripted_source>();
    scripted_source& source = *owned;
    disk_transfer_probe probe(std::move(owned));
    source.samples = {
        {0, 0, 0},                         // first call: two samples at once
        {0, 0, 0},
        {0, 0, second},                    // nothing moved in a second
        {50000000, 25000000, 2 * second},  // 50 MB read, 25 MB written
        {60000000, 25000000, 2 * second},  // same instant: 0, sample kept
        {60000000, 25000000, 2 * second + 5000000},
    };
    EXPECT_EQ(probe.rate_mbps("C:"), 0.0);
    EXPECT_EQ(probe.rate_mbps("C:"), 0.0);
    EXPECT_DOUBLE_EQ(probe.rate_mbps("C:"), 75.0);
    EXPECT_EQ(probe.rate_mbps("C:"), 0.0);
    EXPECT_DOUBLE_EQ(probe.rate_mbps("C:"), 20.0); // the 10 MB of the kept interval over 0.5 s

    // Drive texts are keys as given: "c:" starts its own samples.
    source.samples = {{0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(probe.rate_mbps("c:"), 0.0);
}

TEST(disk_transfer_rate, failures_give_zero_and_are_logged_once_per_second)
{
    disk_transfer_probe probe(std::make_unique<scripted_source>());
    test::log_capture log;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(probe.rate_mbps("missing"), 0.0);
    const auto reports = log.containing("get_disk_transfer_rate_mbps (init) '/dev/missing' CreateFile failed. Error : ");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(probe.rate_mbps("empty"), 0.0); // the counters cannot be read
    EXPECT_EQ(log.containing("(init) '/dev/empty' DeviceIoControl failed.").size(), 1u);
}

TEST(disk_transfer_rate, reads_the_counters_of_real_devices)
{
    disk_transfer_probe probe;
    EXPECT_TRUE(disk_transfer_probe::device_path("sda") == "/dev/sda");
    EXPECT_TRUE(disk_transfer_probe::device_path("/work") == "/work");
    // Any path: its volume's counters when it has a block device, else a
    // logged failure; never a negative rate.
    EXPECT_GE(probe.rate_mbps(test::temp_dir()), 0.0);
    EXPECT_GE(probe.rate_mbps(test::temp_dir()), 0.0);
}

} // namespace
} // namespace kesa::system
