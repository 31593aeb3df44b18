// The snapshot of a layer's picture: a PNG named after the layer and the
// local date and time, written into the project's content folder.
#pragma once

#include <string>

namespace kesa::gl {
class texture;
}
namespace kesa::timing {
class date_time;
}

namespace kesa::show {

/// "snapshot_" + layer name + "_" + YYYYMMDD + "_" + HHMMSS + ".png". The
/// layer name comes from a show file: path separators, ".." and characters
/// no file name may hold become "_", so the name never leaves its folder.
std::string snapshot_file_name(const std::string& layer_name, const timing::date_time& when);

/// Reads the whole texture back (RGBA, 8 bits a channel) and saves it as PNG
/// in `folder` under `snapshot_file_name` at the current local time. The
/// full path, or empty (logged) when the texture is invalid or the file
/// cannot be written. Needs the texture's GL context current.
std::string save_layer_snapshot(const gl::texture& texture, const std::string& folder, const std::string& layer_name);

} // namespace kesa::show
