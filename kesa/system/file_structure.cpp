// Listings over opendir/readdir and statx. Symbolic links are looked at
// with lstat first: a link to a folder is shown as a folder but never
// entered.
#include "kesa/system/file_structure.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <iostream>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "kesa/system/path.h"

namespace kesa::system {

namespace {

std::atomic<std::int32_t> g_next_id{0};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t epoch_offset_s = 11644473600LL;

file_time to_file_time(std::int64_t seconds, std::int64_t nanoseconds)
{
    const std::int64_t since_1601 = seconds + epoch_offset_s;
    if (since_1601 < 0)
        return 0;
    return static_cast<file_time>(since_1601) * 10000000u + static_cast<file_time>(nanoseconds / 100);
}

file_time to_file_time(const statx_timestamp& t)
{
    return to_file_time(t.tv_sec, t.tv_nsec);
}

struct entry_info {
    bool exists = false;
    bool is_link = false;
    bool is_dir = false;  // a folder, or a link to one
    bool is_file = false; // a regular file, or a link to one
    file_time creation = 0, last_write = 0, last_access = 0;
    std::uint64_t size = 0;
};

// What a path is (without following a final link) and, through the link
// when there is one, its times and size.
entry_info inspect(const std::string& path)
{
    entry_info info;
    struct statx own {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &own) != 0)
        return info;
    info.exists = true;
    info.is_link = S_ISLNK(own.stx_mode);
    struct statx target = own;
    if (info.is_link && ::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &target) != 0)
        target = own; // a dangling link describes itself
    info.is_dir = S_ISDIR(target.stx_mode);
    info.is_file = S_ISREG(target.stx_mode);
    info.last_write = to_file_time(target.stx_mtime);
    info.last_access = to_file_time(target.stx_atime);
    // File systems that keep no birth time give the last change of content.
    info.creation = (target.stx_mask & STATX_BTIME) ? to_file_time(target.stx_btime) : info.last_write;
    info.size = info.is_file ? target.stx_size : 0;
    return info;
}

bool is_hidden_name(const std::string& name)
{
    return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

std::uint32_t kind_bits(const std::string& name, const entry_info& info)
{
    std::uint32_t bits = 0;
    if (info.is_dir)
        bits |= kind_directory;
    else if (info.is_file)
        bits |= kind_archive;
    else if (info.is_link)
        bits |= kind_normal; // a dangling link
    else
        bits |= kind_system;
    if (is_hidden_name(name))
        bits |= kind_hidden;
    return bits;
}

// A readable type from the extension, as a desktop names unknown types.
std::string type_description(const std::string& name)
{
    std::string ext = get_extension(name);
    if (ext.size() <= 1)
        return "File";
    std::string type;
    for (std::size_t i = 1; i < ext.size(); ++i)
        type += static_cast<char>(std::toupper(static_cast<unsigned char>(ext[i])));
    return type + " File";
}

std::string without_trailing_separators(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

} // namespace

file_structure::file_structure() : file_structure("", "", true, 0, 0, "", 0, 0) {}

file_structure::file_structure(std::string name, std::string folder, bool is_folder, file_time creation_time,
                               file_time last_write_time, std::string type_name, std::uint64_t size,
                               file_time last_access_time)
    : name_(std::move(name)),
      folder_(std::move(folder)),
      id_(g_next_id.fetch_add(1)),
      is_folder_(is_folder),
      creation_time_(creation_time),
      last_write_time_(last_write_time),
      last_access_time_(last_access_time),
      size_(size),
      type_name_(std::move(type_name))
{
}

timing::date_time file_structure::creation_date() const
{
    return filetime_to_date_time(creation_time_);
}

timing::date_time file_structure::last_write_date() const
{
    return filetime_to_date_time(last_write_time_);
}

std::string file_structure::size_text() const
{
    static const char* const units[] = {" kB", " MB", " GB", " TB"};
    const float kib = static_cast<float>(size_) * 0.0009765625f;
    double value = kib;
    int unit = 0;
    while (value > 1024.0 && unit < 3) {
        value *= 0.0009765625;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f%s", value, units[unit]);
    return text;
}

std::int32_t file_structure::count_descendants() const
{
    std::int32_t count = 0;
    for (const auto& child : children_)
        count += 1 + child->count_descendants();
    return count;
}

std::int32_t file_structure::count_folders() const
{
    std::int32_t count = 0;
    for (const auto& child : children_)
        if (child->is_folder_)
            count += 1 + child->count_folders();
    return count;
}

std::vector<file_structure_ptr> file_structure::folders() const
{
    std::vector<file_structure_ptr> out;
    for (const auto& child : children_)
        if (child->is_folder_)
            out.push_back(child);
    return out;
}

file_structure_ptr file_structure::find_by_id(std::int32_t id) const
{
    for (const auto& child : children_) {
        if (child->id_ == id)
            return child;
        if (auto found = child->find_by_id(id))
            return found;
    }
    return nullptr;
}

void file_structure::add_child(file_structure_ptr child)
{
    if (child)
        children_.push_back(std::move(child));
}

void file_structure::insert_child(file_structure_ptr child, unsigned index)
{
    if (child && index <= children_.size())
        children_.insert(children_.begin() + index, std::move(child));
}

void file_structure::remove_child(const file_structure_ptr& child)
{
    if (!child)
        return;
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&child](const file_structure_ptr& c) { return c->id_ == child->id_; });
    if (it != children_.end())
        children_.erase(it);
}

std::string file_structure::full_path() const
{
    return is_folder_ ? folder_ : join_path(folder_, name_, "");
}

void full_paths(const std::vector<file_structure_ptr>& entries, std::vector<std::string>& out)
{
    for (const auto& e : entries)
        out.push_back(e->full_path());
}

void list_folder(const file_structure_ptr& node, const std::string& path, std::int32_t depth, std::uint32_t kinds,
                 bool flat)
{
    if (!node || depth == 0)
        return;
    DIR* dir = ::opendir(path.empty() ? "." : path.c_str());
    if (!dir) {
        list_shares(node, path);
        if (node->count_descendants() == 0)
            std::cout << "No files found" << std::endl;
        return;
    }
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string entry_path = join_path(path, name, "");
        const entry_info info = inspect(entry_path);
        if (!info.exists)
            continue; // gone since the folder was read
        const std::uint32_t bits = kind_bits(name, info);
        if ((kinds & bits) == 0 || (bits & (kind_hidden | kind_system)) != 0)
            continue;
        if (bits & kind_directory) {
            auto folder = std::make_shared<file_structure>(name, entry_path, true, info.creation, info.last_write,
                                                           "File folder", 0, info.last_access);
            if (!info.is_link)
                list_folder(flat ? node : folder, entry_path, depth - 1, kinds, flat);
            node->add_child(folder);
        } else {
            node->add_child(std::make_shared<file_structure>(name, path, false, info.creation, info.last_write,
                                                             type_description(name), info.size, info.last_access));
        }
    }
    ::closedir(dir);
}

void list_shares(const file_structure_ptr& node, const std::string& path)
{
    if (!node || path.size() < 2 || path[0] != '\\' || path[1] != '\\')
        return;
    // No share enumeration on this system: a server lists no share.
}

bool is_folder_empty(const std::string& path)
{
    const entry_info info = inspect(path);
    if (!info.is_dir)
        return false;
    auto root = std::make_shared<file_structure>();
    list_folder(root, path, 1, list_files_and_folders, false);
    return root->child_count() == 0;
}

bool get_folder_info(const std::string& path, file_structure& record)
{
    const entry_info info = inspect(path);
    const std::string name = get_file_name(without_trailing_separators(path), true);
    if (!info.is_dir || is_hidden_name(name))
        return false;
    record = file_structure(name, path, true, info.creation, info.last_write, "File folder", 0, info.last_access);
    return true;
}

bool get_path_info(const std::string& path, file_structure& record)
{
    if (inspect(path).is_dir)
        return get_folder_info(path, record);
    std::string copy = path;
    if (!copy.empty() && copy.back() == ':')
        copy += '/';
    const entry_info info = inspect(copy);
    if (!info.exists)
        return false;
    std::string folder;
    get_parent_folder(copy, folder);
    record = file_structure(get_file_name(copy, true), folder, false, info.creation, info.last_write, "file",
                            info.size, info.last_access);
    return true;
}

std::uint64_t get_file_size(const std::string& path)
{
    file_structure record;
    return get_path_info(path, record) ? record.size() : 0;
}

file_time get_last_write_time(const std::string& path)
{
    file_structure record;
    return get_path_info(path, record) ? record.last_write_time() : 0;
}

timing::date_time get_creation_date(const std::string& path)
{
    file_structure record;
    return get_path_info(path, record) ? record.creation_date() : timing::date_time(1, 1, 1);
}

timing::date_time get_last_write_date(const std::string& path)
{
    file_structure record;
    return get_path_info(path, record) ? record.last_write_date() : timing::date_time(1, 1, 1);
}

timing::date_time filetime_to_date_time(file_time time)
{
    const std::int64_t since_1601_ms = static_cast<std::int64_t>(time / 10000u);
    const std::time_t seconds = static_cast<std::time_t>(since_1601_ms / 1000 - epoch_offset_s);
    std::tm local {};
    ::localtime_r(&seconds, &local);
    return timing::date_time(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday, local.tm_hour,
                             local.tm_min, local.tm_sec, static_cast<int>(since_1601_ms % 1000));
}

file_time now_as_filetime()
{
    const timing::date_time now;
    std::tm fields {};
    fields.tm_year = now.year - 1900;
    fields.tm_mon = now.month - 1;
    fields.tm_mday = now.day;
    fields.tm_hour = now.hour;
    fields.tm_min = now.minute;
    fields.tm_sec = now.second;
    // The local fields read as if they were UTC.
    return to_file_time(::timegm(&fields), static_cast<std::int64_t>(now.milliseconds) * 1000000);
}

} // namespace kesa::system
