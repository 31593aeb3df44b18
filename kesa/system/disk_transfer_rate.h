// How fast a disk volume is read and written, sampled between two calls.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kesa::system {

/// The cumulative counters of one volume.
struct disk_performance {
    std::int64_t bytes_read = 0;
    std::int64_t bytes_written = 0;
    std::int64_t query_time = 0; ///< when they were read, in 100-ns units
};

/// Where the counters come from. The default reads the kernel's block
/// device statistics (/sys/dev/block/MAJOR:MINOR/stat).
class disk_counter_source {
public:
    virtual ~disk_counter_source() = default;
    /// Finds the device of `device_path` (a block device or any path on the
    /// volume); false with errno set when it cannot.
    virtual bool open(const std::string& device_path, std::string& handle) = 0;
    /// Reads the counters of an opened device; false with errno set.
    virtual bool query(const std::string& handle, disk_performance& out) = 0;
};

/// Keeps the previous sample of every drive it was asked about.
class disk_transfer_probe {
public:
    explicit disk_transfer_probe(std::unique_ptr<disk_counter_source> source = nullptr);

    /// (Bytes read + bytes written) per second since the previous call for the
    /// same drive, in decimal megabytes; 0 on the first call, when no
    /// millisecond has passed and on every failure (logged, throttled).
    double rate_mbps(const std::string& drive);

    /// The device path of a drive: the text itself when it starts with '/',
    /// else "/dev/" + drive ("sda" gives /dev/sda).
    static std::string device_path(const std::string& drive);

private:
    std::unique_ptr<disk_counter_source> source_;
    std::mutex mutex_;
    std::map<std::string, disk_performance> samples_;
};

/// The process-wide probe's `rate_mbps`.
double get_disk_transfer_rate_mbps(const std::string& drive);

} // namespace kesa::system
