// System information from /proc, uname, statvfs and the XDG user folders.
#include "kesa/system/system_info.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace kesa::system {

namespace {

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

bool is_folder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Mount tables and udev names escape blanks and other bytes as \ooo or \xHH.
std::string unescape(const std::string& text)
{
    auto hex2 = [&](std::size_t k) {
        return std::isxdigit(static_cast<unsigned char>(text[k])) &&
               std::isxdigit(static_cast<unsigned char>(text[k + 1]));
    };
    auto octal3 = [&](std::size_t k) {
        for (std::size_t j = k; j < k + 3; ++j)
            if (text[j] < '0' || text[j] > '7')
                return false;
        return true;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '\\' && i + 3 < text.size();
        if (escape && text[i + 1] == 'x' && hex2(i + 2)) {
            out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else if (escape && octal3(i + 1)) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// XDG_<NAME>_DIR from the user-dirs file, else $HOME/<fallback>.
std::string xdg_user_dir(const std::string& name, const std::string& fallback)
{
    const char* home_env = std::getenv("HOME");
    const std::string home = home_env ? home_env : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string config_home = config && *config ? config : home + "/.config";
    std::string folder = home.empty() ? std::string() : home + "/" + fallback;
    std::ifstream in(config_home + "/user-dirs.dirs");
    const std::string key = "XDG_" + name + "_DIR=";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        if (!value.empty() && value.front() == '/')
            folder = value;
    }
    return is_folder(folder) ? folder : std::string();
}

bool read_cpu_times(cpu_times& t)
{
    std::ifstream in("/proc/stat");
    std::string label;
    std::uint64_t user = 0, nice = 0, sys = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    if (!(in >> label >> user >> nice >> sys >> idle >> iowait >> irq >> softirq) || label != "cpu")
        return false;
    t.idle = idle + iowait;
    t.kernel = sys + irq + softirq + t.idle;
    t.user = user + nice;
    return true;
}

} // namespace

std::string get_host_name()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

std::vector<std::string> get_logical_drives()
{
    std::vector<std::string> drives{"/"};
    std::ifstream in("/proc/self/mounts");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string device, mount_point;
        if (!(fields >> device >> mount_point) || device.rfind("/dev/", 0) != 0)
            continue;
        mount_point = unescape(mount_point);
        if (mount_point.empty() || mount_point == "/")
            continue;
        if (mount_point.back() != '/')
            mount_point += '/';
        bool known = false;
        for (const std::string& d : drives)
            known = known || d == mount_point;
        if (!known)
            drives.push_back(mount_point);
    }
    return drives;
}

double get_cpu_usage()
{
    static std::mutex mutex;
    static bool sampled = false;
    static cpu_times previous;
    cpu_times now;
    if (!read_cpu_times(now))
        return -1.0;
    std::lock_guard<std::mutex> lock(mutex);
    if (!sampled) {
        previous = now;
        sampled = true;
    }
    const double usage = cpu_usage_between(previous, now);
    previous = now;
    return usage;
}

double cpu_usage_between(const cpu_times& previous, const cpu_times& now)
{
    // Full 64-bit counters: no wrap however long between two samples.
    const std::uint64_t d_idle = now.idle - previous.idle;
    const std::uint64_t d_kernel = now.kernel - previous.kernel;
    const std::uint64_t d_user = now.user - previous.user;
    const std::uint64_t total = d_kernel + d_user;
    if (total == 0 || d_idle > total)
        return 0.0;
    return static_cast<double>(total - d_idle) / static_cast<double>(total) * 100.0;
}

double get_memory_load()
{
    std::ifstream in("/proc/meminfo");
    std::uint64_t total = 0, available = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kib = 0;
        fields >> key >> kib;
        if (key == "MemTotal:")
            total = kib;
        else if (key == "MemAvailable:")
            available = kib;
    }
    if (total == 0 || available > total)
        return 0.0;
    return static_cast<double>(total - available) / static_cast<double>(total) * 100.0;
}

int get_os_version()
{
    utsname info {};
    if (::uname(&info) != 0)
        return 0;
    int major = 0, minor = 0;
    std::sscanf(info.release, "%d.%d", &major, &minor);
    return major * 10 + minor;
}

std::string get_desktop_folder()
{
    return xdg_user_dir("DESKTOP", "Desktop");
}

std::string get_downloads_folder()
{
    return xdg_user_dir("DOWNLOAD", "Downloads");
}

std::string get_current_directory()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string get_current_drive()
{
    return get_drive(get_current_directory());
}

std::string get_drive(const std::string& path)
{
    const auto colon = path.find(':');
    return colon == std::string::npos ? std::string() : path.substr(0, colon + 1);
}

std::string get_volume_name(const std::string& folder)
{
    struct stat target {};
    if (!is_folder(folder) || ::stat(folder.c_str(), &target) != 0)
        return {};
    const std::string labels = "/dev/disk/by-label";
    DIR* dir = ::opendir(labels.c_str());
    if (!dir)
        return {};
    std::string label;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        struct stat device {};
        if (::stat((labels + "/" + e->d_name).c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
            device.st_rdev == target.st_dev) {
            label = unescape(e->d_name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

bool network_share_exists(const std::string& path)
{
    if (path.rfind(get_network_prefix(), 0) != 0)
        return false;
    // No share enumeration on this system: no server reports a share.
    return false;
}

const std::string& get_network_prefix()
{
    static const std::string prefix = "\\\\";
    return prefix;
}

std::string get_relative_path(const std::string& path)
{
    const std::string current = get_current_directory();
    if (current.empty() || current.size() >= path.size())
        return path;
#ifdef _WIN32
    // Windows file names ignore case; Linux ones do not.
    for (std::size_t i = 0; i < current.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(current[i])) != std::tolower(static_cast<unsigned char>(path[i])))
            return path;
#else
    if (path.compare(0, current.size(), current) != 0)
        return path;
#endif
    // The directory must end where a path component ends: /shows is not a
    // leading part of /shows2/a.svd. A root directory already ends with one.
    if (is_separator(current.back()))
        return path.substr(current.size());
    if (!is_separator(path[current.size()]))
        return path;
    return path.substr(current.size() + 1);
}

std::string to_narrow(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000 && (c < 0xD800 || c > 0xDFFF)) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0x10000 && c <= 0x10FFFF) {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += '?';
        }
    }
    return out;
}

} // namespace kesa::system
