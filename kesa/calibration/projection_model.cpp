#include "kesa/calibration/projection_model.h"

#include <cmath>

#include "kesa/calibration/vec_ops.h"
#include "kesa/math/vectorn.h"

namespace kesa::calibration {

using namespace ops;

vec2 distort(const vec2& p, std::int32_t lens_type, const vec2& k)
{
    const double x = p[0], y = p[1];
    if (lens_type == 0) {
        const double r2 = x * x + y * y;
        const double s = 1.0 + k[0] * r2 + k[1] * r2 * r2;
        return {s * x, s * y};
    }
    if (lens_type == 1) {
        const double r = std::sqrt(x * x + y * y);
        const double theta = std::atan(r);
        const double t2 = theta * theta;
        const double s = theta * (1.0 + k[0] * t2 + k[1] * t2 * t2) / std::max(r, 1e-8);
        return {s * x, s * y};
    }
    return p;
}

double ray::closest_approach(const ray& other, vec3& midpoint) const
{
    const vec3& d1 = direction;
    const vec3& d2 = other.direction;
    const vec3 w0 = other.origin - origin;
    const double a = dot(d1, d1), b = dot(d1, d2), c = dot(d2, d2);
    const double w = dot(w0, d1), e = dot(w0, d2);
    const double den = a * c - b * b;
    double s1 = 0.0, s2 = 0.0;
    if (std::fabs(den) < 2.220446049250313e-16) {
        // Parallel lines. A zero direction also lands here with b = 0: the
        // other origin itself is then the nearest point we can name.
        s2 = b != 0.0 ? -w / b : 0.0;
    } else {
        s1 = (w * c - e * b) / den;
        s2 = (w * b - e * a) / den;
    }
    const vec3 p1 = origin + s1 * d1;
    const vec3 p2 = other.origin + s2 * d2;
    midpoint = 0.5 * (p1 + p2);
    return norm(p1 - p2);
}

projection_model::projection_model(double aspect_ratio, double focal_length, double skew, const vec2& center_offset,
                                   const vec2& radial_distortion, const mat3& rotation, const vec3& translation)
    : aspect_ratio_(aspect_ratio), focal_length_(focal_length), skew_(skew), center_offset_(center_offset),
      radial_distortion_(radial_distortion), rotation_(rotation), translation_(translation)
{
}

vec3 projection_model::to_device(const vec3& x) const
{
    return mul(rotation_, x) + translation_;
}

vec2 projection_model::project(const vec3& x) const
{
    const vec3 xc = to_device(x);
    const double z = clamp_small(xc[2]);
    const vec2 d = distort(vec2{xc[0] / z, xc[1] / z}, lens_type_, radial_distortion_);
    return {focal_length_ * d[0] + skew_ * d[1] + center_offset_[0] + 0.5,
            focal_length_ * aspect_ratio_ * d[1] + center_offset_[1] + 0.5};
}

vec3 projection_model::back_project(const vec2& uv, double depth) const
{
    const double f = clamp_small(focal_length_);
    double y = (uv[1] - 0.5 - center_offset_[1]) / (f * aspect_ratio_);
    double x = (uv[0] - 0.5 - center_offset_[0] - y * skew_) / f;
    const double k1 = radial_distortion_[0], k2 = radial_distortion_[1];
    const double rd = std::sqrt(x * x + y * y);
    if ((k1 != 0.0 || k2 != 0.0) && rd > 1e-8) {
        // The standard-lens polynomial is inverted whatever the lens type.
        double r = rd;
        for (int i = 0; i < 5; ++i) {
            const double r2 = r * r;
            const double den = 1.0 + 3.0 * k1 * r2 + 5.0 * k2 * r2 * r2;
            if (std::fabs(den) <= 1e-8)
                continue;
            r = (2.0 * k1 * r2 * r + 4.0 * k2 * r2 * r2 * r + rd) / den;
        }
        x = x * r / rd;
        y = y * r / rd;
    }
    const vec3 xc{x * depth, y * depth, depth};
    return mul_transposed(rotation_, xc - translation_);
}

double projection_model::mean_reprojection_error(const std::vector<point_correspondence>& list) const
{
    if (list.empty())
        return 0.0;
    double sum = 0.0;
    for (const auto& c : list) {
        const vec2 uv = project(c.point);
        sum += std::hypot(uv[0] - c.pixel[0], uv[1] - c.pixel[1]);
    }
    return sum / static_cast<double>(list.size());
}

mat3 projection_model::intrinsic_matrix() const
{
    mat3 k;
    k(0, 0) = focal_length_;
    k(0, 1) = skew_;
    k(0, 2) = center_offset_[0] + 0.5;
    k(1, 1) = focal_length_ * aspect_ratio_;
    k(1, 2) = center_offset_[1] + 0.5;
    return k;
}

mat3x4 projection_model::projection_matrix() const
{
    mat3x4 rt;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            rt(r, c) = rotation_(r, c);
        rt(r, 3) = translation_[r];
    }
    return math::multiply(intrinsic_matrix(), rt);
}

void projection_model::set_projection_matrix(const mat3x4& p_in)
{
    mat3x4 p = p_in;
    const vec3 m3_{p(2, 0), p(2, 1), p(2, 2)};
    const double n = norm(m3_);
    if (n > 0.0)
        for (int i = 0; i < 12; ++i)
            p[i] /= n;
    const vec3 m1{p(0, 0), p(0, 1), p(0, 2)};
    const vec3 m2{p(1, 0), p(1, 1), p(1, 2)};
    const vec3 r3{p(2, 0), p(2, 1), p(2, 2)};
    const double d1 = p(0, 3), d2 = p(1, 3), d3 = p(2, 3);
    const double cy = dot(r3, m2);
    const double fy = norm(cross(m2, r3));
    if (!(fy > 0.0))
        return;
    const vec3 r2 = (1.0 / fy) * (m2 - cy * r3);
    const double fx = std::fabs(dot(cross(r2, r3), m1));
    if (!(fx > 0.0))
        return;
    const double cx = dot(r3, m1);
    const double s = dot(r2, m1);
    const vec3 r1 = (1.0 / fx) * (m1 - cx * r3 - s * r2);
    const double tz = d3;
    const double ty = (d2 - cy * tz) / fy;
    const double tx = (d1 - cx * tz - s * ty) / fx;
    aspect_ratio_ = fy / fx;
    focal_length_ = fx;
    skew_ = s;
    center_offset_ = vec2{cx - 0.5, cy - 0.5};
    for (int c = 0; c < 3; ++c) {
        rotation_(0, c) = r1[c];
        rotation_(1, c) = r2[c];
        rotation_(2, c) = r3[c];
    }
    translation_ = vec3{tx, ty, tz};
}

vec3 projection_model::position() const
{
    const vec3 c = mul_transposed(rotation_, translation_);
    return {-c[0], -c[1], -c[2]};
}

bool projection_model::is_in_front(const vec3& x) const
{
    return to_device(x)[2] > 0.0;
}

bool projection_model::triangulate(const projection_model& other, const vec2& a, const vec2& b, vec3& x) const
{
    const vec3 ca = position();
    const vec3 cb = other.position();
    const ray ray_a{ca, back_project(a, 1.0) - ca};
    const ray ray_b{cb, other.back_project(b, 1.0) - cb};
    ray_a.closest_approach(ray_b, x);
    return is_in_front(x) && other.is_in_front(x);
}

void projection_model::get_parameters(double* out) const
{
    out[0] = aspect_ratio_;
    out[1] = focal_length_;
    out[2] = skew_;
    out[3] = center_offset_[0];
    out[4] = center_offset_[1];
    out[5] = radial_distortion_[0];
    out[6] = radial_distortion_[1];
    for (int i = 0; i < 9; ++i)
        out[7 + i] = rotation_[i];
    for (int i = 0; i < 3; ++i)
        out[16 + i] = translation_[i];
}

void projection_model::set_parameters(const double* in)
{
    aspect_ratio_ = in[0];
    focal_length_ = in[1];
    skew_ = in[2];
    center_offset_ = vec2{in[3], in[4]};
    radial_distortion_ = vec2{in[5], in[6]};
    for (int i = 0; i < 9; ++i)
        rotation_[i] = in[7 + i];
    translation_ = vec3{in[16], in[17], in[18]};
}

vec2 projection_model::project_with_jacobians(const vec3& x, vec2& uv, double point_jacobian[6],
                                              math::matrixn& jm, bool include_distortion) const
{
    constexpr double h = 1e-8;
    constexpr double inv2h = 5e7;
    const double f = focal_length_, a = aspect_ratio_, s = skew_;
    const vec2& k = radial_distortion_;
    const vec3 xc = to_device(x);
    const double z = clamp_small(xc[2]);
    const vec2 p{xc[0] / z, xc[1] / z};
    const vec2 d = distort(p, lens_type_, k);
    uv = vec2{f * d[0] + s * d[1] + center_offset_[0] + 0.5, f * a * d[1] + center_offset_[1] + 0.5};

    // Dp (d by p) and Dk (d by k), column-wise central differences.
    double dp[2][2], dk[2][2];
    for (int c = 0; c < 2; ++c) {
        vec2 lo = p, hi = p, klo = k, khi = k;
        hi[c] += h;
        lo[c] -= h;
        khi[c] += h;
        klo[c] -= h;
        const vec2 ph = distort(hi, lens_type_, k), pl = distort(lo, lens_type_, k);
        const vec2 kh = distort(p, lens_type_, khi), kl = distort(p, lens_type_, klo);
        for (int r = 0; r < 2; ++r) {
            dp[r][c] = (ph[r] - pl[r]) * inv2h;
            dk[r][c] = (kh[r] - kl[r]) * inv2h;
        }
    }
    const double am[2][2] = {{f, s}, {0.0, f * a}};
    double adp[2][2], adk[2][2];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) {
            adp[r][c] = am[r][0] * dp[0][c] + am[r][1] * dp[1][c];
            adk[r][c] = am[r][0] * dk[0][c] + am[r][1] * dk[1][c];
        }
    const double pz[2][3] = {{1.0 / z, 0.0, -xc[0] / (z * z)}, {0.0, 1.0 / z, -xc[1] / (z * z)}};
    double g[2][3];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            g[r][c] = adp[r][0] * pz[0][c] + adp[r][1] * pz[1][c];

    jm.resize(2, parameter_count);
    const double dcol0[2] = {0.0, f * d[1]};
    const double dcol1[2] = {d[0], a * d[1]};
    const double dcol2[2] = {d[1], 0.0};
    for (int r = 0; r < 2; ++r) {
        jm(r, 0) = dcol0[r];
        jm(r, 1) = dcol1[r];
        jm(r, 2) = dcol2[r];
        jm(r, 3) = r == 0 ? 1.0 : 0.0;
        jm(r, 4) = r == 1 ? 1.0 : 0.0;
        jm(r, 5) = include_distortion ? adk[r][0] : 0.0;
        jm(r, 6) = include_distortion ? adk[r][1] : 0.0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                jm(r, 7 + 3 * i + j) = g[r][i] * x[j];
            jm(r, 16 + i) = g[r][i];
        }
        for (int c = 0; c < 3; ++c)
            point_jacobian[r * 3 + c] =
                g[r][0] * rotation_(0, c) + g[r][1] * rotation_(1, c) + g[r][2] * rotation_(2, c);
    }
    return uv;
}

double projection_model::rotation_penalty(math::vectorn& gradient) const
{
    if (gradient.dimension() != parameter_count)
        gradient.reset(parameter_count);
    else
        for (std::size_t i = 0; i < parameter_count; ++i)
            gradient[i] = 0.0;
    const mat3& r = rotation_;
    const double det = determinant(r);
    // Cofactors: the derivative of det by each entry.
    mat3 cof;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cof(i, j) = r(i1, j1) * r(i2, j2) - r(i1, j2) * r(i2, j1);
        }
    mat3 e;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += r(k, i) * r(k, j);
            e(i, j) = sum - (i == j ? 1.0 : 0.0);
        }
    double e2 = 0.0;
    for (int i = 0; i < 9; ++i)
        e2 += e[i] * e[i];
    const double value = 0.5 * (det - 1.0) * (det - 1.0) + 0.5 * e2;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double re = 0.0;
            for (int k = 0; k < 3; ++k)
                re += r(i, k) * e(k, j);
            gradient[7 + 3 * i + j] = (det - 1.0) * cof(i, j) + 2.0 * re;
        }
    return value;
}

} // namespace kesa::calibration
