// What one OBJ text yields: positions, texture coordinates, normals and
// faces, with the faces' indices 1-based as in the file.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace kesa::sg {

/// The indices of one face; an index an entry leaves out is not stored, so
/// the three lists may differ in length.
struct obj_face {
    std::vector<std::uint64_t> vertex_indices;
    std::vector<std::uint64_t> tex_coord_indices;
    std::vector<std::uint64_t> normal_indices;
};

class obj_file_data {
public:
    /// Reads "v", "vt", "vn" and "f" lines, skipping every other line. False
    /// when a face index lies outside its list (or is 0); a malformed face
    /// entry ends the parse there and the check runs on what was read.
    /// Negative (relative) indices count back from the last entry read so far.
    bool parse(std::istream& is);
    /// Reads the entries of one face line (v, v/vt, v//vn, v/vt/vn),
    /// leaving the line feed in the stream.
    void parse_face(std::istream& is);

    std::vector<std::array<double, 3>> positions;
    std::vector<std::array<double, 2>> tex_coords;
    std::vector<std::array<double, 3>> normals;
    std::vector<obj_face> faces;

private:
    // An index that no list entry can answer (0, or relative past the start).
    bool bad_index_ = false;
};

} // namespace kesa::sg
