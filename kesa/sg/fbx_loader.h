// Import of FBX and 3DS files (and anything else the model import library
// reads) into a scene mesh: one merged mesh, or a tree of meshes following
// the file's node tree; with "FBX enable animation" on, one baked mesh per
// frame of the file's first animation.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::sg {

class model_3d;

/// Loads `path` into `target` (merged into it when `merge`, else as child
/// meshes named after their nodes). False, with the target untouched and an
/// ERROR on "FBX Loader", when the file cannot be imported.
bool fbx_load(const std::string& path, model_3d& target, bool merge);

/// Most frames the animated import bakes from one file; the baking stops
/// there (with a WARNING), whatever the file's time span says.
void set_fbx_max_animation_frames(std::int32_t frames);
std::int32_t get_fbx_max_animation_frames();

} // namespace kesa::sg
