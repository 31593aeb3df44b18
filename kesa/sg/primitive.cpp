#include "kesa/sg/primitive.h"

#include <algorithm>
#include <cmath>

#include "kesa/sg/mesh_lookup.h"

namespace kesa::sg {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

primitive::primitive(const std::string& model_name) : model_name_(model_name), label_(model_name)
{
    add_default_automation_data();
    if (std::string label; mesh_label(model_name_, label))
        label_ = label;
    state_keys_.add_key("");
}

// The tree base copies nothing of the tree (detached, id -1, no children).
primitive::primitive(const primitive& other) = default;

primitive::~primitive() = default;

bool primitive::is_type_of(int) const { return false; }

bool primitive::set_model_name(const std::string& name, bool reset)
{
    std::string old_label;
    std::string new_label;
    const bool old_exists = mesh_label(model_name_, old_label);
    const bool new_exists = mesh_label(name, new_label);
    if (old_exists && label_ == old_label)
        label_ = new_exists ? new_label : name;
    model_name_ = name;
    if (reset)
        reset_transformation();
    invalidate_caches();
    return new_exists;
}

// Drawing belongs to the scene renderer; the base draws nothing by itself.
void primitive::draw_mesh() {}
void primitive::draw_ps_items() {}
void primitive::draw_ps_item_labels() {}

std::shared_ptr<model_3d> primitive::get_model() const { return find_mesh(model_name_); }

gl::texture_rectangle* primitive::get_texture() { return &texture_; }

void primitive::reset_translation_offset() { translation_offset_ = vec3{0.0, 0.0, 0.0}; }

void primitive::reset_rotation_offset()
{
    rotation_offset_ = vec3{0.0, 0.0, 0.0};
    rotation_angle_offset_ = 0.0;
}

void primitive::reset_tco() { tco_ = vec3{0.0, 0.0, 0.0}; }

void primitive::reset_poses()
{
    init_pose_.set_identity();
    pose_matrix_.set_identity();
}

void primitive::mark_init_pose_pending() { init_pose_pending_ = true; }

void primitive::set_init_pose(const affine3x4& m)
{
    init_pose_ = m;
    init_pose_pending_ = false;
}

void primitive::set_pose_matrix(const affine3x4& m) { pose_matrix_ = m; }

void primitive::reset_transformation_freeze()
{
    transformation_freeze_.set_identity();
    scale_freeze_ = vec3{1.0, 1.0, 1.0};
}

void primitive::set_axis_rotation(const vec3& v) { axis_rotation_ = v; }
void primitive::set_translation_offset(const vec3& v) { translation_offset_ = v; }

void primitive::set_rotation_offset(const vec3& v)
{
    rotation_offset_ = vec3{std::fmod(v[0], 360.0), std::fmod(v[1], 360.0), std::fmod(v[2], 360.0)};
}

void primitive::set_rotation_angle_offset(double angle) { rotation_angle_offset_ = angle; }
void primitive::set_tex_transfer_start(const vec2& v) { tex_transfer_start_ = v; }
void primitive::set_tex_transfer_end(const vec2& v) { tex_transfer_end_ = v; }
void primitive::set_silhouette_opacity(double opacity) { silhouette_opacity_ = clamp01(opacity); }

namespace {
void set_limit(double& target, double v)
{
    if (v >= 0.0)
        target = v;
}
} // namespace

void primitive::set_max_speed_t(double v) { set_limit(max_speed_t_, v); }
void primitive::set_max_acc_t(double v) { set_limit(max_acc_t_, v); }
void primitive::set_max_speed_r(double v) { set_limit(max_speed_r_, v); }
void primitive::set_max_acc_r(double v) { set_limit(max_acc_r_, v); }
void primitive::set_max_speed_s(double v) { set_limit(max_speed_s_, v); }
void primitive::set_max_acc_s(double v) { set_limit(max_acc_s_, v); }

affine3x4 primitive::get_init_pose() const { return init_pose_; }
affine3x4 primitive::get_pose_matrix() const { return pose_matrix_; }

vec3 primitive::get_freeze_translation() const
{
    return vec3{transformation_freeze_(0, 3), transformation_freeze_(1, 3), transformation_freeze_(2, 3)};
}

vec3 primitive::get_translation_abs() const { return translation_abs_; }
vec3 primitive::get_scale_abs() const { return scale_abs_; }
vec3 primitive::get_rotation_abs() const { return rotation_abs_; }
vec3 primitive::get_axis_rotation() const { return axis_rotation_; }
double primitive::get_axis_rotation_angle() const { return axis_rotation_angle_; }
vec3 primitive::get_tco() const { return tco_; }
vec3 primitive::get_translation_offset() const { return translation_offset_; }
vec3 primitive::get_rotation_offset() const { return rotation_offset_; }
double primitive::get_rotation_angle_offset() const { return rotation_angle_offset_; }

void primitive::draw_overlay(bool) {}

vec2 primitive::get_tex_transfer_start() const { return tex_transfer_start_; }
vec2 primitive::get_tex_transfer_end() const { return tex_transfer_end_; }


double primitive::get_opacity() const { return opacity_.value(); }
double primitive::get_silhouette_opacity() const { return silhouette_opacity_; }
void primitive::set_silhouette_pj_size(double v) { silhouette_pj_size_ = std::max(0.0, v); }
double primitive::get_silhouette_pj_size() const { return silhouette_pj_size_; }
void primitive::set_soft_silhouette_enable(bool v) { soft_silhouette_enable_ = v; }
bool primitive::get_soft_silhouette_enable() const { return soft_silhouette_enable_; }
void primitive::set_soft_silhouette_interior_width(float v) { soft_silhouette_interior_width_ = v; }
void primitive::set_soft_silhouette_exterior_width(float v) { soft_silhouette_exterior_width_ = v; }
float primitive::get_soft_silhouette_interior_width() const { return soft_silhouette_interior_width_; }
float primitive::get_soft_silhouette_exterior_width() const { return soft_silhouette_exterior_width_; }
double primitive::get_max_speed_t() const { return max_speed_t_; }
double primitive::get_max_acc_t() const { return max_acc_t_; }
double primitive::get_max_speed_r() const { return max_speed_r_; }
double primitive::get_max_acc_r() const { return max_acc_r_; }
double primitive::get_max_speed_s() const { return max_speed_s_; }
double primitive::get_max_acc_s() const { return max_acc_s_; }
double primitive::get_v_radius() const { return v_radius_; }
void primitive::set_v_radius(double v) { v_radius_ = v; }
double primitive::get_v_sigma() const { return v_sigma_; }
void primitive::set_v_sigma(double v) { v_sigma_ = v; }
double primitive::get_v_gauss_norm() const { return v_gauss_norm_; }
void primitive::set_v_gauss_norm(double v) { v_gauss_norm_ = clamp01(v); }
double primitive::get_v_fade_time() const { return v_fade_time_; }
void primitive::set_v_fade_time(double v) { v_fade_time_ = std::max(0.0, v); }
double primitive::get_v_max_passive_distance() const { return v_max_passive_distance_; }
void primitive::set_v_max_passive_distance(double v) { v_max_passive_distance_ = v; }
std::int32_t primitive::get_v_max_track() const { return v_max_track_; }
void primitive::set_v_max_track(std::int32_t v) { v_max_track_ = v; }
bool primitive::get_v_tracking() const { return v_tracking_; }

void primitive::set_v_tracking(bool v)
{
    if (v == v_tracking_)
        return;
    v_tracking_ = v;
    rebuild_vertex_info();
}

bool primitive::get_silh_aa() const { return silh_aa_; }
void primitive::set_silh_aa(bool v) { silh_aa_ = v; }
bool primitive::get_normalize_tex() const { return normalize_tex_; }
void primitive::set_normalize_tex(bool v) { normalize_tex_ = v; }
std::int32_t primitive::get_fade_bbox() const { return fade_bbox_; }
void primitive::set_fade_bbox(std::int32_t v) { fade_bbox_ = v; }
bool primitive::get_model_culling() const { return model_culling_; }
void primitive::set_model_culling(bool v) { model_culling_ = v; }
bool primitive::get_front_face_culling() const { return front_face_culling_; }
void primitive::set_front_face_culling(bool v) { front_face_culling_ = v; }

std::vector<vec2> primitive::get_calibration_pixels() const { return {}; }

void primitive::set_casts_shadow(bool v) { casts_shadow_ = v; }

namespace {

// Appends what `items_of` gives for every descendant with an opacity above
// 0, in pre-order.
template <class F>
void append_visible_descendants(primitive& node, std::vector<ps_item>& out, F items_of)
{
    // A copy: the walk calls virtual operations of the kinds.
    const std::vector<primitive*> nodes = node.get_descendants();
    for (primitive* p : nodes) {
        if (!(p->get_opacity() > 0.0))
            continue;
        const auto items = items_of(*p);
        out.insert(out.end(), items.begin(), items.end());
    }
}

} // namespace

std::vector<ps_item> primitive::get_ps_items(bool with_descendants, bool without_own)
{
    std::vector<ps_item> out;
    if (!without_own)
        out = ps_items_;
    if (with_descendants)
        append_visible_descendants(*this, out, [](primitive& p) { return p.get_ps_items(false, false); });
    return out;
}

std::vector<ps_item> primitive::get_world_ps_items(bool with_descendants, bool without_own)
{
    std::vector<ps_item> out;
    if (!without_own) {
        const affine3x4 w = get_world_matrix(false);
        for (const ps_item& item : ps_items_) {
            ps_item world;
            world.id = item.id;
            for (std::size_t r = 0; r < 3; ++r)
                world.position[r] = w(r, 0) * item.position[0] + w(r, 1) * item.position[1] +
                                    w(r, 2) * item.position[2] + w(r, 3);
            out.push_back(world);
        }
    }
    if (with_descendants)
        append_visible_descendants(*this, out, [](primitive& p) { return p.get_world_ps_items(false, false); });
    return out;
}

void primitive::spare() {}

void primitive::get_pixel_resolution(std::int32_t& width, std::int32_t& height) const
{
    // Values come from files: out-of-range ones saturate, NaN gives 0.
    auto truncate = [](double v) {
        if (!(v == v))
            return std::int32_t{0};
        return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    width = truncate(pix_res_[0]);
    height = truncate(pix_res_[1]);
}

automation_data* primitive::find_current_automation_data()
{
    for (auto& record : automation_data_)
        if (record.ad_id_ == current_ad_id_)
            return &record;
    return nullptr;
}

void primitive::add_default_automation_data()
{
    automation_data_.emplace_back();
    current_ad_id_ = automation_data_.back().ad_id_;
}

primitive_animation_key* primitive::writable_key()
{
    if (state_keys_.auto_save_locked_)
        return nullptr;
    return state_keys_.get_current_key();
}

} // namespace kesa::sg
