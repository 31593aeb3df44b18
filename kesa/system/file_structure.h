// Folder listings: one record per file-system entry, holding the entries
// below it, so that a listing returns a whole tree (or a tree flattened into
// one array); plus single-path questions answered with one record, and
// conversions between file times and calendar dates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/timing/date_time.h"

namespace kesa::system {

/// 100-nanosecond intervals since 1 January 1601 UTC.
using file_time = std::uint64_t;

/// Kinds of entries a listing selects, as bits of a mask. Regular files are
/// "archive" entries, names starting with '.' are hidden, and entries that
/// are neither files nor folders (devices, sockets, pipes) are system ones;
/// hidden and system entries are never listed.
enum file_kind : std::uint32_t {
    kind_archive = 1,
    kind_directory = 2,
    kind_hidden = 4,
    kind_normal = 8,
    kind_system = 16,
};

/// The masks in use.
inline constexpr std::uint32_t list_files = kind_archive | kind_normal;                         // 9
inline constexpr std::uint32_t list_files_and_folders = kind_archive | kind_directory | kind_normal; // 11
inline constexpr std::uint32_t list_folders = kind_directory;                                    // 2

class file_structure;
using file_structure_ptr = std::shared_ptr<file_structure>;

/// One file, folder or share, with the entries listed below it.
class file_structure {
public:
    /// A listing root: no name, no folder, a folder without times or size.
    file_structure();
    file_structure(std::string name, std::string folder, bool is_folder, file_time creation_time,
                   file_time last_write_time, std::string type_name, std::uint64_t size, file_time last_access_time);
    file_structure(file_structure&&) noexcept = default;
    /// Takes the other record's values, its id included.
    file_structure& operator=(file_structure&&) noexcept = default;
    file_structure(const file_structure&) = delete;
    file_structure& operator=(const file_structure&) = delete;

    const std::string& name() const { return name_; }
    /// For a file the folder it was listed from; for a folder its own path.
    const std::string& folder() const { return folder_; }
    /// Unique within the run: taken from one process-wide counter.
    std::int32_t id() const { return id_; }
    bool is_folder() const { return is_folder_; }
    file_time creation_time() const { return creation_time_; }
    file_time last_write_time() const { return last_write_time_; }
    file_time last_access_time() const { return last_access_time_; }
    std::uint64_t size() const { return size_; }
    /// "File folder", "Shared folder", a file type ("PNG File"), or "file".
    const std::string& type_name() const { return type_name_; }

    /// A copy of the child array.
    std::vector<file_structure_ptr> children() const { return children_; }
    std::size_t child_count() const { return children_.size(); }

    timing::date_time creation_date() const;
    timing::date_time last_write_date() const;

    /// The size with one decimal and a unit, from kB up: "1.5 kB", "5.0 GB".
    std::string size_text() const;

    /// Every entry below this one.
    std::int32_t count_descendants() const;
    /// Every folder below this one, reached through folders only.
    std::int32_t count_folders() const;
    /// The children that are folders, in listing order.
    std::vector<file_structure_ptr> folders() const;

    /// The entry below this one with the id (depth first, pre-order); empty
    /// when none, also for this record's own id.
    file_structure_ptr find_by_id(std::int32_t id) const;

    /// Appends the child unless it is empty.
    void add_child(file_structure_ptr child);
    /// Inserts the child before `index` (index = child count appends); does
    /// nothing for an empty child or an index past the end.
    void insert_child(file_structure_ptr child, unsigned index);
    /// Removes the direct child with the same id.
    void remove_child(const file_structure_ptr& child);

    /// The folder itself for a folder, else the folder joined with the name.
    std::string full_path() const;

private:
    std::vector<file_structure_ptr> children_;
    std::string name_;
    std::string folder_;
    std::int32_t id_;
    bool is_folder_;
    file_time creation_time_;
    file_time last_write_time_;
    file_time last_access_time_;
    std::uint64_t size_;
    std::string type_name_;
};

/// Fills `node` with the entries of the folder `path` of the kinds in the
/// mask: depth 1 the folder only, more descends that many levels, a negative
/// depth without limit, 0 nothing. Flat appends every level to `node`
/// itself, a folder's content before the folder. Entries come in the order
/// the file system gives them. Folders reached through a symbolic link are
/// listed but never entered, so no listing loops or leaves the tree. A
/// folder that cannot be read lists nothing; when `node` then holds no entry
/// at all, "No files found" goes to standard output.
void list_folder(const file_structure_ptr& node, const std::string& path, std::int32_t depth, std::uint32_t kinds,
                 bool flat);

/// Appends the shared folders of a server path (\\server); there is no
/// share enumeration here, so nothing is added.
void list_shares(const file_structure_ptr& node, const std::string& path);

/// True for an existing folder without any listable entry.
bool is_folder_empty(const std::string& path);

/// Describes a file or folder (a hidden folder gives false).
bool get_path_info(const std::string& path, file_structure& record);
/// Describes a folder that is neither hidden nor a system entry.
bool get_folder_info(const std::string& path, file_structure& record);
/// 0 when the path cannot be described.
std::uint64_t get_file_size(const std::string& path);
/// 0 when the path cannot be described.
file_time get_last_write_time(const std::string& path);
/// The blank date 0001-01-01 when the path cannot be described.
timing::date_time get_creation_date(const std::string& path);
timing::date_time get_last_write_date(const std::string& path);

/// Appends the full path of every entry.
void full_paths(const std::vector<file_structure_ptr>& entries, std::vector<std::string>& out);

/// A file time as a local calendar date and time.
timing::date_time filetime_to_date_time(file_time time);
/// The current local date and time as a file time (local time, not UTC).
file_time now_as_filetime();

} // namespace kesa::system
