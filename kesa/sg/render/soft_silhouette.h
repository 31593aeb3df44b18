// The soft-silhouette program: a GLSL program on `triangles_adjacency` that
// draws a band of black fading out on both sides of every silhouette and
// boundary edge, and the triangle cursor over a mesh's half-edges that the
// silhouette data build uses.
#pragma once

#include <cstdint>
#include <vector>

namespace kesa::gl {
class program;
}

namespace kesa::sg {

class model_3d;

/// The silhouette buffers of one mesh: interleaved vertices (position and
/// normal, 6 floats) and six indices per triangle in adjacency order.
struct soft_silhouette_data {
    gl::program* program = nullptr;
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
};

/// Uniform locations of the program.
enum soft_silhouette_uniform : int {
    ss_model_view = 0,
    ss_projection = 1,
    ss_interior_width = 2,
    ss_exterior_width = 3,
    ss_opacity = 4,
};

struct soft_silhouette_program {
    /// Points the data at the program "soft_silhouette", compiling and
    /// linking it when it is not valid yet; true when it is usable.
    static bool ensure(soft_silhouette_data& data);
};

/// Walks one triangle of a mesh from a half-edge.
class halfedge_triangle_cursor {
public:
    halfedge_triangle_cursor(const model_3d& mesh, std::int32_t halfedge);

    std::int32_t current() const { return current_; }
    std::int32_t start() const { return start_; }
    std::int32_t next() const { return next_; }
    std::int32_t next_next() const { return next_next_; }

private:
    std::int32_t current_ = -1;
    std::int32_t start_ = -1;
    std::int32_t next_ = -1;
    std::int32_t next_next_ = -1;
};

/// The silhouette buffers of a triangle mesh (faces with three corners;
/// others are skipped): vertex normals are the mean of the face normals
/// around each vertex, and a boundary edge repeats its start vertex as the
/// opposite vertex.
void build_soft_silhouette_buffers(const model_3d& mesh, soft_silhouette_data& data);

/// Draws the buffers with the program (which must be valid) for row-major
/// `model_view` and `projection`.
void draw_soft_silhouette(const soft_silhouette_data& data, const double* model_view, const double* projection,
                          float interior_width, float exterior_width, float opacity);

} // namespace kesa::sg
