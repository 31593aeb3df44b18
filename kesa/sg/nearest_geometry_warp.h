// "Warp to Nearest Geometry": bends the mesh of the selected object onto
// reference geometry given as target points. Each cycle pairs the mesh's
// samples with their nearest targets and the targets with their nearest
// samples, then minimises an energy over the mesh's vertex positions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::math {
class kd_tree;
}

namespace kesa::sg {

class mesh_sampler;
class model_3d;

/// The settings the editor's warp command constructs a run from.
struct nearest_geometry_warp_settings {
    double inlier_distance = 0.0;
    double anisotropy = 0.0;
    bool lock_boundary = false;
    bool option_1 = false;
    bool option_2 = false;
    bool option_3 = false;
    std::int32_t sample_count = 10000;
    std::int32_t cycles = 10;
    std::int32_t minimizer_iterations = 200;
    bool print_progress = false;
};

class nearest_geometry_warp {
public:
    explicit nearest_geometry_warp(const nearest_geometry_warp_settings& settings);
    ~nearest_geometry_warp();

    /// Pairs every sample with its nearest target within the inlier
    /// distance (a parallel loop above 1000 samples; pair order then open).
    void match_source_to_target();
    /// The same from the targets to the samples.
    void match_target_to_source();
    /// One minimisation of the warp energy over the vertex positions
    /// (L-BFGS preset 4, `minimizer_iterations_`); the final point is
    /// written back into the mesh.
    void refine(model_3d& mesh, mesh_sampler& sampler, const std::vector<double>& edge_weights);
    /// Vertex v takes (x[3v], x[3v+1], x[3v+2]).
    static void apply_parameters(const std::vector<double>& x, model_3d& mesh);
    /// The tree over the targets, built once per run.
    void build_target_tree();
    /// The tree over the current samples, rebuilt every cycle.
    void build_source_tree();

    double inlier_distance_ = 0.0;
    double anisotropy_ = 0.0;
    bool lock_boundary_ = false;
    bool option_1_ = false;
    bool option_2_ = false;
    bool option_3_ = false;
    std::int32_t sample_count_ = 10000;
    std::int32_t cycles_ = 10;
    std::int32_t minimizer_iterations_ = 200;
    bool print_progress_ = false;
    std::vector<vec3> target_points_;
    std::vector<vec3> source_points_;
    std::vector<vec3> source_normals_;
    std::vector<std::uint64_t> forward_source_indices_;
    std::vector<std::uint64_t> forward_target_indices_;
    std::vector<std::uint64_t> backward_target_indices_;
    std::vector<std::uint64_t> backward_source_indices_;
    std::unique_ptr<math::kd_tree> source_tree_;
    std::unique_ptr<math::kd_tree> target_tree_;
    /// Threads of the matching loops; 0 the OpenMP team's default.
    int thread_count_ = 0;
};

/// The warp energy for a parameter vector: applies it to the mesh, takes
/// the samples' new positions and returns the pair distances (blended
/// between point-to-point and point-to-plane by the anisotropy) plus the
/// weighted change of every edge vector from its rest shape, filling the
/// gradient.
class nearest_geometry_warp_energy {
public:
    nearest_geometry_warp_energy(nearest_geometry_warp& warp, model_3d& mesh, mesh_sampler& sampler,
                                 const std::vector<double>& edge_weights);
    double operator()(const std::vector<double>& x, std::vector<double>& gradient);

    /// Weight of the edge regularisation against the pair term.
    double regularisation_ = 0.1;

private:
    nearest_geometry_warp& warp_;
    model_3d& mesh_;
    mesh_sampler& sampler_;
    const std::vector<double>& edge_weights_;
    std::vector<vec3> rest_;
    std::vector<char> locked_;
};

/// A whole run as the editor's command makes it: target tree, samples, then
/// `cycles_` times samples into source points, source tree, both matches
/// and a refinement. Edge weights: one per edge (missing ones count 1).
void run_nearest_geometry_warp(nearest_geometry_warp& warp, model_3d& mesh, const std::vector<double>& edge_weights);

} // namespace kesa::sg
