// The model file entry: loads a mesh file into a mesh, choosing the reader
// by the file's extension.
#pragma once

#include <string>

namespace kesa::sg {

class model_3d;
class obj_file_data;

/// Empties `mesh` and reads `path` into it by its lower-cased extension
/// (".obj", ".fbx", ".3ds", ".xsi", ".rng", ".idx", ".igs", ".led", ".xml",
/// ".xyz", ".dxf"), splits its concave faces and computes the bounds on success. False for an empty path,
/// an extension without a reader, or a file its reader refuses (which the
/// reader logs).
bool import_model_file(const std::string& path, model_3d& mesh);

/// Builds the mesh of parsed OBJ data: positions, normals, texture
/// coordinates and faces with their corner indices.
void build_obj_mesh(const obj_file_data& obj, model_3d& mesh);

} // namespace kesa::sg
