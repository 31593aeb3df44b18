// What is known before a calibration: each prior a mean with a variance, on
// the intrinsics and extrinsics of every view, on observed image positions
// and on 3D points and their distances. A variance of exactly 2^1022 means
// that nothing is known.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <type_traits>
#include <utility>

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::xml_utils {
class xml_reader;
}

namespace kesa::calibration {

/// The variance of an absent prior, 2^1022.
inline constexpr double no_prior_variance_value = 4.49423283715579e307;

namespace detail {
template <class V>
constexpr V no_prior()
{
    if constexpr (std::is_same_v<V, double>)
        return no_prior_variance_value;
    else if constexpr (V::size() == 2)
        return V{no_prior_variance_value, no_prior_variance_value};
    else
        return V{no_prior_variance_value, no_prior_variance_value, no_prior_variance_value};
}
} // namespace detail

/// A mean with a variance (a scalar or one per component).
template <class M, class V>
struct prior_distribution {
    M mean{};
    V variance = detail::no_prior<V>();

    prior_distribution() = default;
    /// From a mean alone: the prior is absent.
    explicit prior_distribution(const M& m) : mean(m) {}
    prior_distribution(const M& m, const V& v) : mean(m), variance(v) {}

    static constexpr double no_prior_variance() { return no_prior_variance_value; }

    /// True when the (scalar) variance is exactly the no-prior variance.
    bool is_absent() const
        requires std::is_same_v<V, double>
    {
        return variance == no_prior_variance_value;
    }
};

using scalar_prior = prior_distribution<double, double>;
using vector2_prior = prior_distribution<math::vector<2, double>, math::vector<2, double>>;
using pixel_prior = prior_distribution<math::vector<2, double>, double>;
using translation_prior = prior_distribution<math::vector<3, double>, double>;
using point_prior = prior_distribution<math::vector<3, double>, math::vector<3, double>>;
using rotation_prior = prior_distribution<math::matrix<3, 3, double>, double>;

/// Priors on one view's lens and image geometry. The principal point is
/// absolute: the image centre is (0.5, 0.5).
struct intrinsics_prior {
    scalar_prior aspect_ratio{1.0};
    scalar_prior focal_length{1.0};
    scalar_prior skew{0.0};
    vector2_prior principal_point{math::vector<2, double>{0.5, 0.5}};
    vector2_prior radial_distortion{math::vector<2, double>{}};
    std::int32_t lens_type = 0;

    /// [[f, s, px], [0, f a, py], [0, 0, 1]] from the means.
    math::matrix<3, 3, double> intrinsic_matrix() const;
};

/// Priors on one view's pose: its rotation, its translation t and its centre
/// of projection -R^T t.
struct extrinsics_prior {
    rotation_prior rotation{math::matrix<3, 3, double>{}};
    translation_prior translation{math::vector<3, double>{}};
    translation_prior position{math::vector<3, double>{}};
};

/// Known 3D positions and known distances between pairs of points.
struct reconstruction_prior {
    std::map<std::uint64_t, point_prior> positions;
    std::map<std::pair<std::uint64_t, std::uint64_t>, scalar_prior> distances;
};

/// The complete set handed to the solvers, keyed by view id and point id.
struct priors {
    std::map<std::uint64_t, intrinsics_prior> intrinsics;
    std::map<std::uint64_t, extrinsics_prior> extrinsics;
    std::map<std::uint64_t, std::map<std::uint64_t, pixel_prior>> pixels;
    reconstruction_prior reconstruction;

    /// One "priors" element.
    static void write_xml(const priors& p, std::ostream& os);
    /// Reads one "priors" element into `p`, adding to and replacing its
    /// entries; another next element leaves the stream where it was.
    static void read_xml(priors& p, std::istream& is);
    /// The children of the element, without its tags.
    static void write_body(const priors& p, std::ostream& os);
    /// Registers the element's child readers on `reader`.
    static void read_body(xml_utils::xml_reader& reader, priors& p);
};

/// The nested elements on their own ("prior_distribution",
/// "intrinsics_prior", "extrinsics_prior", "reconstruction_prior"), for
/// example to print one observation prior to a log.
void write_xml(std::ostream& os, const scalar_prior& p);
void write_xml(std::ostream& os, const vector2_prior& p);
void write_xml(std::ostream& os, const pixel_prior& p);
void write_xml(std::ostream& os, const translation_prior& p);
void write_xml(std::ostream& os, const point_prior& p);
void write_xml(std::ostream& os, const rotation_prior& p);
void write_xml(std::ostream& os, const intrinsics_prior& p);
void write_xml(std::ostream& os, const extrinsics_prior& p);
void write_xml(std::ostream& os, const reconstruction_prior& p);
/// Each reads its element when it comes next and changes only what it reads.
void read_xml(std::istream& is, scalar_prior& p);
void read_xml(std::istream& is, vector2_prior& p);
void read_xml(std::istream& is, pixel_prior& p);
void read_xml(std::istream& is, translation_prior& p);
void read_xml(std::istream& is, point_prior& p);
void read_xml(std::istream& is, rotation_prior& p);
void read_xml(std::istream& is, intrinsics_prior& p);
void read_xml(std::istream& is, extrinsics_prior& p);
void read_xml(std::istream& is, reconstruction_prior& p);

} // namespace kesa::calibration
