// The folder table.
#include "kesa/system/directory_manager.h"

#include "kesa/system/path.h"

namespace kesa {

directory_manager::~directory_manager() = default;

std::string directory_manager::get_directory(std::uint32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = directories_.find(id);
    return it == directories_.end() ? std::string() : it->second;
}

void directory_manager::set_directory(std::uint32_t id, const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    directories_[id] = path;
}

std::uint32_t directory_manager::next_id() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return directories_.empty() ? 0 : directories_.rbegin()->first + 1;
}

std::uint32_t directory_manager::add_directory(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint32_t id = directories_.empty() ? 0 : directories_.rbegin()->first + 1;
    directories_[id] = path;
    return id;
}

void directory_manager::register_startup_directories(const std::string& program_folder,
                                                     const std::string& project_folder)
{
    auto folder = [](const std::string& parent, const std::string& name) {
        return system::join_path(parent, name, "") + "/";
    };
    auto override_or = [](const char* variable, const std::string& fallback) {
        const std::string value = system::get_environment_variable(variable);
        return value.empty() ? fallback : value;
    };
    const std::string up = system::join_path(program_folder, "..", "");
    const std::string assets = override_or("KESA_ASSETS_DIR", system::join_path(up, "assets", ""));

    set_directory(dir_program, program_folder + "/");
    set_directory(dir_bin32, folder(up, "bin32"));
    set_directory(dir_skin, override_or("KESA_SKINS_DIR", folder(up, "skin")));
    set_directory(dir_fonts, override_or("KESA_FONTS_DIR", folder(up, "fonts")));
    set_directory(dir_fx, folder(up, "fx"));
    set_directory(dir_project, project_folder + "/");
    const std::pair<directory_id, const char*> project_folders[] = {
        {dir_config, "config"}, {dir_content, "content"}, {dir_logs, "logs"}, {dir_models, "models"},
        {dir_plugins, "plugins"}, {dir_tmp, "tmp"}, {dir_slac, "slac"}, {dir_data, "data"},
        {dir_monitoring, "monitoring"},
    };
    for (const auto& [id, name] : project_folders)
        set_directory(id, folder(project_folder, name));
    set_directory(dir_assets, assets + "/");
    set_directory(dir_doc, folder(assets, "doc"));
}

} // namespace kesa
