#include "app/setup_directories.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <ostream>

#include "kesa/build_info.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/install_paths.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/path.h"

namespace kesa {

namespace {

std::atomic<bool> g_real_project{false};

std::string working_directory()
{
    std::error_code ec;
    const auto p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

/// Creates one folder level; on failure the two error lines.
bool create_folder(const std::string& path, std::ostream& err)
{
    const system::directory_status status = system::make_directory(path);
    if (status.code != 2)
        return true;
    err << "Failed to create directory: '" << path << std::endl << status.message << std::endl;
    return false;
}

/// A project named by a full path is the folder itself.
bool is_full_path(const std::string& project) { return !project.empty() && project.front() == '/'; }

} // namespace

bool is_real_project_folder() { return g_real_project.load(); }

std::string setup_directories(const std::string& program_folder, std::ostream& out, std::ostream& err)
{
    const std::string app_name = build::product_name;
    std::string project = working_directory();
    g_real_project.store(false);
    const std::string root = get_projects_root(app_name);
    std::string current = get_current_project(app_name);
    if (current.empty()) {
        err << "Failed to retrieve current project name." << std::endl;
        current = "default";
    }
    if (!root.empty()) {
        if (!system::is_directory(root)) {
            out << "Creating missing projects directory: " << root << std::endl;
            if (!create_folder(root, err))
                KESA_ASSERT(false);
        }
        if (system::is_directory(root)) {
            std::string folder = is_full_path(current) ? current : system::join_path(root, current, "");
            bool ok = true;
            if (!system::is_directory(folder)) {
                out << "Creating missing project directory: " << folder << std::endl;
                if (!create_folder(folder, err)) {
                    folder.clear();
                    ok = false;
                    KESA_ASSERT(false);
                }
            }
            project = folder;
            g_real_project.store(ok);
        }
    } else {
        err << "Failed to retrieve projects directory." << std::endl;
        KESA_ASSERT(false);
    }
    set_projects_root(app_name, root);
    set_current_project(app_name, current);
    if (project.empty()) {
        project = working_directory();
        out << "Falling back to project directory: " << project << std::endl;
    }
    out << "Switching to project directory: " << project << std::endl;
    if (::chdir(project.c_str()) != 0) {
        err << "Failed to change directory to: '" << project << std::endl;
        KESA_ASSERT(false);
    }
    auto& dirs = directory_manager::instance();
    dirs.register_startup_directories(program_folder, project);
    for (std::uint32_t id : {dir_project, dir_config, dir_content, dir_logs, dir_models, dir_plugins, dir_tmp,
                             dir_slac, dir_data, dir_monitoring}) {
        const std::string path = dirs.get_directory(id);
        if (!system::is_directory(path) && !create_folder(path, err))
            KESA_ASSERT(false);
    }
    log_manager::set_log_folder(dirs.get_directory(dir_logs));
    return project;
}

bool check_skin_folder(const std::string& name, int skin_ui_scale, std::ostream& out)
{
    const std::filesystem::path given(name);
    const std::string candidate =
        given.is_absolute()
            ? name
            : system::join_path(system::join_path(directory_manager::instance().get_directory(dir_skin), "..", ""),
                                name, "");
    if (!system::is_directory(candidate)) {
        out << "Skin directory not found: " << name << std::endl;
        if (candidate != name)
            out << "Tried: " << candidate << std::endl;
        return false;
    }
    directory_manager::instance().set_directory(dir_skin, candidate);
    kglui::kglui_interface::instance().get_skin().ui_scale = skin_ui_scale;
    return true;
}

void remove_project_temp_folder()
{
    if (!g_real_project.load())
        return;
    const std::string project = directory_manager::instance().get_directory(dir_project);
    const std::string tmp = directory_manager::instance().get_directory(dir_tmp);
    // Only the project's own "tmp": never a folder the table was pointed
    // elsewhere for, never the root.
    if (project.empty() || project == "/" || tmp != system::join_path(project, "tmp", "") + "/")
        return;
    if (!system::remove_folder(tmp, true))
        log_warning() << "Failed to remove the temporary folder " << tmp;
}

} // namespace kesa
