// Readers of the survey, CAD and interchange files that bring meshes and
// point sets into a mesh (dotXSI text, index lists, IGES points, LED lists,
// CgPoints XML, XYZ clouds, DXF), and the writers that put a mesh back out
// as OBJ or as XSI station points.
//
// Every reader takes a path and an emptied mesh and returns true once the
// file could be opened (the XSI reader also wants its version line); a file
// that cannot be opened is reported on the standard error stream. Progress
// goes to the standard output stream as dots and short lines.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class model_3d;

/// dotXSI 3.6 text (".xsi", ".rng"): the polygon meshes of its model nodes,
/// and one vertex per transform of every model node without a mesh.
bool import_xsi_file(const std::string& path, model_3d& model);
/// One brace-balanced node from the stream's position, each line followed
/// by a line feed; empty when the first line opens no brace.
std::string read_xsi_block(std::istream& is);
/// Appends the translation of every transform in the block text.
void read_xsi_transform(const std::string& block, std::vector<vec3>& translations);
/// Reads the positions, normals, texture coordinates and triangle, polygon
/// and strip lists of the block text into the model.
void read_xsi_mesh(const std::string& block, model_3d& model);

/// Index file: the records of its "DATABASE" sections, (a, c, -b).
bool import_idx_file(const std::string& path, model_3d& model);
/// IGES point entities (lines holding "116,"), (a, c, -b).
bool import_igs_file(const std::string& path, model_3d& model);
/// LED list: "LED_XYZUV", a count, then records x y z u v.
bool import_led_file(const std::string& path, model_3d& model);
/// The "<CgPoint" lines of the first "<CgPoints>" element, (-a, c, -b).
bool import_cgpoints_file(const std::string& path, model_3d& model);
/// XYZ cloud of lines "a b c r g b", read in 5 MiB chunks, (a, c, b) with
/// colours and spherical texture coordinates; files above 200 MiB keep
/// about one line in a hundred.
bool import_xyz_file(const std::string& path, model_3d& model);
/// The file name (any folder) whose XYZ lines start with two id columns.
extern const char* const xyz_id_file_name;

/// The POINT and 3DFACE entities of an ASCII DXF drawing, turned from Z-up
/// to Y-up: (x, y, z) becomes (x, z, -y).
bool import_dxf_file(const std::string& path, model_3d& model);

/// Writes the mesh as OBJ, positions through `placement` and normals
/// through its normal matrix; `positions` replaces the mesh's own when it
/// holds one entry per vertex. ".obj" is appended unless the path holds
/// it. False, with a log line, when the file cannot be created.
bool export_obj_file(const std::string& path, const model_3d& model, const affine3x4& placement,
                     const std::vector<vec3>* positions = nullptr);
/// Writes every vertex as an XSI station node (its position to 4 decimals).
/// ".xsi" is appended unless the path holds it. False when the file cannot
/// be created.
bool export_xsi_file(const std::string& path, const model_3d& model);

} // namespace kesa::sg
