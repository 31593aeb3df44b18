// Processes on Linux: /proc for names and lists, sched_setaffinity for every
// thread of a process, RLIMIT_MEMLOCK as the growable working-set quota.
#include "kesa/system/process_info.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kesa/log_stream.h"
#include "kesa/string_utils.h"
#include "kesa/system/path.h"
#include "kesa/win32/error_text.h"

namespace kesa::system {

namespace {

constexpr std::uint64_t all_processors = ~std::uint64_t{0};

std::string proc_dir(std::uint32_t pid)
{
    return "/proc/" + std::to_string(pid);
}

bool is_gone(int error)
{
    return error == ENOENT || error == ESRCH;
}

// The executable's path, or failing that (other users' processes, kernel
// threads) the short command name; errno tells why both failed.
bool read_image_name(std::uint32_t pid, std::string& name)
{
    char target[4096];
    const std::string dir = proc_dir(pid);
    const ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, static_cast<std::size_t>(n));
        constexpr std::string_view deleted = " (deleted)";
        if (path.size() > deleted.size() && path.ends_with(deleted))
            path.resize(path.size() - deleted.size());
        name = get_file_name(path, true);
        return true;
    }
    std::ifstream comm(dir + "/comm");
    if (!comm) {
        if (errno == 0)
            errno = ENOENT;
        return false;
    }
    std::getline(comm, name);
    if (name.empty()) {
        errno = ESRCH;
        return false;
    }
    return true;
}

bool process_exists(std::uint32_t pid)
{
    struct stat st {};
    return ::stat(proc_dir(pid).c_str(), &st) == 0;
}

cpu_set_t to_cpu_set(std::uint64_t mask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (std::uint64_t{1} << cpu))
            CPU_SET(cpu, &set);
    return set;
}

std::vector<pid_t> list_threads(std::uint32_t pid)
{
    std::vector<pid_t> tids;
    DIR* dir = ::opendir((proc_dir(pid) + "/task").c_str());
    if (!dir)
        return tids;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const long tid = std::strtol(e->d_name, &end, 10);
        if (end != e->d_name && *end == '\0' && tid > 0)
            tids.push_back(static_cast<pid_t>(tid));
    }
    ::closedir(dir);
    return tids;
}

} // namespace

bool query_process_elevation()
{
    return ::geteuid() == 0;
}

bool is_process_elevated()
{
    static const bool elevated = query_process_elevation();
    return elevated;
}

std::string get_process_name(std::uint32_t process_id)
{
    if (!process_exists(process_id)) {
        const int error = errno;
        if (!is_gone(error) && error != EACCES && error != EINVAL) {
            KESA_LOG_THROTTLED(1000, log_level_warning, "",
                               "get_process_name(" << process_id << ") - Unable to open process handle : "
                                                   << win32::get_error_text(static_cast<std::uint32_t>(error)));
        }
        return {};
    }
    std::string name;
    if (read_image_name(process_id, name))
        return name;
    const int error = errno;
    if (!is_gone(error)) {
        KESA_LOG_THROTTLED(1000, log_level_warning, "",
                           "get_process_name(" << process_id << ") - Unable to query process image name : "
                                               << win32::get_error_text(static_cast<std::uint32_t>(error)));
    }
    return {};
}

bool set_process_affinity(std::uint32_t process_id, std::uint64_t mask)
{
    if (!process_exists(process_id)) {
        KESA_LOG_THROTTLED(1000, log_level_warning, "",
                           "set_process_affinity() - Unable to Open Process Handle :" << win32::get_last_error_text());
        return false;
    }
    std::string base_name;
    if (!read_image_name(process_id, base_name)) {
        KESA_LOG_THROTTLED(1000, log_level_warning, "",
                           "set_process_affinity() - Unable to Enumerate Process Modules :"
                               << win32::get_last_error_text());
        return false;
    }

    std::uint64_t target = mask;
    cpu_set_t current;
    CPU_ZERO(&current);
    if (::sched_getaffinity(static_cast<pid_t>(process_id), sizeof current, &current) == 0) {
        target = get_system_affinity_mask() & mask;
    } else {
        // Without the process's current mask the requested one is used alone.
        KESA_LOG_THROTTLED(1000, log_level_warning, "",
                           "set_process_affinity() - Unable to Get Process Affinity Mask : "
                               << base_name << " - Error :" << win32::get_last_error_text());
    }

    // Linux keeps one mask per thread: every thread of the process gets it.
    std::vector<pid_t> threads = list_threads(process_id);
    if (threads.empty())
        threads.push_back(static_cast<pid_t>(process_id));
    const cpu_set_t set = to_cpu_set(target);
    int failure = 0;
    bool any_set = false;
    for (pid_t tid : threads) {
        if (::sched_setaffinity(tid, sizeof set, &set) == 0)
            any_set = true;
        else if (errno != ESRCH) // a thread that ended meanwhile is not a failure
            failure = errno;
    }
    if (failure != 0 || !any_set) {
        if (failure == 0)
            failure = ESRCH;
        KESA_LOG_THROTTLED(1000, log_level_warning, "",
                           "set_process_affinity() - Unable to Set Process Affinity Mask for process : "
                               << base_name << " - Error :"
                               << win32::get_error_text(static_cast<std::uint32_t>(failure)));
        return false;
    }
    return true;
}

affinity_split split_affinity(std::int32_t logical_processors, std::int32_t reserved_cores)
{
    affinity_split split;
    if (reserved_cores < 1 || logical_processors < 1)
        return split;
    std::uint64_t available =
        logical_processors >= 64 ? all_processors : (std::uint64_t{1} << logical_processors) - 1;
    available &= ~std::uint64_t{1};
    const int count = std::popcount(available);
    // Both sides must keep at least one processor, or the system refuses the
    // empty mask; with fewer than two available there is nothing to split.
    const int reserved = std::min<int>(reserved_cores, count - 1);
    if (reserved < 1)
        return split;
    split.others = 0;
    split.own = 0;
    split.reserved = reserved;
    int taken = 0;
    for (int cpu = 0; cpu < 64; ++cpu) {
        const std::uint64_t bit = std::uint64_t{1} << cpu;
        if (!(available & bit))
            continue;
        if (taken++ < count - reserved)
            split.others |= bit;
        else
            split.own |= bit;
    }
    return split;
}

std::string affinity_mask_text(std::uint64_t mask)
{
    std::string text(64, '0');
    for (int bit = 0; bit < 64; ++bit)
        if (mask & (std::uint64_t{1} << bit))
            text[static_cast<std::size_t>(63 - bit)] = '1';
    return text;
}

std::int32_t get_logical_processor_count()
{
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::int32_t>(n) : 1;
}

std::uint64_t get_system_affinity_mask()
{
    // "0-7" or "0,2-5,8": the processors online.
    std::ifstream in("/sys/devices/system/cpu/online");
    std::string list;
    std::uint64_t mask = 0;
    if (in && std::getline(in, list)) {
        std::stringstream ranges(list);
        std::string range;
        while (std::getline(ranges, range, ',')) {
            int first = -1, last = -1;
            if (std::sscanf(range.c_str(), "%d-%d", &first, &last) == 1)
                last = first;
            for (int cpu = std::max(first, 0); cpu <= last && cpu < 64; ++cpu)
                mask |= std::uint64_t{1} << cpu;
        }
    }
    if (mask != 0)
        return mask;
    const int n = get_logical_processor_count();
    return n >= 64 ? all_processors : (std::uint64_t{1} << n) - 1;
}

std::vector<std::uint32_t> list_process_ids()
{
    std::vector<std::uint32_t> ids;
    DIR* dir = ::opendir("/proc");
    if (!dir)
        return ids;
    while (dirent* e = ::readdir(dir)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(e->d_name, &end, 10);
        if (end != e->d_name && *end == '\0')
            ids.push_back(static_cast<std::uint32_t>(pid));
    }
    ::closedir(dir);
    return ids;
}

void separate_process_affinity(const std::string& own_name, std::int32_t reserved_cores)
{
    // Listing /proc cannot fail on a running Linux system short of it not
    // being mounted; then there is nothing to set.
    const std::vector<std::uint32_t> ids = list_process_ids();
    separate_process_affinity(own_name, reserved_cores, ids);
}

void separate_process_affinity(const std::string& own_name, std::int32_t reserved_cores,
                               const std::vector<std::uint32_t>& process_ids)
{
    if (is_process_elevated()) {
        log_info("") << (reserved_cores < 1 ? "Administrative privileges granted, Restoring processes affinity to all Cores."
                                            : "Administrative privileges granted, Separating processes affinity.");
    } else {
        log_error("") << "Not running with administrative privileges, setting processes affinity will fail on system processes.";
    }
    if (process_ids.empty())
        return;

    affinity_split split;
    if (reserved_cores >= 1) {
        const std::int32_t n = get_logical_processor_count();
        log_info("") << "Num Cores reported : " << n;
        std::uint64_t available = n >= 64 ? all_processors : (std::uint64_t{1} << n) - 1;
        available &= ~std::uint64_t{1};
        log_info("") << "Available Cores : " << affinity_mask_text(available)
                     << " - counts : " << std::popcount(available);
        split = split_affinity(n, reserved_cores);
        if (split.reserved != reserved_cores) {
            log_warning("") << "Reserved core count " << reserved_cores << " does not fit the " << std::popcount(available)
                            << " available cores, using " << split.reserved << ".";
        }
        log_info("") << "Process Affinity : " << affinity_mask_text(split.others)
                     << " - counts : " << std::popcount(split.others);
        log_info("") << own_name << " Affinity : " << affinity_mask_text(split.own)
                     << " - counts : " << std::popcount(split.own);
    }

    for (std::uint32_t pid : process_ids) {
        if (pid == 0)
            continue;
        const std::string name = get_process_name(pid);
        const bool own = string_utils::contains_all_words(name, own_name, false, ' ');
        set_process_affinity(pid, own ? split.own : split.others);
    }
    log_info("") << "Affinity set to " << process_ids.size() << " processes.";
}

std::uint64_t get_working_set_size()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size_pages = 0, resident_pages = 0;
    if (!(statm >> size_pages >> resident_pages))
        return 0;
    return resident_pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

bool grow_working_set(std::uint32_t bytes)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0)
        return false;
    auto grow = [bytes](rlim_t value) {
        if (value == RLIM_INFINITY)
            return value;
        const rlim_t grown = value + bytes;
        return grown < value ? RLIM_INFINITY : grown;
    };
    limit.rlim_cur = grow(limit.rlim_cur);
    limit.rlim_max = grow(limit.rlim_max);
    return ::setrlimit(RLIMIT_MEMLOCK, &limit) == 0;
}

} // namespace kesa::system
