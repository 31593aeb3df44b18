// What a view knows of its calibration: 3D-point to pixel correspondences
// with their active flags, the calibration mode, and the matrices a solved
// calibration hands back (projection, model-view, pose transform, affine
// matrix for moving lights) with the pose priors. Point sets of a projector
// or camera are solved here; the moving-fixture solve and the solve under
// priors come with the calibration subsystems.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class calibration_3d_interface {
public:
    /// Replaces (or, with `append`, extends) the correspondences. With
    /// `transform` the points are taken from world coordinates into those of
    /// the target through the inverse target transform. Mismatched lists
    /// are reported and change nothing.
    void set_points(const std::vector<vec3>& points, const std::vector<vec2>& pixels,
                    const std::vector<bool>& active, bool transform, bool append);
    /// New points, all inactive, with the given pixels or (0, 0); the solved
    /// matrices are kept.
    void reset_points(const std::vector<vec3>& points, const std::vector<vec2>& pixels);
    /// The 3D points, through the target transform when `transformed`.
    std::vector<vec3> get_points_3d(bool transformed) const;
    int active_count() const;

    /// At least four active correspondences in mode 0.
    bool active_point_count() const;
    /// Mode 0 with a solved 3D calibration.
    bool has_valid_calibration() const;
    bool is_mode_1() const { return calibration_mode_ == 1; }
    /// Mode 1 with a lens shift, or a point calibration with its points.
    bool offers_lens_shift() const;

    /// Sets the depth terms of the projection (mode 0 with a solved 3D
    /// calibration only) and returns it (row-major).
    const math::matrix4& set_clip_planes(double near_plane, double far_plane);
    /// Principal-point offset and vertical field of view (degrees) of the
    /// solved projection; false without four active points in mode 0.
    bool decompose(double& px, double& py, double& fovy) const;
    /// Moves the principal point of a solved projection.
    void set_principal_point_offset(const vec2& offset);
    /// Ignores values outside 0 < f < 180.
    void set_field_of_view(double fovy);
    /// Keeps the matrix and its inverse; with `recompute` solves again.
    void set_target_transform(const affine3x4& m, bool recompute);
    /// Solves by the current mode (0: projector or camera from its active
    /// pairs); false when nothing could be solved.
    bool compute_calibration();
    /// Mean reprojection distance of the active pairs in normalised units;
    /// -1 for inconsistent lists, 500 below four active pairs, 1000 when
    /// fewer than six (and not all) project inside the image.
    double compute_error() const;
    /// Whether at least six active points do not lie in one plane.
    bool has_non_coplanar_points() const;
    /// Stores the solved 3 x 4 projection (points in front get a negative
    /// depth) with its inverse and the GL matrices it stands for.
    void set_affine_matrix(const affine3x4& p);
    /// Sets the pose correction (`pose_transform_`) and its inverse.
    void set_pose(const affine3x4& pose);
    const affine3x4& get_pose() const { return pose_transform_; }

    bool operator==(const calibration_3d_interface&) const = default;

    std::vector<vec3> points_3d_;
    std::vector<vec2> pixels_;
    std::vector<bool> active_;
    std::int32_t calibration_mode_ = 0; ///< 0 points, 1 moving light, 2 depth sensor
    std::int32_t fixture_id_ = -1;
    bool is_3d_ = false;
    bool has_lens_shift_ = false;
    vec2 lens_shift_{0.0, 0.0};
    double error_ = 0.0;
    /// Error of the last solve (-1: none).
    double c_err_ = -1.0;
    std::int32_t calibrated_point_count_ = 0;
    std::int32_t current_point_ = 0;
    math::matrix4 gl_projection_matrix_;
    affine3x4 gl_modelview_matrix_;
    affine3x4 pose_transform_;
    affine3x4 pose_transform_inverse_;
    affine3x4 affine_matrix_;
    affine3x4 affine_inverse_matrix_;
    /// The target's world transform: the points are kept in its frame.
    affine3x4 transformation_freeze_;
    affine3x4 transformation_freeze_inverse_;
    matrix3 priors_orientation_;
    vec3 priors_position_{0.0, 0.0, 0.0};
    bool priors_use_transformation_ = false;
    std::int32_t priors_transformation_selection_ = 0;
    double priors_position_deviation_ = 0.0;
    double priors_orientation_deviation_ = 0.0;
};

} // namespace kesa::sg
