// Fast point feature histograms: a 33-bin description of the shape of each
// point's neighbourhood that does not change with position or orientation,
// used to weight registration pairs between points of similar local shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kesa/math/kd_tree.h"
#include "kesa/math/vector.h"
#include "kesa/math/vectorn.h"

namespace kesa::vision {

class point_features {
public:
    using point = math::vector<3, double>;
    /// Bins per feature; three features make a histogram.
    static constexpr std::size_t bins = 11;
    static constexpr std::size_t histogram_size = 3 * bins;

    point_features() : tree_(std::vector<point>{}) {}

    /// Copies the points, estimates the normals from `k` neighbours when
    /// `normals` is not one per point, then fills every simplified histogram
    /// and, from those, every final descriptor.
    void build(const std::vector<point>& points, std::size_t k, const std::vector<point>& normals);

    /// The pair feature (f1, f2, f3) of points a and b; false for points at
    /// the same position.
    bool pair_feature(std::uint64_t a, std::uint64_t b, double& f1, double& f2, double& f3) const;
    void compute_spfh(std::uint64_t a, std::size_t k);
    void compute_fpfh(std::uint64_t a, std::size_t k);

    /// Sum over the bins of min(descriptor i, h); 0 when either is not 33
    /// bins long or i is past the end.
    double histogram_intersection(std::uint64_t i, std::span<const double> h) const;
    /// Descriptor i (empty past the end).
    std::span<const double> descriptor(std::uint64_t i) const;

    std::vector<point> points_;
    std::vector<point> normals_;
    math::kd_tree tree_;
    math::matrixn spfh_;
    math::matrixn fpfh_;
};

} // namespace kesa::vision
