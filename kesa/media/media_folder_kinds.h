// Where the media system keeps files of each media kind: the folder id (in
// the directory manager) that imports of that kind go to and that other
// subsystems search for such files.
#pragma once

#include <cstdint>

namespace kesa::media {

/// The folder id of media kind `kind` (1 picture, 2 video, 3 sound, 4 file
/// sequence, 5 3D model or scene, 7 look-up table, 9 edit list), as the
/// project's media folders lay them out; -1 for a kind without a folder.
std::int32_t folder_of_a_folder_kind(std::int32_t kind);

} // namespace kesa::media
