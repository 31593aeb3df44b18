// Where a product keeps its settings in the registry: the key rule and the
// projects root and current project stored there.
#pragma once

#include <string>

namespace kesa {

/// Registry value names of a product's key (text values).
inline constexpr const char* registry_install_dir = "InstallDir";
inline constexpr const char* registry_projects_dir = "ProjectsDir";
inline constexpr const char* registry_uninstall_path = "UninstallPath";
inline constexpr const char* registry_current_project = "CurrentProject";

/// The base key of the maker's products, relative to a hive.
inline constexpr const char* registry_base_key = "Software\\Ostrel\\software";

/// The key of a product: the base key, a backslash and the lower-cased name
/// with blanks as "_" ("Tavin" gives Software\Ostrel\software\tavin); a name
/// containing "host keeper" (any case) is used as given.
std::string get_registry_key(const std::string& application_name);

/// "ProjectsDir" of the product, from the current user, else the local
/// machine; an empty result is logged as an ERROR.
std::string get_projects_root(const std::string& application_name);
/// "CurrentProject" of the product, read as the projects root is.
std::string get_current_project(const std::string& application_name);

/// Writes "ProjectsDir" under the current user and the local machine,
/// creating the key; a hive that cannot be written is skipped silently.
void set_projects_root(const std::string& application_name, const std::string& folder);
/// Writes "CurrentProject" as `set_projects_root` writes its value.
void set_current_project(const std::string& application_name, const std::string& folder);

} // namespace kesa
