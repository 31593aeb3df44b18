// The automation protocol plug-ins: shared libraries with two C entry
// points. Loading them is running code from the project's plug-ins folder,
// which is what the folder is for.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>

#include "kesa/log_stream.h"
#include "kesa/sg/automation.h"
#include "kesa/string_utils.h"

namespace kesa::sg {

namespace {

using get_name_fn = void (*)(char* buffer, std::uint64_t* length);
using process_packet_fn = bool (*)(const unsigned char* data, std::uint64_t length, unsigned char* out,
                                   std::uint64_t* out_length);

struct plugin {
    void* handle = nullptr;
    get_name_fn get_name = nullptr;
    process_packet_fn process_packet = nullptr;
};

constexpr std::uint64_t name_capacity = 32;

std::recursive_mutex g_plugins_mutex;
std::map<std::string, plugin>& plugins()
{
    static auto* table = new std::map<std::string, plugin>();
    return *table;
}

void unload_locked()
{
    for (auto& [name, p] : plugins())
        ::dlclose(p.handle);
    plugins().clear();
}

/// Loads one library; false (and nothing kept open) when it is no plug-in.
bool load_one(const std::string& path)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        log_warning("automation") << "Automation plugin " << path << " could not be loaded: " << ::dlerror();
        return false;
    }
    plugin p;
    p.handle = handle;
    p.get_name = reinterpret_cast<get_name_fn>(::dlsym(handle, "get_name"));
    p.process_packet = reinterpret_cast<process_packet_fn>(::dlsym(handle, "process_packet"));
    if (!p.get_name || !p.process_packet) {
        ::dlclose(handle);
        return false;
    }
    char buffer[name_capacity] = {};
    std::uint64_t length = name_capacity;
    p.get_name(buffer, &length);
    if (length < 2) {
        ::dlclose(handle);
        return false;
    }
    const std::string name(buffer, std::min<std::uint64_t>(length - 1, name_capacity - 1));
    auto& table = plugins();
    const auto it = table.find(name);
    if (it != table.end()) {
        ::dlclose(it->second.handle);
        it->second = p;
    } else {
        table.emplace(name, p);
    }
    log_info("automation") << "Automation plugin loaded: " << name << " (" << path << ")";
    return true;
}

} // namespace

void automation::load_plugins(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::lock_guard<std::recursive_mutex> lock(g_plugins_mutex);
    unload_locked();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        const std::string lower = string_utils::to_lower(path);
        const std::size_t dot = lower.rfind('.');
        if (it->is_regular_file(ec) && dot != std::string::npos && lower.compare(dot, std::string::npos, ".vap") == 0)
            files.push_back(path);
    }
    // The listing's order is the file system's; a stable order keeps which
    // of two same-named plug-ins wins the same from run to run.
    std::sort(files.begin(), files.end());
    for (const std::string& path : files)
        load_one(path);
}

void automation::unload_plugins()
{
    std::lock_guard<std::recursive_mutex> lock(g_plugins_mutex);
    unload_locked();
}

bool automation::process_packet(const std::string& protocol, const unsigned char* data, std::uint64_t length,
                                unsigned char* out, std::uint64_t* out_length)
{
    std::lock_guard<std::recursive_mutex> lock(g_plugins_mutex);
    const auto it = plugins().find(protocol);
    if (it == plugins().end() || !it->second.process_packet)
        return false;
    return it->second.process_packet(data, length, out, out_length);
}

std::vector<std::string> automation::plugin_names()
{
    std::lock_guard<std::recursive_mutex> lock(g_plugins_mutex);
    std::vector<std::string> names;
    for (const auto& [name, p] : plugins())
        names.push_back(name);
    return names;
}

} // namespace kesa::sg
