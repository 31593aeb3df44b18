#include "kesa/system/path.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace kesa::system {

namespace {

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// Where the last component of the path starts.
std::size_t last_component_start(const std::string& path)
{
    const std::size_t sep = find_last_separator(path);
    return sep == std::string::npos ? 0 : sep + 1;
}

// Position of the dot that starts the extension, or npos. Only the last
// component is searched, so that a dot in a folder name ("C:\my.folder\readme")
// is not taken for an extension.
std::size_t extension_dot(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < last_component_start(path))
        return std::string::npos;
    return dot;
}

} // namespace

std::size_t find_last_separator(const std::string& path)
{
    return path.find_last_of("/\\");
}

std::string join_path(const std::string& folder, const std::string& name, const std::string& extension)
{
    if (folder.empty())
        return name + extension;
    std::string out = folder;
    while (!out.empty() && is_separator(out.back()))
        out.pop_back();
    out.reserve(out.size() + 1 + name.size() + extension.size());
    out += '/';
    out += name;
    out += extension;
    return out;
}

std::string get_file_name(const std::string& path, bool keep_extension)
{
    const std::size_t start = last_component_start(path);
    std::size_t end = path.size();
    if (!keep_extension) {
        const std::size_t dot = extension_dot(path);
        if (dot != std::string::npos)
            end = dot;
    }
    return path.substr(start, end - start);
}

std::string get_extension(const std::string& path)
{
    const std::size_t dot = extension_dot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::vector<std::string> split_path(const std::string& path)
{
    std::vector<std::string> parts;
    if (path.empty())
        return parts;
    if (is_separator(path.front()))
        parts.emplace_back("/");
    std::size_t begin = 0;
    while (begin < path.size()) {
        std::size_t end = begin;
        while (end < path.size() && !is_separator(path[end]))
            ++end;
        if (end > begin)
            parts.emplace_back(path, begin, end - begin);
        begin = end + 1;
    }
    return parts;
}

bool get_parent_folder(const std::string& path, std::string& out)
{
    if (path.empty())
        return false;
    const std::size_t sep = find_last_separator(path);
    if (sep == std::string::npos || sep <= 1)
        return false;
    std::string trimmed = path;
    while (!trimmed.empty() && is_separator(trimmed.back()))
        trimmed.pop_back();
    out = trimmed.substr(0, sep);
    return true;
}

std::string to_native_separators(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string get_module_folder()
{
    // Kept for the whole run, also for calls made during shutdown.
    static auto* mutex = new std::mutex();
    static auto* cache = new std::string();
    std::lock_guard lock(*mutex);
    if (cache->empty()) {
        char buf[4096];
        const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf));
        if (n > 0 && static_cast<std::size_t>(n) < sizeof(buf))
            *cache = path::parent_folder(std::string(buf, static_cast<std::size_t>(n)));
    }
    return *cache;
}

std::string get_environment_variable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

const std::string& archive_extension()
{
    static const std::string extension = ".zip";
    return extension;
}

} // namespace kesa::system

namespace kesa::path {

std::string parent_folder(const std::string& path)
{
    const std::size_t sep = system::find_last_separator(path);
    return sep == std::string::npos ? path : path.substr(0, sep);
}

} // namespace kesa::path
