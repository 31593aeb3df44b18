// The primitive kind that sees the scene: an eye with a pose, a projection
// and an optional calibration, held in a view. Projectors, cameras and
// moving lights derive from it and read the view of their current state key
// instead of the camera's own; every operation therefore reaches the view
// through `get_current_view_control`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kesa/sg/device_model_list.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/view_control.h"

namespace kesa::calibration {
struct extrinsics_prior;
}

namespace kesa::xml_utils {
class token_reader;
class token_writer;
} // namespace kesa::xml_utils

namespace kesa::sg {

class virtual_camera : public primitive {
public:
    /// The defaults, the transformation reset (the translation is the view's
    /// eye), silhouette opacity 0.1.
    explicit virtual_camera(const std::string& model_name);
    virtual_camera(const virtual_camera&) = default;

    // The base operations it replaces, in slot order.
    ~virtual_camera() override;
    std::int32_t type() const override { return virtual_camera_type; }
    bool is_type_of(int type) const override { return type == virtual_camera_type; }
    /// Red, green, blue and alpha of what the camera-like primitive projects.
    const std::array<double, 4>& get_projection_color() const { return projection_color_; }
    void render(const render_params* params) override;
    void reset_transformation() override;
    void set_translation_abs(const vec3& v, bool key) override;
    void set_scale_abs(const vec3& v, bool key) override;
    void set_rotation_abs(const vec3& v, bool key) override;
    /// Pan and tilt of the view become 0, then the base splits `m`.
    void set_local_matrix(const affine3x4& m, bool key) override;
    /// [(frame rotation · Rpt) · diag(scale) | eye] of the current view: the
    /// view is the camera's transform.
    affine3x4 get_local_matrix(bool with_offsets) const override;
    bool casts_shadow() const override { return false; }
    /// `<virtual_camera>`: the base element, the view and the camera's
    /// rendering settings.
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    // The operations it adds.
    virtual view_control* get_current_view_control();
    virtual view_control* get_current_view_control_2();
    /// Translation and rotation from `m`; the view is not changed.
    virtual void set_transform_from_matrix(const affine3x4& m);
    /// The transform from the current view's frame (pan and tilt ignored).
    virtual void sync_transform_from_view();
    virtual bool update_array_layout();

    /// `push_view` of the current view with no post-projection.
    void push_view(const affine3x4& parent, double aspect);
    /// Whether the primitive is in the visibility list of the camera's
    /// current projector key; false without one.
    bool shows_primitive(const primitive* p, bool include_blockers);
    /// The pose prior held by the current view's calibration.
    affine3x4 get_priors_pose();
    /// The rotation and position priors of the current view's calibration,
    /// relative to the camera's world matrix.
    void get_extrinsics_priors(calibration::extrinsics_prior& record);
    /// The view's field of view, handed to the calibration when it drives
    /// the view.
    void set_fovy(double fovy);
    /// The frustum of the current view at `world`, in the camera's colour
    /// with alpha = opacity x silhouette opacity (halved while the pose
    /// prior is being edited).
    void draw_frustum(const affine3x4& world);

    view_control vc_view_control_;
    std::int32_t linked_camera_data_id_ = -1;
    bool target_mode_ = false;
    device_model device_model_;
    bool enable_shading_ = false;
    std::array<double, 4> projection_color_{1.0, 1.0, 1.0, 1.0};
    double texture_projection_mix_ = 0.8;
    double texture_colorize_ = 0.0;
    bool enable_shadow_map_ = true;
    std::array<std::int32_t, 2> shadow_map_resolution_{512, 512};
    double shadow_map_z_offset_ = 0.001;
    double beam_opacity_ = 1.0;
    double beam_noise_scale_ = 1.0;
    double portal_density_ = 1.0;
    double portal_intensity_ = 1.0;
    double projector_power_ = 20.0;
    std::array<std::int32_t, 2> projector_resolution_{1920, 1080};
    std::int32_t blend_channel_ = 0;
    std::int32_t light_channel_ = 0;
    std::int32_t aw_ = 1;
    std::int32_t ah_ = 1;
    std::int32_t ad_ = 0;
    double awo_ = 1.0;
    double aho_ = 1.0;
    double atl_ = 2.0;
    bool alt_ = false;

protected:
    /// One child of the camera's element (the token names it); false when
    /// the token is not one of them.
    bool read_camera_field(xml_utils::token_reader& r);
    /// The base element, the view and the rendering settings.
    void write_camera_fields(xml_utils::token_writer& w, bool with_children);

    /// The current view, the camera's own when there is none.
    view_control& view();
    const view_control& view() const;
};

} // namespace kesa::sg
