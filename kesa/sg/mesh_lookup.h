// How primitives reach the mesh library: by name, never by pointer kept
// across frames.
#pragma once

#include <memory>
#include <string>

namespace kesa::sg {

class model_3d;

/// The library's mesh of that name, or null.
std::shared_ptr<model_3d> find_mesh(const std::string& name);
/// The display label of the library's mesh of that name; false when the
/// library has no such mesh.
bool mesh_label(const std::string& name, std::string& label);

} // namespace kesa::sg
