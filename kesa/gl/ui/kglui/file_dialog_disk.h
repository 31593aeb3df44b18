// The file browser's disk work beside the system layer: copies that never
// remove or truncate an existing file before its replacement is complete,
// a merging folder copy, links copied as links, and the name and path
// tests of its commands.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kesa::kglui {

/// The last component of a path (trailing separators ignored).
std::string last_component(const std::string& path);
/// Stem and extension (from the last '.', dot included; empty without one).
std::pair<std::string, std::string> split_name(const std::string& name);
std::string lower_text(std::string text);
/// The current time as a file time on the clock of the file system's
/// last-write times (UTC).
std::uint64_t utc_file_time_now();
/// The steady millisecond clock of the once-a-second poll and type-ahead.
std::int64_t steady_ms();

/// A name typed for an entry of a folder: not empty, not "." or "..", and
/// without a separator, so it cannot reach outside that folder.
bool is_plain_name(const std::string& name);
/// Whether `inner` is `outer` or lies below it, after resolving "..",
/// repeated separators and links of both.
bool is_same_or_inside(const std::string& outer, const std::string& inner);
/// Whether the path itself (not what a link points to) exists / is a link.
bool entry_exists(const std::string& path);
bool is_link(const std::string& path);

/// Copies the file (or the link, as a link) `source` to `target` through a
/// temporary name in the target's folder, then renames it into place: a new
/// target only when `replace` is false (an existing one makes it fail), an
/// existing one replaced in one step otherwise. A copy that fails leaves no
/// trace and the target as it was.
bool copy_file_safely(const std::string& source, const std::string& target, bool replace);
/// Copies the tree of `source` into the existing or new folder `target`:
/// files of the same relative path are replaced as `copy_file_safely` does,
/// other entries of `target` stay. Links are copied as links, never
/// followed; a target inside the source is refused. False when anything failed.
bool merge_folder(const std::string& source, const std::string& target);
/// Removes a file, a link or a whole folder (links never followed).
bool remove_entry(const std::string& path);

} // namespace kesa::kglui
