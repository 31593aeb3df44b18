// The program's folders: the projects root and current project from the
// registry, the project folder with its sub-folders (created when missing),
// the program folders beside the executable and the custom skin folder.
#pragma once

#include <iosfwd>
#include <string>

namespace kesa {

/// Resolves, creates and registers the folders, writes the registry values
/// back and makes the project folder the working directory. Progress lines
/// go to `out`, failures to `err`; nothing here ends the program. Returns
/// the project folder.
std::string setup_directories(const std::string& program_folder, std::ostream& out, std::ostream& err);

/// True when the project folder came from the projects root and current
/// project (not the working-directory fallback).
bool is_real_project_folder();

/// Checks the skin folder named by "-skin_dir" (a name beside the default
/// skin folder, or an absolute path) and registers it with its UI scale.
/// False, after its lines on `out`, when the folder does not exist: the
/// caller then ends the program with exit code 9.
bool check_skin_folder(const std::string& name, int skin_ui_scale, std::ostream& out);

/// Removes the project's temporary folder with everything in it; only the
/// "tmp" folder of a real project folder, and a link there is removed
/// itself, never followed.
void remove_project_temp_folder();

} // namespace kesa
