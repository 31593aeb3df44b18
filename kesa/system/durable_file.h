// Files that survive a crash or a full disk: written whole, synced, and
// moved over the old file in one step.
#pragma once

#include <string>

namespace kesa::system {

/// Creates or truncates `path`, writes `bytes`, syncs and closes it. False,
/// with the system's reason in `error`, when any of those fails.
bool write_file_synced(const std::string& path, const std::string& bytes, std::string& error);

/// Renames `from` over `to` (atomic on one file system) and syncs the
/// folder of `to`. False, with the reason in `error`, when the rename
/// fails; `to` is then unchanged.
bool replace_file_synced(const std::string& from, const std::string& to, std::string& error);

} // namespace kesa::system
