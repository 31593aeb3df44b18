// A seeded projector-camera rig for multi-view calibration tests and
// benchmarks: three projectors and two cameras around a cloud of points,
// camera 4 fixed beside projector 1, three reference points of known
// position, image noise and a share of wrong correspondences.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <set>

#include "kesa/calibration/bundle_adjustment.h"
#include "synthetic_scene.h"

namespace kesa::calibration::test {

struct rig {
    model_map truth;
    point_map points;
    priors input;
    /// view -> ids of its observations that were replaced by wrong ones.
    std::map<std::uint64_t, std::set<std::uint64_t>> wrong;
};

inline rig make_rig(int count, double noise, double wrong_share, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> image(0.2, 0.8);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    rig r;
    struct placement {
        std::uint64_t id;
        vec3 eye;
        vec3 target;
        double focal, aspect;
        vec2 offset, radial;
    };
    const placement views[] = {
        {1, {5 * std::sin(-0.5), 0.4, -5 * std::cos(-0.5)}, {0.2, -0.1, 0.0}, 1.6, 1.0, {0.0, -0.08}, {}},
        {2, {0.0, 0.8, -5.0}, {-0.2, 0.2, 0.1}, 1.5, 1.05, {0.01, -0.1}, {}},
        {3, {5 * std::sin(0.5), 0.2, -5 * std::cos(0.5)}, {0.0, -0.2, -0.2}, 1.7, 0.98, {-0.01, -0.06}, {}},
        {4, {5 * std::sin(-0.5), 0.9, -5 * std::cos(-0.5)}, {0.1, 0.1, 0.1}, 1.3, 1.0, {0.01, 0.01}, {0.03, 0.0}},
        {5, {5 * std::sin(0.25), -0.6, -5 * std::cos(0.25)}, {-0.1, 0.0, 0.2}, 1.25, 1.0, {-0.01, 0.0}, {0.02, 0.0}},
    };
    for (const placement& v : views) {
        const mat3 rot = look_at_rotation(v.eye, v.target);
        vec3 t;
        for (int i = 0; i < 3; ++i)
            t[i] = -(rot(i, 0) * v.eye[0] + rot(i, 1) * v.eye[1] + rot(i, 2) * v.eye[2]);
        r.truth[v.id] = projection_model(v.aspect, v.focal, 0.0, v.offset, v.radial, rot, t);
        // What the user knows: the lens, and the focal length within 5 %.
        intrinsics_prior p = intrinsics_of(r.truth[v.id]);
        p.focal_length = scalar_prior(v.focal * 1.05, 0.01);
        p.aspect_ratio.variance = 0.0;
        p.skew.variance = 0.0;
        p.principal_point.variance = vec2{1e-4, 1e-4};
        p.radial_distortion.variance = vec2{0.0, 0.0};
        r.input.intrinsics[v.id] = p;
    }
    for (int i = 0; i < count; ++i)
        r.points[1000 + i] = vec3{unit(rng), unit(rng), unit(rng)};
    for (const auto& [view, m] : r.truth)
        for (const auto& [id, x] : r.points) {
            vec2 uv = m.project(x);
            uv = vec2{uv[0] + noise * gauss(rng), uv[1] + noise * gauss(rng)};
            if (id >= 1003 && share(rng) < wrong_share) {
                uv = vec2{image(rng), image(rng)};
                r.wrong[view].insert(id);
            }
            r.input.pixels[view][id] = pixel_prior(uv, 1e-6);
        }
    for (std::uint64_t id : {1000, 1001, 1002})
        r.input.reconstruction.positions[id] = point_prior(r.points.at(id), vec3{1e-6, 1e-6, 1e-6});
    return r;
}

} // namespace kesa::calibration::test
