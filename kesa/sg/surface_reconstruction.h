// Turning point clouds into triangle surfaces: the co-cone steps (normals
// by principal components over the nearest neighbours, smoothing by
// projection onto local planes, and triangles on which the tangent-plane
// Delaunay triangulations of their three corners agree), and the mesh
// tools' "Compute Triangulation" that rebuilds selected objects' meshes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "kesa/bit_field.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class model_3d;
class scene_graph;

/// What the scene editor's mesh tools keep for the triangulation: the
/// scene, the "Bounding Box" primitive (-1 none), the "UV Map Type" and
/// who to tell when a mesh changed.
struct mesh_tools {
    explicit mesh_tools(scene_graph& scene) : scene_(scene) {}

    scene_graph& scene_;
    std::int32_t bounding_box_id_ = -1;
    int uv_map_type_ = 1;
    /// Called under `callbacks_mutex_`: a callback must not take it again.
    std::vector<std::function<void(model_3d&)>> change_callbacks_;
    std::mutex callbacks_mutex_;

    /// The editor's current primitive (-1 none).
    std::int32_t current_primitive_id_ = -1;
    std::int32_t smoothing_steps_ = 0;
    /// Percent of the bounding box.
    double search_radius_ = 0.0;
    std::int32_t neighbour_count_ = 0;
    /// What the panel refresh must show again: bit 0 the bounding box, bit
    /// 2 the reconstruction settings.
    bit_field<std::uint32_t> change_mask_;

    void set_bounding_box_id(std::int32_t id);
    void set_smoothing_steps(std::int32_t steps);
    void set_search_radius(double percent);
    void set_neighbour_count(std::int32_t count);
};

namespace co3ne {

/// One unit normal per point from the `k` nearest points (itself
/// included). With `reorient`, signs are made consistent by spreading
/// from the outermost point of each connected group, which faces away
/// from the group's centre, along the neighbour graph, smoothest turn first.
std::vector<vec3> estimate_normals(const std::vector<vec3>& points, std::size_t k, bool reorient);
/// Every point moved onto the plane fitted to its `k` nearest points, all
/// at once, `steps` times.
void smooth(std::vector<vec3>& points, std::size_t k, int steps);
/// Triangles (three point indices, facing along the normals) found in the
/// tangent-plane Delaunay triangulation of the neighbours within `radius`
/// (at most `k` of them) of each of their three corners.
std::vector<std::array<std::int32_t, 3>> reconstruct(const std::vector<vec3>& points,
                                                     const std::vector<vec3>& normals, std::size_t k,
                                                     double radius);

} // namespace co3ne

/// "Compute Triangulation": rebuilds the mesh of every selected object from
/// its vertices inside the bounding-box primitive's box (all of them
/// without one) as a reconstructed surface with one normal per vertex and
/// generated texture coordinates, then tells the change callbacks.
void reconstruct_selected_meshes(mesh_tools& tools, int smoothing_steps, double radius, int neighbour_count);

} // namespace kesa::sg
