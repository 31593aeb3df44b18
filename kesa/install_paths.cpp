#include "kesa/install_paths.h"

#include "kesa/log_stream.h"
#include "kesa/string_utils.h"
#include "kesa/system/registry.h"

namespace kesa {

namespace {

std::string read_value(const std::string& application_name, const char* value_name, const char* failure)
{
    std::string value;
    if (!system::get_registry_value(get_registry_key(application_name), value_name, value,
                                    system::hkcu_else_hklm) ||
        value.empty()) {
        log_error("") << failure << application_name;
        return {};
    }
    return value;
}

void write_value(const std::string& application_name, const char* value_name, const std::string& folder)
{
    const std::string key = get_registry_key(application_name);
    for (const auto root : {system::hkcu, system::hklm}) {
        if (system::create_registry_key(key, root))
            system::set_registry_value(key, value_name, folder, root);
    }
}

} // namespace

std::string get_registry_key(const std::string& application_name)
{
    const std::string lower = string_utils::to_lower(application_name);
    const std::string name =
        lower.find("host keeper") != std::string::npos ? application_name : string_utils::replace_all(lower, " ", "_");
    // Registry keys keep their own separator, the backslash, whatever the
    // platform's file paths use.
    std::string key = registry_base_key;
    while (!key.empty() && (key.back() == '\\' || key.back() == '/'))
        key.pop_back();
    return key + "\\" + name;
}

std::string get_projects_root(const std::string& application_name)
{
    return read_value(application_name, registry_projects_dir, "Failed to retrieve projects root for ");
}

std::string get_current_project(const std::string& application_name)
{
    return read_value(application_name, registry_current_project, "Failed to retrieve current project for ");
}

void set_projects_root(const std::string& application_name, const std::string& folder)
{
    write_value(application_name, registry_projects_dir, folder);
}

void set_current_project(const std::string& application_name, const std::string& folder)
{
    write_value(application_name, registry_current_project, folder);
}

} // namespace kesa
