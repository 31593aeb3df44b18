// Dual normal-space sampling: picks balanced between bins of normal
// direction, which constrain translation, and bins of the rotational normal
// (offset from the centroid crossed with the normal), which constrain
// rotation.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/vision/sparse_icp.h"

namespace kesa::vision {

struct dual_normal_space_options {
    std::int32_t scale_mode = 2; ///< 1 mean, 2 largest distance from the centroid; else 1
    double rotation_angle = 0.7853981633974483;
    double bin_angle = 0.5235987755982988;
};

class dual_normal_space_sampler {
public:
    struct feature {
        point3 offset; ///< from the centroid, scaled
        double normal_azimuth = 0.0;
        double normal_polar = 0.0;
        double rotational_azimuth = 0.0;
        double rotational_polar = 0.0;
        double weight = 0.0;
        std::size_t normal_bucket = 0;
        std::size_t rotational_bucket = 0;
        bool selected = false;
    };
    struct bucket {
        std::vector<std::size_t> indices; ///< by ascending weight
        double constraint = 0.0;
        int tag = 0; ///< 0 normal grid, 1 rotational grid
    };

    explicit dual_normal_space_sampler(const dual_normal_space_options& options) : options_(options) {}

    /// Never more than `target` points, none twice; fewer when every bucket
    /// runs empty. The output carries the normals as given.
    void sample(std::uint64_t target, const std::vector<point3>& points, const std::vector<point3>& normals,
                std::vector<point3>& out_points, std::vector<point3>& out_normals);

    dual_normal_space_options options_;
    std::vector<feature> features_;
    std::vector<std::size_t> order_; ///< over both grids, normal buckets first
    std::vector<bucket> normal_grid_;
    std::vector<bucket> rotational_grid_;

private:
    void compute_features(const std::vector<point3>& points, const std::vector<point3>& normals);
    void build_buckets();
    void bucket_order();
    bucket& bucket_at(std::size_t entry);
};

} // namespace kesa::vision
