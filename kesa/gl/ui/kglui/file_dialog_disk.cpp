#include "kesa/gl/ui/kglui/file_dialog_disk.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kesa/log_stream.h"
#include "kesa/system/directory_operations.h"

namespace kesa::kglui {

namespace {

bool lstat_path(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0;
}

std::string join(const std::string& folder, const std::string& name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string folder_of(const std::string& path)
{
    const std::size_t sep = path.find_last_of('/');
    if (sep == std::string::npos)
        return ".";
    return sep == 0 ? "/" : path.substr(0, sep);
}

/// A name beside `target` that no entry has, for the copy in progress.
std::string temporary_beside(const std::string& target)
{
    static std::atomic<unsigned> counter{0};
    const std::string folder = folder_of(target);
    for (;;) {
        const std::string candidate = join(folder, ".~" + last_component(target) + "." + std::to_string(::getpid()) +
                                                       "." + std::to_string(counter++) + ".part");
        if (!entry_exists(candidate))
            return candidate;
    }
}

} // namespace

std::string last_component(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\'))
        p.pop_back();
    const std::size_t sep = p.find_last_of("/\\");
    return sep == std::string::npos || p.size() == 1 ? p : p.substr(sep + 1);
}

std::pair<std::string, std::string> split_name(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string lower_text(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::uint64_t utc_file_time_now()
{
    using namespace std::chrono;
    const auto since_1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    constexpr std::uint64_t seconds_1601_to_1970 = 11644473600ull;
    return seconds_1601_to_1970 * 10000000ull + static_cast<std::uint64_t>(since_1970 / 100);
}

std::int64_t steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool is_plain_name(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool is_same_or_inside(const std::string& outer, const std::string& inner)
{
    std::error_code ec1, ec2;
    const std::string a = std::filesystem::weakly_canonical(outer, ec1).string();
    const std::string b = std::filesystem::weakly_canonical(inner, ec2).string();
    if (ec1 || ec2 || a.empty())
        return outer == inner;
    if (a == b)
        return true;
    const std::string prefix = a.back() == '/' ? a : a + "/";
    return b.rfind(prefix, 0) == 0;
}

bool entry_exists(const std::string& path)
{
    struct stat st {};
    return lstat_path(path, st);
}

bool is_link(const std::string& path)
{
    struct stat st {};
    return lstat_path(path, st) && S_ISLNK(st.st_mode);
}

bool copy_file_safely(const std::string& source, const std::string& target, bool replace)
{
    if (!replace && entry_exists(target))
        return false;
    const std::string temporary = temporary_beside(target);
    const bool copied = is_link(source) ? system::copy_link(source, temporary) : system::copy_file(source, temporary);
    if (!copied) {
        ::unlink(temporary.c_str());
        log_error() << "file_dialog : could not copy '" << source << "' to '" << target << "'";
        return false;
    }
    int moved = -1;
    if (replace) {
        moved = ::rename(temporary.c_str(), target.c_str());
    } else {
        moved = ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL && !entry_exists(target)) // no no-replace renames on this file system
            moved = ::rename(temporary.c_str(), target.c_str());
    }
    if (moved != 0) {
        ::unlink(temporary.c_str());
        log_error() << "file_dialog : could not put the copy of '" << source << "' at '" << target
                                     << "'";
        return false;
    }
    return true;
}

bool merge_folder(const std::string& source, const std::string& target)
{
    if (is_same_or_inside(source, target)) {
        log_error() << "file_dialog : '" << target << "' lies inside '" << source
                                     << "': not copied into itself";
        return false;
    }
    struct stat st {};
    if (!lstat_path(target, st)) {
        if (::mkdir(target.c_str(), 0777) != 0)
            return false;
    } else if (!S_ISDIR(st.st_mode)) {
        return false; // a file or a link in the way is not a folder to merge into
    }
    std::vector<std::string> names;
    if (!system::read_names(source, names))
        return false;
    bool ok = true;
    for (const std::string& name : names) {
        const std::string from = join(source, name);
        const std::string to = join(target, name);
        struct stat s {};
        if (!lstat_path(from, s)) {
            ok = false;
            continue;
        }
        if (S_ISDIR(s.st_mode))
            ok = merge_folder(from, to) && ok;
        else if (S_ISREG(s.st_mode) || S_ISLNK(s.st_mode)) {
            struct stat t {};
            const bool exists = lstat_path(to, t);
            ok = (!(exists && S_ISDIR(t.st_mode)) && copy_file_safely(from, to, exists)) && ok;
        } else {
            ok = false; // devices, pipes and sockets are not copied
        }
    }
    return ok;
}

bool remove_entry(const std::string& path)
{
    struct stat st {};
    if (!lstat_path(path, st))
        return true;
    if (S_ISDIR(st.st_mode))
        return system::remove_folder(path, true);
    return ::unlink(path.c_str()) == 0;
}

} // namespace kesa::kglui
