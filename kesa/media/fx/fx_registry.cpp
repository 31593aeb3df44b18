#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kesa/log_stream.h"

namespace kesa::media::fx {

namespace {

constexpr std::int32_t default_category = 16;

std::string trim_blanks(const std::string& s)
{
    const char* blanks = " \n\r\t\f\v";
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

/// The name and category of a user effect file; false when it is not one.
bool read_vfx_header(const std::string& path, std::string& name, std::int32_t& category)
{
    std::ifstream in(path);
    std::string token;
    if (!(in >> token) || token != "<auto_fx>")
        return false;
    category = default_category;
    while (in >> token && token != "</auto_fx>") {
        if (token == "<fx_name>") {
            std::string word;
            name.clear();
            while (in >> word && word != "</fx_name>")
                name += (name.empty() ? "" : " ") + word;
        } else if (token == "<fx_module_type>") {
            if (!(in >> category)) {
                category = default_category;
                in.clear();
            }
        }
    }
    name = trim_blanks(name);
    return true;
}

} // namespace

void fx_registry::register_builtin_fx(const std::string& fx_folder, const std::set<std::string>& allowed_names,
                                      const std::string& /*plugins_folder*/)
{
    load_vfx_effects(fx_folder, allowed_names);
}

void fx_registry::load_vfx_effects(const std::string& fx_folder, const std::set<std::string>& allowed_names)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(fx_folder, ec))
        return;
    for (auto it = fs::recursive_directory_iterator(fx_folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->path().extension() != ".vfx")
            continue;
        std::string name;
        std::int32_t category = default_category;
        if (!read_vfx_header(it->path().string(), name, category) || name.empty())
            continue;
        if (!allowed_names.empty() && !allowed_names.count(name))
            continue;
        register_vfx_effect(it->path().stem().string(), name, category, it->path().string());
    }
    if (ec)
        log_warning("media.fx") << "Listing the effects folder " << fx_folder << " failed: " << ec.message();
}

void fx_registry::register_vfx_effect(const std::string& type_name, const std::string& display_name,
                                      std::int32_t category, const std::string& file_path)
{
    entries_[type_name] = fx_entry{display_name, category, file_path};
}

const fx_entry* fx_registry::find(const std::string& type_name) const
{
    const auto it = entries_.find(type_name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> fx_registry::type_names() const
{
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries_)
        names.push_back(name);
    return names;
}

void fx_registry::register_creator(const std::string& type_name, fx_creator creator)
{
    std::lock_guard<std::mutex> lock(mutex_);
    creators_[type_name] = std::move(creator);
}

std::unique_ptr<light_fx> fx_registry::create_fx(const std::string& type_name) const
{
    fx_creator creator;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = creators_.find(type_name);
        if (it == creators_.end())
            return nullptr;
        creator = it->second;
    }
    return creator ? creator() : nullptr;
}

void fx_registry::add_live_instance(const std::string& type_name, stack_fx* instance)
{
    if (!instance)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& list = live_instances_[type_name];
    if (std::find(list.begin(), list.end(), instance) == list.end())
        list.push_back(instance);
}

void fx_registry::remove_live_instance(const std::string& type_name, stack_fx* instance)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = live_instances_.find(type_name);
    if (it == live_instances_.end())
        return;
    std::erase(it->second, instance);
    if (it->second.empty())
        live_instances_.erase(it);
}

std::vector<stack_fx*> fx_registry::get_live_instances(const std::string& type_name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = live_instances_.find(type_name);
    return it == live_instances_.end() ? std::vector<stack_fx*>() : it->second;
}

} // namespace kesa::media::fx
