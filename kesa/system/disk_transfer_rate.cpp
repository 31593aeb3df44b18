// Disk throughput from the kernel's per-device counters.
#include "kesa/system/disk_transfer_rate.h"

#include <cerrno>
#include <fstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "kesa/log_stream.h"
#include "kesa/timing/clock.h"
#include "kesa/win32/error_text.h"

namespace kesa::system {

namespace {

class sysfs_counter_source : public disk_counter_source {
public:
    bool open(const std::string& device_path, std::string& handle) override
    {
        struct stat st {};
        if (::stat(device_path.c_str(), &st) != 0)
            return false;
        const dev_t dev = S_ISBLK(st.st_mode) ? st.st_rdev : st.st_dev;
        handle = "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev)) + "/stat";
        return true;
    }

    bool query(const std::string& handle, disk_performance& out) override
    {
        std::ifstream in(handle);
        if (!in) {
            errno = errno ? errno : ENODEV;
            return false;
        }
        // reads, reads merged, sectors read, ms reading, writes, writes
        // merged, sectors written, ...; sectors are 512 bytes whatever the
        // device's own block size.
        std::int64_t reads = 0, reads_merged = 0, sectors_read = 0, ms_reading = 0;
        std::int64_t writes = 0, writes_merged = 0, sectors_written = 0;
        if (!(in >> reads >> reads_merged >> sectors_read >> ms_reading >> writes >> writes_merged >> sectors_written)) {
            errno = EIO;
            return false;
        }
        out.bytes_read = sectors_read * 512;
        out.bytes_written = sectors_written * 512;
        out.query_time = static_cast<std::int64_t>(timing::get_performance_time_us() * 10.0);
        return true;
    }
};

std::string last_error()
{
    return win32::get_last_error_text();
}

} // namespace

disk_transfer_probe::disk_transfer_probe(std::unique_ptr<disk_counter_source> source)
    : source_(source ? std::move(source) : std::make_unique<sysfs_counter_source>())
{
}

std::string disk_transfer_probe::device_path(const std::string& drive)
{
    return !drive.empty() && drive.front() == '/' ? drive : "/dev/" + drive;
}

double disk_transfer_probe::rate_mbps(const std::string& drive)
{
    const std::string path = device_path(drive);
    std::lock_guard<std::mutex> lock(mutex_);
    std::string handle;
    disk_performance now;

    auto sample = samples_.find(drive);
    if (sample == samples_.end()) {
        if (!source_->open(path, handle)) {
            KESA_LOG_THROTTLED(1000, log_level_error, "",
                               "get_disk_transfer_rate_mbps (init) '" << path << "' CreateFile failed. Error : "
                                                                      << last_error());
            return 0.0;
        }
        if (!source_->query(handle, now)) {
            KESA_LOG_THROTTLED(1000, log_level_error, "",
                               "get_disk_transfer_rate_mbps (init) '" << path << "' DeviceIoControl failed. Error : "
                                                                      << last_error());
            return 0.0;
        }
        sample = samples_.emplace(drive, now).first;
    }

    if (!source_->open(path, handle)) {
        KESA_LOG_THROTTLED(1000, log_level_error, "",
                           "get_disk_transfer_rate_mbps '" << path << "' CreateFile failed. Error : " << last_error());
        return 0.0;
    }
    if (!source_->query(handle, now)) {
        KESA_LOG_THROTTLED(1000, log_level_error, "",
                           "get_disk_transfer_rate_mbps '" << path << "' DeviceIoControl failed. Error : "
                                                           << last_error());
        return 0.0;
    }
    const std::int64_t elapsed_ms = (now.query_time - sample->second.query_time) / 10000;
    if (elapsed_ms <= 0)
        return 0.0;
    const std::int64_t read_rate = (now.bytes_read - sample->second.bytes_read) * 1000 / elapsed_ms;
    const std::int64_t write_rate = (now.bytes_written - sample->second.bytes_written) * 1000 / elapsed_ms;
    sample->second = now;
    return static_cast<double>(write_rate) / 1000000.0 + static_cast<double>(read_rate) / 1000000.0;
}

double get_disk_transfer_rate_mbps(const std::string& drive)
{
    static disk_transfer_probe* const probe = new disk_transfer_probe();
    return probe->rate_mbps(drive);
}

} // namespace kesa::system
