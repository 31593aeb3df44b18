// Turning a mesh into a point set with normals for the alignment tools: a
// sample is a weighted combination of mesh vertices (a vertex, an edge's
// midpoint or a random point on a face), converted into positions and
// normals on demand.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class model_3d;

class mesh_sampler {
public:
    /// One vertex's share of a sample; the vertex is the half-edge's start.
    struct entry {
        std::int32_t halfedge = -1;
        std::int32_t vertex = -1;
        double weight = 0.0;
    };
    using sample_type = std::vector<entry>;
    /// One triangle of a face's fan: the corners are the starts of a, b, c.
    struct face_record {
        double cumulative_area = 0.0;
        std::int32_t c = -1;
        std::int32_t b = -1;
        std::int32_t a = -1;
    };

    /// The mesh is not owned and must stay unchanged while sampling.
    explicit mesh_sampler(const model_3d* mesh) : mesh_(mesh) {}

    /// Vertex samples, edge midpoints, then random face points until at
    /// least `count` samples (at least one face draw). Draws are bounded: a
    /// mesh whose faces have no area ends with what it has.
    void sample(std::int64_t count);
    void add_edge_samples();
    /// Cumulative fan-triangle areas, normalised to end at 1 when the mesh
    /// has any area.
    std::vector<face_record> build_face_table() const;
    /// At most one sample, drawn with `rand`: a face picked in proportion
    /// to its area, a point uniform on it.
    void add_random_face_sample(const std::vector<face_record>& table);
    /// Modes 1 and 2 of the geometry query.
    void sample_normal_space(std::int64_t count, std::vector<vec3>& points, std::vector<vec3>& normals);
    void sample_dual_normal_space(std::int64_t count, std::vector<vec3>& points, std::vector<vec3>& normals);
    /// Drops random samples (swap with the last, `rand`) until at most
    /// `count` remain.
    void subsample(std::int64_t count);
    /// Positions of every sample and, when the mesh has faces, normals
    /// (vertex, edge or face normal by the sample's entry count).
    void to_points(std::vector<vec3>& points, std::vector<vec3>& normals) const;

    const model_3d* mesh_ = nullptr;
    bool sample_vertices_ = false;
    bool sample_edges_ = false;
    bool sample_faces_ = false;
    std::vector<sample_type> samples_;

private:
    /// Empties the outputs; the candidates of the normal-space modes,
    /// capped at a million samples; false when there is nothing to select.
    bool normal_space_candidates(std::int64_t count, std::vector<vec3>& out_points, std::vector<vec3>& out_normals,
                                 std::vector<vec3>& points, std::vector<vec3>& normals);
};

/// A value of the process-wide `rand` divided by its largest value.
double unit_rand();

} // namespace kesa::sg
