#include "kesa/sg/device_model_catalog.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>
#include <mutex>

#include "kesa/system/directory_manager.h"
#include "kesa/system/file_structure.h"

namespace kesa::sg {

namespace {

std::string trim_spaces(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void strip_cr(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

// The value of a text tag: the rest of the tag's line, or the first
// non-empty line after it; cut at its last "<" and trimmed of spaces.
std::string text_value(std::istream& is)
{
    std::string line;
    std::getline(is, line);
    strip_cr(line);
    while (line.find_first_not_of(" \t") == std::string::npos && std::getline(is, line)) {
        strip_cr(line);
        if (!line.empty())
            break;
    }
    if (const auto lt = line.rfind('<'); lt != std::string::npos)
        line.erase(lt);
    return trim_spaces(line);
}

} // namespace

device_model_entry read_device_model(std::istream& is)
{
    device_model_entry e{4, std::string(), std::string()};
    std::string token;
    while (is >> token) {
        if (token == "<model_name>") {
            e.model_name = text_value(is);
        } else if (token == "<model_file_name>") {
            e.model_file_name = text_value(is);
        } else if (token == "<device_type>") {
            std::string word;
            if (!(is >> word))
                break;
            if (word == "projector_device")
                e.device_type = 4;
            else if (word == "camera_device")
                e.device_type = 5;
            else if (word == "moving_light_device")
                e.device_type = 10;
            is >> word; // the closing tag
        }
    }
    return e;
}

device_model_list::device_model_list(const std::string& folder)
{
    auto listing = std::make_shared<system::file_structure>();
    system::list_folder(listing, folder, 1, system::list_files, true);
    for (const auto& file : listing->children()) {
        const std::string path = file->full_path();
        const auto dot = path.rfind('.');
        if (dot == std::string::npos)
            continue;
        std::string ext = path.substr(dot);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext != ".bmi")
            continue;
        std::ifstream is(path);
        if (!is)
            continue;
        device_model_entry e = read_device_model(is);
        entries_[e.device_type].push_back(std::move(e));
    }
}

std::optional<device_model_entry> device_model_list::find(std::int32_t device_type, const std::string& name) const
{
    for (const auto& [type, list] : entries_) {
        if (device_type != -1 && type != device_type)
            continue;
        for (const auto& e : list)
            if (e.model_name == name)
                return e;
    }
    return std::nullopt;
}

namespace {
std::atomic<const device_model_list*> g_catalogue{nullptr};
std::mutex g_catalogue_mutex;
} // namespace

const device_model_list& device_model_list::instance()
{
    if (const auto* c = g_catalogue.load(std::memory_order_acquire))
        return *c;
    std::lock_guard<std::mutex> lock(g_catalogue_mutex);
    if (!g_catalogue.load(std::memory_order_relaxed)) {
        const std::string folder = directory_manager::instance().get_directory(dir_assets) + "models";
        // Lives until the process ends, like the folder it was read from.
        static const device_model_list built(folder);
        g_catalogue.store(&built, std::memory_order_release);
    }
    return *g_catalogue.load(std::memory_order_relaxed);
}

namespace {

// The scene core's lookups (new devices, the projector reader) go through
// the catalogue, which is built on the first of them.
const bool registered = [] {
    set_device_model_finder([](std::int32_t type, const std::string& name) {
        return device_model_list::instance().find(type, name);
    });
    return true;
}();

} // namespace

} // namespace kesa::sg
