// The pinhole-with-lens model of one camera or projector: where world points
// land in its normalised image, which world points an image position stands
// for, its 3 x 4 projection matrix both ways, and the parameter vector and
// derivatives that gradient-based refinement works on.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::math {
class vectorn;
class matrixn;
} // namespace kesa::math

namespace kesa::xml_utils {
class xml_reader;
}

namespace kesa::calibration {

using vec2 = math::vector<2, double>;
using vec3 = math::vector<3, double>;
using mat3 = math::matrix<3, 3, double>;
using mat3x4 = math::matrix<3, 4, double>;

/// Applies the lens of `lens_type` (0 standard, 1 fisheye, other: none) with
/// coefficients k = (k1, k2) to a normalised point.
vec2 distort(const vec2& p, std::int32_t lens_type, const vec2& k);

/// A world point and where it was seen in the image.
struct point_correspondence {
    vec3 point;
    vec2 pixel;
};

/// A line through `origin` along `direction` (not necessarily unit length).
struct ray {
    vec3 origin;
    vec3 direction;

    /// Distance between the closest points of the two full lines; their
    /// midpoint goes to `midpoint`. Parallel lines (and a zero direction)
    /// take the point of the other line nearest this origin.
    double closest_approach(const ray& other, vec3& midpoint) const;
};

/// A camera or projector: device point Xc = R X + t, looking along +z, image
/// u = f d.x + s d.y + cx + 0.5, v = f a d.y + cy + 0.5 with d the distorted
/// normalised point. R is used as stored, orthonormal or not.
class projection_model {
public:
    static constexpr std::size_t parameter_count = 19;

    /// The neutral model: (1, 1, 0, (0, 0), (0, 0), I, 0), lens type 0.
    projection_model() = default;
    projection_model(double aspect_ratio, double focal_length, double skew, const vec2& center_offset,
                     const vec2& radial_distortion, const mat3& rotation, const vec3& translation);

    double aspect_ratio() const { return aspect_ratio_; }
    double focal_length() const { return focal_length_; }
    double skew() const { return skew_; }
    const vec2& center_offset() const { return center_offset_; }
    const vec2& radial_distortion() const { return radial_distortion_; }
    std::int32_t lens_type() const { return lens_type_; }
    const mat3& rotation() const { return rotation_; }
    const vec3& translation() const { return translation_; }

    void set_focal_length(double f) { focal_length_ = f; }
    void set_skew(double s) { skew_ = s; }
    void set_center_offset(const vec2& c) { center_offset_ = c; }
    void set_radial_distortion(const vec2& k) { radial_distortion_ = k; }
    void set_lens_type(std::int32_t t) { lens_type_ = t; }
    void set_rotation(const mat3& r) { rotation_ = r; }
    void set_translation(const vec3& t) { translation_ = t; }

    /// Image position of world point X; device depths within +-1e-8 count
    /// as +-1e-8 (zero and NaN as +1e-8).
    vec2 project(const vec3& x) const;
    /// The world point on the line of sight of (u, v) at device depth d.
    vec3 back_project(const vec2& uv, double depth) const;
    /// Mean image distance between projected points and their pixels; 0 for
    /// an empty list.
    double mean_reprojection_error(const std::vector<point_correspondence>& list) const;

    mat3 intrinsic_matrix() const;
    /// P = K [R | t].
    mat3x4 projection_matrix() const;
    /// Decomposes P into this model; a P with a zero third row or vanishing
    /// focal lengths leaves the model unchanged. Lens type and distortion stay.
    void set_projection_matrix(const mat3x4& p);

    /// Centre of projection -R^T t.
    vec3 position() const;
    /// Strictly positive device depth.
    bool is_in_front(const vec3& x) const;

    /// Midpoint of the lines of sight of `a` in this model and `b` in
    /// `other`, into `x`; true when it lies in front of both.
    bool triangulate(const projection_model& other, const vec2& a, const vec2& b, vec3& x) const;

    /// The 19 parameters: aspect, focal, skew, cx, cy, k1, k2, R row by row, t.
    void get_parameters(double* out) const;
    void set_parameters(const double* in);

    /// The image position with its 2 x 3 point Jacobian (row-major) and the
    /// 2 x 19 parameter Jacobian (reshaped when it has another shape). The
    /// distortion is differentiated by central differences; its k columns
    /// are zero unless `include_distortion`.
    vec2 project_with_jacobians(const vec3& x, vec2& uv, double point_jacobian[6], math::matrixn& parameter_jacobian,
                                bool include_distortion) const;

    /// 0.5 (det R - 1)^2 + 0.5 |R^T R - I|^2; its gradient over the 19
    /// parameters (only the rotation entries non-zero) goes to `gradient`.
    double rotation_penalty(math::vectorn& gradient) const;

    /// One "projection_model" element.
    static void write_xml(const projection_model& model, std::ostream& os);
    /// Reads one "projection_model" element into `model`; a stream whose next
    /// element is another one is left where it was.
    static void read_xml(projection_model& model, std::istream& is);
    /// Registers the element's child readers on `reader`, each filling its
    /// field of `model`.
    static void read_body(xml_utils::xml_reader& reader, projection_model& model);
    /// Writes the children of the element (without its tags).
    static void write_body(const projection_model& model, std::ostream& os);

private:
    vec3 to_device(const vec3& x) const;

    double aspect_ratio_ = 1.0;
    double focal_length_ = 1.0;
    double skew_ = 0.0;
    vec2 center_offset_;
    vec2 radial_distortion_;
    std::int32_t lens_type_ = 0;
    mat3 rotation_;
    vec3 translation_;
};

} // namespace kesa::calibration
