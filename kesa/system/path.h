// Building and taking apart file paths: joins, file names, extensions,
// parent folders and components, plus the program's own folder and the
// environment. Both '/' and '\' are separators on input; joins insert '/'.
// Plain string scans: nothing here touches the file system or normalises case.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kesa::system {

/// Position of the last '/' or '\' (whichever stands further right), or
/// std::string::npos when the path has neither.
std::size_t find_last_separator(const std::string& path);

/// `folder` without its trailing separators, then '/', `name` and
/// `extension`; with an empty folder just `name` + `extension`.
std::string join_path(const std::string& folder, const std::string& name, const std::string& extension);

/// The last component of the path, with or without its extension. A path
/// ending with a separator gives an empty string.
std::string get_file_name(const std::string& path, bool keep_extension);

/// The extension of the last component, dot included (".png"), case kept;
/// empty when that component has no dot.
std::string get_extension(const std::string& path);

/// The path's components in order, without empty ones; a path that begins
/// with a separator gets the element "/" first.
std::vector<std::string> split_path(const std::string& path);

/// Parent folder of a file path: false (and `out` untouched) when the path is
/// empty or its last separator stands at position 0 or 1; otherwise `out` is
/// the path, trailing separators removed, cut before that separator.
bool get_parent_folder(const std::string& path, std::string& out);

/// The path with every '\' turned into '/', for paths stored on Windows.
std::string to_native_separators(const std::string& path);

/// Folder of the running executable, without a trailing separator (asked
/// once, then cached); empty when it cannot be found.
std::string get_module_folder();

/// The variable's value, or an empty string when it is unset.
std::string get_environment_variable(const std::string& name);

/// ".zip".
const std::string& archive_extension();

} // namespace kesa::system

namespace kesa::path {

/// The text before the last separator (that separator excluded), or the whole
/// path when it has none: "C:\clips\a.png" gives "C:\clips", "a.png" itself.
std::string parent_folder(const std::string& path);

} // namespace kesa::path
