// Folder operations on POSIX calls. Trees are walked with lstat (and the
// *at calls for removal), so symbolic links are handled as entries of their
// own and never lead an operation out of the tree it was given.
#include "kesa/system/directory_operations.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <SDL.h>

#include "kesa/log_stream.h"
#include "kesa/system/file_structure.h"
#include "kesa/system/path.h"
#include "kesa/win32/error_text.h"

namespace kesa::system {

namespace {

bool lstat_path(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0;
}

bool is_real_directory(const std::string& path)
{
    struct stat st {};
    return lstat_path(path, st) && S_ISDIR(st.st_mode);
}

bool entry_exists(const std::string& path)
{
    struct stat st {};
    return lstat_path(path, st);
}

// A file or a link, copied as what it is.
bool copy_entry(const std::string& source, const std::string& target)
{
    struct stat st {};
    if (lstat_path(source, st) && S_ISLNK(st.st_mode))
        return copy_link(source, target);
    return copy_file(source, target);
}

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Removes the real folder `name` of the folder open as `parent_fd` and all
// below it. Nothing is followed: a link found inside is unlinked itself.
bool remove_tree_at(int parent_fd, const char* name)
{
    const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    bool ok = true;
    for (const std::string& n : names) {
        struct stat st {};
        if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode))
            ok = remove_tree_at(fd, n.c_str()) && ok;
        else
            ok = ::unlinkat(fd, n.c_str(), 0) == 0 && ok;
    }
    ::closedir(dir); // closes fd
    return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 && ok;
}

// Whether `inner` is `outer` or lies below it, comparing resolved paths.
bool is_within(const std::string& inner, const std::string& outer)
{
    std::error_code ec;
    const std::string a = std::filesystem::weakly_canonical(inner, ec).string();
    if (ec)
        return false;
    const std::string b = std::filesystem::weakly_canonical(outer, ec).string();
    if (ec)
        return false;
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && (a[b.size()] == '/' || b == "/"));
}

} // namespace

bool read_names(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

bool copy_link(const std::string& source, const std::string& target)
{
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(source, ec);
    return !ec && ::symlink(to.c_str(), target.c_str()) == 0;
}

directory_status make_directory(const std::string& path)
{
    const std::string failure = "make directory for path " + path + " failed ";
    if (path.empty())
        return {2, "make_directory : empty path"};
    if (::mkdir(path.c_str(), 0777) == 0)
        return {0, ""};
    const int error = errno;
    if (error == EEXIST)
        return {1, failure + "path already exists"};
    if (error == ENOENT || error == ENOTDIR)
        return {2, failure + "path not found"};
    return {2, failure + "with error (" + win32::get_error_text(static_cast<std::uint32_t>(error)) + ")"};
}

directory_status make_directories(const std::string& path, bool recursive)
{
    if (!recursive || path.empty())
        return make_directory(path);
    directory_status result;
    std::string accumulated;
    for (const std::string& piece : split_path(path)) {
        if (result.code == 2)
            break;
        accumulated = piece == "/" ? std::string("/") : accumulated + piece + "/";
        if (!is_directory(accumulated))
            result = make_directory(accumulated);
    }
    return result;
}

bool is_directory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool copy_file(const std::string& source, const std::string& target)
{
    std::string parent;
    if (get_parent_folder(target, parent))
        make_directory(parent);

    struct stat from {};
    if (::stat(source.c_str(), &from) != 0 || !S_ISREG(from.st_mode))
        return false;
    // Opening the target truncates it: when it is the source, that would
    // destroy the very content being copied.
    struct stat to {};
    if (::stat(target.c_str(), &to) == 0 && to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        return false;

    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, from.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write_all(out, buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(in);
    return ::close(out) == 0 && ok;
}

bool copy_folder(const std::string& source, const std::string& target)
{
    // Copying a folder into itself would copy every copy again.
    if (is_within(target, source))
        return false;
    bool result = ::mkdir(target.c_str(), 0777) == 0;
    std::vector<std::string> names;
    if (!read_names(source, names))
        return result;
    for (const std::string& name : names) {
        const std::string from = join_path(source, name, "");
        const std::string to = join_path(target, name, "");
        const bool ok = is_real_directory(from) ? copy_folder(from, to) : copy_entry(from, to);
        result = ok && result;
    }
    return result;
}

bool remove_folder(const std::string& folder, bool recursive)
{
    if (!recursive)
        return ::rmdir(folder.c_str()) == 0;
    struct stat st {};
    if (!lstat_path(folder, st) || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
        return true; // nothing to search: nothing removed
    if (S_ISLNK(st.st_mode))
        return ::unlink(folder.c_str()) == 0;
    return remove_tree_at(AT_FDCWD, folder.c_str());
}

bool move_file(const std::string& source, const std::string& target)
{
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL && !entry_exists(target)) // a file system without no-replace renames
        return ::rename(source.c_str(), target.c_str()) == 0;
    if (errno != EXDEV || is_real_directory(source) || entry_exists(target))
        return false;
    // Another volume: copy, then delete.
    if (!copy_entry(source, target))
        return false;
    ::unlink(source.c_str());
    return true;
}

bool move(const std::string& source, const std::string& target)
{
    if (::rename(source.c_str(), target.c_str()) == 0)
        return true;
    if (!copy_file(source, target))
        return false;
    std::remove(source.c_str());
    return true;
}

bool move_folder_contents(const std::string& source, const std::string& target)
{
    auto root = std::make_shared<file_structure>("dir", source, true, 0, 0, "", 0, 0);
    list_folder(root, source, 1, list_files_and_folders, false);
    bool result = true;
    for (const file_structure_ptr& entry : root->children()) {
        const std::string from = entry->full_path();
        const std::string to = join_path(target, entry->name(), "");
        if (is_real_directory(from)) {
            if (!entry_exists(to)) {
                if (::rename(from.c_str(), to.c_str()) == 0)
                    continue;
                if (::mkdir(to.c_str(), 0777) != 0) {
                    result = false;
                    continue;
                }
            }
            if (is_real_directory(to)) {
                // Merge: the sub-folder goes once its listed entries have.
                result = move_folder_contents(from, to) && result;
                ::rmdir(from.c_str());
                continue;
            }
        } else if (!entry_exists(to) && move_file(from, to)) {
            continue;
        }
        if (entry_exists(to)) {
            log_warning("system") << "move_folder_contents : '" << to << "' already exists, '" << from
                                  << "' is left in place";
        } else {
            log_warning("system") << "move_folder_contents : '" << from << "' could not be moved to '" << to << "'";
        }
        result = false;
    }
    return result;
}

std::FILE* open_c_file(const std::string& path, const std::string& mode)
{
    return std::fopen(path.c_str(), mode.c_str());
}

double get_free_space(std::string folder)
{
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        return 0.0;
    return static_cast<double>(st.f_bavail) * static_cast<double>(st.f_frsize);
}

double get_total_space(std::string folder)
{
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0)
        return 0.0;
    return static_cast<double>(st.f_blocks) * static_cast<double>(st.f_frsize);
}

std::uint32_t get_sector_size(std::string)
{
    return 4096;
}

float get_dpi_scale()
{
    float diagonal = 0.0f, horizontal = 0.0f, vertical = 0.0f;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0 && horizontal > 0.0f)
        return horizontal / 96.0f;
    return 1.0f;
}

} // namespace kesa::system
