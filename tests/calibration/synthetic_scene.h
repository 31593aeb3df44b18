// Seeded synthetic calibration scenes: views on a circle looking at a cloud
// of points, with exact observations of every point in every view.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "kesa/calibration/bundle_adjustment.h"

namespace kesa::calibration::test {

inline mat3 look_at_rotation(const vec3& eye, const vec3& target)
{
    // Rows are the device axes in world coordinates: z towards the target.
    vec3 z{target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const double nz = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    for (int i = 0; i < 3; ++i)
        z[i] /= nz;
    const vec3 up{0, 1, 0};
    vec3 x{up[1] * z[2] - up[2] * z[1], up[2] * z[0] - up[0] * z[2], up[0] * z[1] - up[1] * z[0]};
    const double nx = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    for (int i = 0; i < 3; ++i)
        x[i] /= nx;
    const vec3 y{z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    mat3 r;
    for (int c = 0; c < 3; ++c) {
        r(0, c) = x[c];
        r(1, c) = y[c];
        r(2, c) = z[c];
    }
    return r;
}

struct scene {
    model_map models;
    point_map points;
    priors observations;
};

/// `views` devices on a circle of radius 4 around the origin looking at
/// `count` points in a cube of side 2; every point observed by every view,
/// with Gaussian image noise of `noise`.
inline scene make_scene(int views, int count, double noise, std::uint32_t seed, std::int32_t lens_type = 0,
                        const vec2& radial = vec2{0.02, 0.0})
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    scene s;
    for (int v = 0; v < views; ++v) {
        const double a = 0.5 * v - 0.5;
        const vec3 eye{4 * std::sin(a), 0.3 * v, -4 * std::cos(a)};
        const mat3 r = look_at_rotation(eye, vec3{0, 0, 0});
        vec3 t;
        for (int i = 0; i < 3; ++i)
            t[i] = -(r(i, 0) * eye[0] + r(i, 1) * eye[1] + r(i, 2) * eye[2]);
        projection_model m(1.0 + 0.05 * v, 1.2 + 0.1 * v, 0.0, vec2{0.01 * v, -0.01}, radial, r, t);
        m.set_lens_type(lens_type);
        s.models[10 + v] = m;
    }
    for (int p = 0; p < count; ++p)
        s.points[100 + p] = vec3{unit(rng), unit(rng), unit(rng)};
    for (const auto& [id, m] : s.models)
        for (const auto& [pid, x] : s.points) {
            const vec2 uv = m.project(x);
            s.observations.pixels[id][pid] = pixel_prior(vec2{uv[0] + noise * gauss(rng), uv[1] + noise * gauss(rng)}, 0.0);
        }
    return s;
}

/// What a user knows of a model's lens, as a prior (absolute principal point).
inline intrinsics_prior intrinsics_of(const projection_model& m)
{
    intrinsics_prior p;
    p.aspect_ratio.mean = m.aspect_ratio();
    p.focal_length.mean = m.focal_length();
    p.skew.mean = m.skew();
    p.principal_point.mean = vec2{m.center_offset()[0] + 0.5, m.center_offset()[1] + 0.5};
    p.radial_distortion.mean = m.radial_distortion();
    p.lens_type = m.lens_type();
    return p;
}

/// Mean image distance over every usable observation.
inline double mean_error(const model_map& models, const point_map& points, const priors& p)
{
    double sum = 0.0;
    int n = 0;
    for (const auto& [id, obs] : p.pixels) {
        if (!models.count(id))
            continue;
        for (const auto& [pid, o] : obs) {
            if (!points.count(pid))
                continue;
            const vec2 uv = models.at(id).project(points.at(pid));
            sum += std::hypot(uv[0] - o.mean[0], uv[1] - o.mean[1]);
            ++n;
        }
    }
    return n ? sum / n : 0.0;
}

} // namespace kesa::calibration::test
