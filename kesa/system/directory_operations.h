// Creating, testing, copying, moving and deleting files and folders, plus
// the free space of a volume and the screen's pixel density.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kesa::system {

/// The result of creating a folder.
struct directory_status {
    /// 0 created, 1 it already existed, 2 creation failed.
    std::int32_t code = 0;
    /// Empty on success, otherwise a sentence naming the path and the reason.
    std::string message;
};

/// Creates one folder (its parent must exist).
directory_status make_directory(const std::string& path);

/// Creates the folder and, when `recursive`, every missing folder above it;
/// stops at the first level that fails and returns that level's result.
directory_status make_directories(const std::string& path, bool recursive);

/// True for an existing folder (or a link to one).
bool is_directory(const std::string& path);

/// True for an existing entry that is not a folder.
bool file_exists(const std::string& path);

/// Copies a regular file's content (and permission bits), creating the
/// target's folder when only that one level is missing. A file is never
/// copied onto itself.
bool copy_file(const std::string& source, const std::string& target);

/// Creates `target` and copies the tree of `source` into it; symbolic links
/// are copied as links, never followed. False when the target folder
/// existed, when anything failed, or when the target lies inside the source.
bool copy_folder(const std::string& source, const std::string& target);

/// The names in a folder, "." and ".." left out; false when it cannot be read.
bool read_names(const std::string& folder, std::vector<std::string>& names);

/// A symbolic link copied as a link (never followed).
bool copy_link(const std::string& source, const std::string& target);

/// Removes an empty folder, or with `recursive` the folder and everything
/// below it. A symbolic link is removed itself; what it points to is never
/// touched. A missing folder gives true.
bool remove_folder(const std::string& folder, bool recursive);

/// Moves a file (across volumes by copying); fails when the target exists.
bool move_file(const std::string& source, const std::string& target);

/// Renames, or copies and then deletes the source; an existing target is
/// replaced.
bool move(const std::string& source, const std::string& target);

/// Moves the listed entries of `source` (hidden and system ones stay) into
/// `target`, keeping the tree: sub-folders are merged into folders of the
/// same name. An entry whose name is already taken in the target is left in
/// place, reported, and makes the result false; nothing is overwritten.
bool move_folder_contents(const std::string& source, const std::string& target);

/// fopen; null on failure.
std::FILE* open_c_file(const std::string& path, const std::string& mode);

/// Bytes available to the user on the folder's volume; 0 on failure.
double get_free_space(std::string folder);
/// Total bytes of the folder's volume; 0 on failure.
double get_total_space(std::string folder);
/// 4096 for every drive.
std::uint32_t get_sector_size(std::string drive);
/// Horizontal pixel density of the screen / 96; 1 when no display is open.
float get_dpi_scale();

} // namespace kesa::system
