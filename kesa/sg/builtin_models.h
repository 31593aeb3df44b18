// The built-in meshes of the mesh library: shapes a scene can use without a
// model file, and empty meshes named after primitive kinds.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kesa::sg {

class model_3d;

/// Names and shape codes, in the order the library adds them.
const std::vector<std::pair<std::string, int>>& builtin_model_table();

/// The mesh of a shape code, named and labelled `name`, bounds computed.
std::shared_ptr<model_3d> build_builtin_model(const std::string& name, int shape);

/// The normal pool of the "Pyramid" mesh, 940 unit vectors as x, y, z
/// floats, which its face table indexes.
std::vector<float> pyramid_normals();

} // namespace kesa::sg
