#include "kesa/sg/nearest_geometry_warp.h"

#include "kesa/calibration/lbfgs.h"
#include "kesa/math/kd_tree.h"
#include "kesa/sg/mesh_sampler.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_alignment.h"

namespace kesa::sg {

namespace {

constexpr int lbfgs_preset = 4;

vec3 pair_gradient(const vec3& d, const vec3& n, double anisotropy, double scale)
{
    const double nd = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    vec3 g;
    for (std::size_t k = 0; k < 3; ++k)
        g[k] = scale * (2.0 * (1.0 - anisotropy) * d[k] + 2.0 * anisotropy * nd * n[k]);
    return g;
}

double pair_energy(const vec3& d, const vec3& n, double anisotropy)
{
    const double nd = n[0] * d[0] + n[1] * d[1] + n[2] * d[2];
    return (1.0 - anisotropy) * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + anisotropy * nd * nd;
}

} // namespace

nearest_geometry_warp::nearest_geometry_warp(const nearest_geometry_warp_settings& s)
    : inlier_distance_(s.inlier_distance), anisotropy_(s.anisotropy), lock_boundary_(s.lock_boundary),
      option_1_(s.option_1), option_2_(s.option_2), option_3_(s.option_3), sample_count_(s.sample_count),
      cycles_(s.cycles), minimizer_iterations_(s.minimizer_iterations), print_progress_(s.print_progress)
{
}

nearest_geometry_warp::~nearest_geometry_warp() = default;

void nearest_geometry_warp::build_target_tree() { target_tree_ = std::make_unique<math::kd_tree>(target_points_); }
void nearest_geometry_warp::build_source_tree() { source_tree_ = std::make_unique<math::kd_tree>(source_points_); }

void nearest_geometry_warp::match_source_to_target()
{
    match_nearest_points(source_points_, target_tree_.get(), inlier_distance_, thread_count_,
          forward_source_indices_, forward_target_indices_);
}

void nearest_geometry_warp::match_target_to_source()
{
    match_nearest_points(target_points_, source_tree_.get(), inlier_distance_, thread_count_,
          backward_target_indices_, backward_source_indices_);
}

void nearest_geometry_warp::apply_parameters(const std::vector<double>& x, model_3d& mesh)
{
    auto& positions = mesh.positions();
    for (std::size_t v = 0; v < positions.size() && 3 * v + 2 < x.size(); ++v)
        positions[v] = vec3{x[3 * v], x[3 * v + 1], x[3 * v + 2]};
}

void nearest_geometry_warp::refine(model_3d& mesh, mesh_sampler& sampler, const std::vector<double>& edge_weights)
{
    LBFGS::Params params(lbfgs_preset);
    params.max_iterations = static_cast<std::uint32_t>(std::max(minimizer_iterations_, 0));
    std::vector<double> x;
    x.reserve(3 * mesh.positions().size());
    for (const vec3& p : mesh.positions())
        x.insert(x.end(), {p[0], p[1], p[2]});
    nearest_geometry_warp_energy energy(*this, mesh, sampler, edge_weights);
    const bool print = print_progress_;
    LBFGS minimiser(params);
    minimiser.minimize(
        x, [&energy](const std::vector<double>& v, std::vector<double>& g) { return energy(v, g); },
        [print](const LBFGS::IterationInfo& info) {
            if (print)
                print_iteration(info);
            return true;
        });
    apply_parameters(x, mesh);
}

nearest_geometry_warp_energy::nearest_geometry_warp_energy(nearest_geometry_warp& warp, model_3d& mesh,
                                                           mesh_sampler& sampler,
                                                           const std::vector<double>& edge_weights)
    : warp_(warp), mesh_(mesh), sampler_(sampler), edge_weights_(edge_weights), rest_(mesh.positions()),
      locked_(mesh.positions().size(), 0)
{
    if (warp.lock_boundary_)
        for (std::int32_t v = 0; v < mesh.vertex_count(); ++v)
            locked_[static_cast<std::size_t>(v)] = mesh.is_boundary_vertex(v) ? 1 : 0;
}

double nearest_geometry_warp_energy::operator()(const std::vector<double>& x, std::vector<double>& gradient)
{
    gradient.assign(x.size(), 0.0);
    nearest_geometry_warp::apply_parameters(x, mesh_);
    std::vector<vec3> samples;
    std::vector<vec3> normals;
    sampler_.to_points(samples, normals);
    std::vector<vec3> sample_gradient(samples.size(), vec3{0.0, 0.0, 0.0});
    const double a = warp_.anisotropy_;
    double energy = 0.0;
    const auto add_pairs = [&](const std::vector<std::uint64_t>& sample_of, const std::vector<std::uint64_t>& target_of) {
        if (sample_of.empty())
            return;
        const double scale = 1.0 / static_cast<double>(sample_of.size());
        for (std::size_t k = 0; k < sample_of.size(); ++k) {
            const std::size_t i = sample_of[k];
            const std::size_t j = target_of[k];
            if (i >= samples.size() || j >= warp_.target_points_.size())
                continue;
            vec3 d;
            for (std::size_t c = 0; c < 3; ++c)
                d[c] = samples[i][c] - warp_.target_points_[j][c];
            const vec3 n = i < normals.size() ? normals[i] : vec3{0.0, 0.0, 0.0};
            energy += scale * pair_energy(d, n, a);
            const vec3 g = pair_gradient(d, n, a, scale);
            for (std::size_t c = 0; c < 3; ++c)
                sample_gradient[i][c] += g[c];
        }
    };
    add_pairs(warp_.forward_source_indices_, warp_.forward_target_indices_);
    add_pairs(warp_.backward_source_indices_, warp_.backward_target_indices_);
    // A sample moves with the vertices it is made of, by their weights.
    for (std::size_t i = 0; i < samples.size() && i < sampler_.samples_.size(); ++i)
        for (const auto& e : sampler_.samples_[i]) {
            if (e.vertex < 0 || 3 * static_cast<std::size_t>(e.vertex) + 2 >= gradient.size())
                continue;
            for (std::size_t c = 0; c < 3; ++c)
                gradient[3 * static_cast<std::size_t>(e.vertex) + c] += e.weight * sample_gradient[i][c];
        }
    const auto& pos = mesh_.positions();
    const std::int32_t edges = mesh_.edge_count();
    if (edges > 0) {
        const double scale = regularisation_ / edges;
        for (std::int32_t e = 0; e < edges; ++e) {
            const auto va = static_cast<std::size_t>(mesh_.get_start_vertex(2 * e));
            const auto vb = static_cast<std::size_t>(mesh_.get_start_vertex(2 * e + 1));
            const double w = static_cast<std::size_t>(e) < edge_weights_.size() ? edge_weights_[static_cast<std::size_t>(e)] : 1.0;
            for (std::size_t c = 0; c < 3; ++c) {
                const double r = (pos[va][c] - pos[vb][c]) - (rest_[va][c] - rest_[vb][c]);
                energy += scale * w * r * r;
                gradient[3 * va + c] += 2.0 * scale * w * r;
                gradient[3 * vb + c] -= 2.0 * scale * w * r;
            }
        }
    }
    for (std::size_t v = 0; v < locked_.size(); ++v)
        if (locked_[v])
            for (std::size_t c = 0; c < 3; ++c)
                gradient[3 * v + c] = 0.0;
    return energy;
}

void run_nearest_geometry_warp(nearest_geometry_warp& warp, model_3d& mesh, const std::vector<double>& edge_weights)
{
    warp.build_target_tree();
    mesh_sampler sampler(&mesh);
    sampler.sample_vertices_ = sampler.sample_edges_ = sampler.sample_faces_ = true;
    sampler.sample(warp.sample_count_);
    for (std::int32_t cycle = 0; cycle < warp.cycles_; ++cycle) {
        sampler.to_points(warp.source_points_, warp.source_normals_);
        warp.build_source_tree();
        warp.match_source_to_target();
        warp.match_target_to_source();
        warp.refine(mesh, sampler, edge_weights);
    }
}

} // namespace kesa::sg
