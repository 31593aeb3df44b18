// Facts about the machine and the process's surroundings: host name,
// volumes, CPU and memory load, system version, user folders, the current
// directory and how paths read relative to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa::system {

/// The machine's host name, or "localhost" when it cannot be read.
std::string get_host_name();

/// The roots of the mounted volumes: "/" first, then the mount point of
/// every block-device file system, each ending with '/'.
std::vector<std::string> get_logical_drives();

/// Percent of processor time spent outside the idle task since the previous
/// call (0 on the first call, or when no time passed); -1 when the processor
/// times cannot be read.
double get_cpu_usage();

/// Cumulative processor times of the whole machine.
struct cpu_times {
    std::uint64_t idle = 0;
    std::uint64_t kernel = 0; ///< includes idle: the idle task runs in the kernel
    std::uint64_t user = 0;
};

/// Percent of processor time outside the idle task between two samples; 0
/// when no time passed.
double cpu_usage_between(const cpu_times& previous, const cpu_times& now);

/// Percent of physical memory in use (0-100); 0 when it cannot be read.
double get_memory_load();

/// Kernel major version × 10 + minor version (61 for 6.1).
int get_os_version();

/// The user's desktop folder (XDG), or an empty string when it does not exist.
std::string get_desktop_folder();

/// The user's downloads folder (XDG), or an empty string when it does not exist.
std::string get_downloads_folder();

/// The current directory, or an empty string.
std::string get_current_directory();

/// The drive of the current directory (see `get_drive`).
std::string get_current_drive();

/// The text up to and including the first ':' of `path` ("D:" for
/// D:\shows\a.svd), or an empty string when it has none.
std::string get_drive(const std::string& path);

/// The label of the volume holding the folder, or an empty string.
std::string get_volume_name(const std::string& folder);

/// Whether a network path (\\server) names a server with shares; there is no
/// share enumeration here, so always false.
bool network_share_exists(const std::string& path);

/// The two backslashes that start network paths.
const std::string& get_network_prefix();

/// `path` relative to the current directory when it lies below it (the
/// directory must match a whole leading part of the path, up to a
/// separator); otherwise `path` unchanged.
std::string get_relative_path(const std::string& path);

/// The UTF-8 form of a wide string; a code point that is not a character
/// becomes '?'.
std::string to_narrow(const std::wstring& text);

} // namespace kesa::system
