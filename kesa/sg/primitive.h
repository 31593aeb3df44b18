// The base class of every object of the 3D scene. It holds what all kinds
// share (identity, the layered transform, texture window, opacity, silhouette
// and culling options, motion limits, vertex tracking, tracked points, state
// keys, lighting colours, editor flags) and declares the ordered virtual
// operations through which rendering, editing, persistence and calibration
// reach any kind. Kinds replace operations; they never reorder them.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kesa/composite.h"
#include "kesa/gl/texture.h"
#include "kesa/math/quad.h"
#include "kesa/sg/automation_data.h"
#include "kesa/sg/fade_value.h"
#include "kesa/sg/primitive_state_keys.h"
#include "kesa/sg/sg_types.h"

namespace kesa::xml_utils {
class token_reader;
}

namespace kesa::sg {

class model_3d;
struct render_params;

/// A tracked point of a primitive, in primitive-local coordinates; id -1
/// for points added by hand.
struct ps_item {
    ps_item() = default;
    /// A light-tracker point: its sensor id and position.
    ps_item(std::int32_t sensor_id, const vec3& p) : id(sensor_id), position(p) {}

    std::int32_t id = -1;
    vec3 position;
    std::int32_t aux = 0;
    void* user = nullptr;
};

struct weight_info {
    std::int32_t psi = -1; ///< tracked-point index
    double w = 0.0;        ///< distance, later weight
    std::int32_t ti = -1;  ///< id of that tracked point
};

/// The weights of one mesh vertex toward the tracked points.
struct vertex_info {
    vec3 pos;
    std::vector<weight_info> wl;
};

/// One cached vertex weight, rebuilt from the tracked points.
struct vertex_weight_record {
    std::int32_t vertex = -1;
    std::int32_t ps_index = -1;
    double weight = 0.0;
};

/// A leaf of the lazily built vertex partition used for picking: its box
/// and the local positions of the vertices that fell into it.
struct vertex_box {
    vec3 min;
    vec3 max;
    bool valid = true;
    std::vector<vec3> points;
};

/// Type ids of the primitive kinds.
enum primitive_type : std::int32_t {
    object_type = 0,
    virtual_camera_type = 1,
    volumetric_model_type = 2,
    dravel_primitive_type = 3,
    projector_type = 4,
    camera_type = 5,
    led_processor_type = 6,
    null_primitive_type = 7,
    automation_primitive_type = 9,
    moving_light_type = 10,
    measurement_primitive_type = 11,
    curve_primitive_type = 12,
    depth_sensor_type = 13,
    depth_sensor_mesher_type = 14,
    virtual_projector_type = 15,
};

/// Shared references own primitives: the scene's tree holds every primitive
/// but its root. Pointers handed out by lookups are not owning; keep ids
/// across changes of the tree.
class primitive : public composite<primitive> {
public:
    /// Label from the mesh library's mesh of that name when it exists, else
    /// the name itself.
    explicit primitive(const std::string& model_name);
    /// Copies every member but the tree: the copy is detached, id -1.
    primitive(const primitive& other);
    primitive& operator=(const primitive&) = delete;

    // The virtual operations, in slot order.
    ~primitive() override;
    virtual std::int32_t type() const = 0;
    virtual bool is_type_of(int type) const;
    /// The label follows the mesh unless the user changed it; false when the
    /// library has no such mesh.
    virtual bool set_model_name(const std::string& name, bool reset);
    /// Draws the primitive with the settings of one render pass.
    virtual void render(const render_params* params) = 0;
    virtual void draw_mesh();
    virtual void draw_vertices();
    virtual void draw_ps_items();
    virtual void draw_ps_item_labels();
    /// The library's mesh named `model_name_`, or null.
    virtual std::shared_ptr<model_3d> get_model() const;
    virtual gl::texture_rectangle* get_texture();
    virtual void reset_transformation();
    virtual void reset_all();
    virtual void reset_translation_offset();
    virtual void reset_rotation_offset();
    virtual void reset_tco();
    virtual void reset_poses();
    virtual void mark_init_pose_pending();
    virtual void set_init_pose(const affine3x4& m);
    virtual void set_pose_matrix(const affine3x4& m);
    /// Bakes the animated part into the frozen transform; the local matrix
    /// (without offsets) does not move.
    virtual void freeze_transformation();
    virtual void reset_transformation_freeze();
    virtual void set_translation_abs(const vec3& v, bool key);
    virtual void set_scale_abs(const vec3& v, bool key);
    /// Each angle reduced by fmod 360.
    virtual void set_rotation_abs(const vec3& v, bool key);
    virtual void set_axis_rotation(const vec3& v);
    virtual void set_axis_rotation_angle(double angle, bool key);
    /// Moves the pivot without moving the primitive.
    virtual void set_tco(const vec3& v);
    virtual void set_translation_offset(const vec3& v);
    virtual void set_rotation_offset(const vec3& v);
    virtual void set_rotation_angle_offset(double angle);
    virtual void set_tex_transfer_start(const vec2& v);
    virtual void set_tex_transfer_end(const vec2& v);
    /// Clamped to [0, 1], applied at once.
    virtual void set_opacity(double opacity, bool key);
    virtual void set_silhouette_opacity(double opacity);
    /// The six motion limits ignore negative values.
    virtual void set_max_speed_t(double v);
    virtual void set_max_acc_t(double v);
    virtual void set_max_speed_r(double v);
    virtual void set_max_acc_r(double v);
    virtual void set_max_speed_s(double v);
    virtual void set_max_acc_s(double v);
    virtual affine3x4 get_init_pose() const;
    virtual affine3x4 get_pose_matrix() const;
    /// F · S(scale freeze), with the object axis swap.
    virtual affine3x4 get_transformation_freeze() const;
    /// Initial pose · pose matrix · get_transformation_freeze.
    virtual affine3x4 get_base_pose() const;
    virtual vec3 get_freeze_translation() const;
    virtual vec3 get_translation_abs() const;
    virtual vec3 get_scale_abs() const;
    virtual vec3 get_rotation_abs() const;
    virtual vec3 get_axis_rotation() const;
    virtual double get_axis_rotation_angle() const;
    virtual vec3 get_tco() const;
    virtual vec3 get_translation_offset() const;
    virtual vec3 get_rotation_offset() const;
    virtual double get_rotation_angle_offset() const;
    virtual void draw_overlay(bool selected);
    virtual vec3 to_world(const vec3& p, bool with_offsets) const;
    /// The fixed-function matrix operations (a GL context must be current).
    virtual void gl_transform() const;
    virtual void gl_base_pose() const;
    virtual void gl_transformation_freeze() const;
    virtual void gl_scale_freeze() const;
    virtual void gl_matrix(bool world) const;
    virtual void set_world_matrix(const affine3x4& m, bool key);
    /// Decomposes `m` into translation, scale and Euler rotation; offsets,
    /// pivot, axis rotation and the fixed matrices stay.
    virtual void set_local_matrix(const affine3x4& m, bool key);
    virtual affine3x4 get_animated_world_matrix(bool with_offsets) const;
    /// init pose · pose · freeze · T(p) · T(c) · R(axis) · E(euler) · S(s) ·
    /// T(-c) · S(scale freeze).
    virtual affine3x4 get_local_matrix(bool with_offsets) const;
    virtual affine3x4 get_world_matrix(bool with_offsets) const;
    virtual affine3x4 get_world_inverse(bool with_offsets) const;
    virtual affine3x4 get_parent_world_matrix(bool with_offsets) const;
    /// The rotation nearest to the world linear part, and the position.
    virtual void get_world_rotation_position(bool with_offsets, matrix3& r, vec3& p) const;
    virtual vec2 get_tex_transfer_start() const;
    virtual vec2 get_tex_transfer_end() const;
    virtual vec2 get_tex_transfer_min() const;
    virtual vec2 get_tex_transfer_max() const;
    virtual double get_opacity() const;
    virtual double get_silhouette_opacity() const;
    virtual void set_silhouette_pj_size(double v);
    virtual double get_silhouette_pj_size() const;
    virtual void set_soft_silhouette_enable(bool v);
    virtual bool get_soft_silhouette_enable() const;
    virtual void set_soft_silhouette_interior_width(float v);
    virtual void set_soft_silhouette_exterior_width(float v);
    virtual float get_soft_silhouette_interior_width() const;
    virtual float get_soft_silhouette_exterior_width() const;
    virtual double get_max_speed_t() const;
    virtual double get_max_acc_t() const;
    virtual double get_max_speed_r() const;
    virtual double get_max_acc_r() const;
    virtual double get_max_speed_s() const;
    virtual double get_max_acc_s() const;
    virtual double get_v_radius() const;
    virtual void set_v_radius(double v);
    virtual double get_v_sigma() const;
    virtual void set_v_sigma(double v);
    virtual double get_v_gauss_norm() const;
    virtual void set_v_gauss_norm(double v);
    virtual double get_v_fade_time() const;
    virtual void set_v_fade_time(double v);
    virtual double get_v_max_passive_distance() const;
    virtual void set_v_max_passive_distance(double v);
    virtual std::int32_t get_v_max_track() const;
    virtual void set_v_max_track(std::int32_t v);
    virtual bool get_v_tracking() const;
    /// A change rebuilds the vertex information.
    virtual void set_v_tracking(bool v);
    virtual bool get_silh_aa() const;
    virtual void set_silh_aa(bool v);
    virtual bool get_normalize_tex() const;
    virtual void set_normalize_tex(bool v);
    virtual std::int32_t get_fade_bbox() const;
    virtual void set_fade_bbox(std::int32_t v);
    virtual bool get_model_culling() const;
    virtual void set_model_culling(bool v);
    virtual bool get_front_face_culling() const;
    virtual void set_front_face_culling(bool v);
    /// Mesh-derived queries: empty or default results without a mesh.
    virtual std::vector<vec3> get_vertices() const;
    virtual std::vector<vec2> get_calibration_pixels() const;
    /// The mesh's texture-coordinate list (held by the model library); null without a mesh.
    virtual const std::vector<vec3>* get_texture_coordinates() const;
    virtual vec3 get_model_center(bool world) const;
    virtual std::vector<vec3> get_frozen_vertices(bool transformed) const;
    virtual std::vector<vec3> get_world_vertices() const;
    virtual bool get_geometry(std::vector<vec3>& points, std::vector<vec3>& normals, int count, bool transformed,
                              int mode) const;
    virtual bool casts_shadow() const = 0;
    virtual void set_casts_shadow(bool v);
    /// Own tracked points and those of visible descendants.
    virtual std::vector<ps_item> get_ps_items(bool with_descendants, bool without_own);
    virtual std::vector<ps_item> get_world_ps_items(bool with_descendants, bool without_own);
    /// The kind's XML element; here the base element `<primitive>` (an
    /// older `<object>` too), which every kind wraps in its own. A stream
    /// not positioned on the element is set back and nothing changes.
    virtual void load(std::istream& is);
    /// The base element, with the children when asked.
    virtual void save(std::ostream& os, bool with_children);
    virtual void spare();

    // Non-virtual operations.
    /// `p.load(is)`.
    static std::istream& load_into(std::istream& is, primitive& p);
    /// The record at `index`, or null outside the list.
    automation_data* get_automation_data(int index);
    void clear_vertex_info_list() { vertex_info_list_.clear(); }
    void add_vertex_info(const vertex_info& v) { vertex_info_list_.push_back(v); }
    /// Keep width / height when the aspect ratio is locked.
    void set_pixel_width(double width);
    void set_pixel_height(double height);
    /// Makes the point within 0.01 of `position` (the first one) the
    /// current point with that id, else appends a new current point.
    void set_light_tracker_id(const vec3& position, std::int32_t sensor_id);
    /// Turns the DMX fixture of the current projector key to normalised pan
    /// (x) and tilt (y), each clamped to 0..1.
    void aim_linked_fixture(const vec2& xy);
    /// A copy of `map` becomes the content map (`aux_map_`).
    void set_content_map(const std::map<std::int32_t, double>& map);
    /// `point` times the model's extent times `scale_freeze_`; false
    /// without a model.
    bool scale_by_model_extent(const vec3& point, vec3& out) const;
    /// `pix_res_` truncated toward zero.
    void get_pixel_resolution(std::int32_t& width, std::int32_t& height) const;
    bool get_rse() const { return rse_; }
    automation_data* find_current_automation_data();
    void add_default_automation_data();
    /// Without the tree: the world matrix of the parent chain.
    const std::string& get_model_name() const { return model_name_; }
    const std::string& get_label() const { return label_; }
    /// An object (or depth-sensor mesher) that shows media: it passes the
    /// filter, outside hierarchy mode 2, display mode 1 and blend modes 2
    /// and 3. False for every other kind.
    bool shows_media() const;
    /// Also invalidates the caches up the tree.
    void set_label(const std::string& label);
    bool is_selected() const { return sel_; }
    void set_selected(bool v) { sel_ = v; }
    bool get_sel_anim() const { return sel_anim_; }
    void set_sel_anim(bool v) { sel_anim_ = v; }
    bool get_ipt() const { return ipt_; }
    void set_ipt(bool v) { ipt_ = v; }
    const std::string& get_smd() const { return smd_; }
    void set_smd(const std::string& v) { smd_ = v; }
    /// Whether the time line's screen filter admits this primitive.
    bool get_filter_match() const { return filter_match_; }
    void set_filter_match(bool v) { filter_match_ = v; }
    primitive_state_keys& state_keys() { return state_keys_; }
    /// The last key with that id when it is a projector key, else null.
    projector_animation_key* get_projector_key(std::int32_t key_id) const;
    /// Whether this primitive's opacity fade, or one below it, is still
    /// running at `now_ms`.
    bool update_tree(std::int64_t now_ms);
    /// Clears the structural change flag here and below.
    void clear_dirty_flags();
    const primitive_state_keys& state_keys() const { return state_keys_; }
    /// Pushes the current view's projection for `aspect` and its model-view
    /// from the parent pose; false (nothing pushed) for a primitive without
    /// a view. The caller pops with the view's `pop_view`.
    bool push_current_view(double aspect);
    /// The current key is a projector key one of whose views refers to `p`.
    bool references_in_current_key(const primitive& p) const;
    /// One automation binding is active and has an id.
    bool has_active_automation() const;

    // Texture box (primitive_mesh_queries.cpp).
    /// `csbbm_`, or on the axes flagged by `ucsx_`/`ucsy_` the box derived
    /// from the physical size of the mesh's face 0. An axis whose derived
    /// extent is not finite (degenerate face 0) keeps `csbbm_`.
    quad2d get_texture_box() const;
    /// Whether `csbbm_` differs from the unit square by more than 1e-5.
    bool has_custom_texture_box() const;
    /// Loads the texture matrix mapping the box onto a rectangle texture of
    /// that size (a GL context must be current).
    void apply_texture_box(int width, int height);
    /// Enables and binds the primitive's texture with the box (or, without
    /// `use_box`, the texture box); nothing without a live texture.
    void bind_texture(const quad2d& box, bool use_box);

    // Tracked points and vertex weights (tracked_points.cpp).
    /// The first tracked point closer than 0.01 to `p`, or -1.
    std::int32_t find_tracked_point(const vec3& p) const;
    /// Selects the point at `p`; unless `select_only`, removes it or, when
    /// there is none, appends one.
    void toggle_tracked_point(const vec3& p, bool select_only);
    /// World positions of the own points, then of visible descendants'.
    std::vector<vec3> get_world_ps_positions(bool with_descendants);
    /// Null when the selected index is out of range.
    ps_item* get_selected_ps_item();
    /// One vertex info per mesh vertex, then the weights (toward tracked
    /// points with tracking on, else toward the selected vertex).
    void rebuild_vertex_info();
    void compute_weights_from_tracked_points();
    void compute_weights_from_vertices(const std::vector<std::int32_t>& indices, bool keep);
    /// Moves vertex `index` to `target` and its neighbours with a Gaussian
    /// fall-off of their weights. Sigma 0 moves only weights at distance 0.
    void move_vertex(std::int32_t index, const vec3& target);
    /// One coloured point per vertex by its summed weight (GL current).
    void draw_vertex_weights();

    // Picking and bounds (primitive_picking.cpp).
    /// The mesh's corners, each alone through `to_world` when `world`;
    /// (0,0,0) and (1,1,1) without a mesh.
    vec3 get_model_bbox_min(bool world) const;
    vec3 get_model_bbox_max(bool world) const;
    /// Vertices of the partition leaves a local-space ray crosses.
    std::vector<vec3> find_ray_vertices(const vec3& origin, const vec3& direction);
    /// The nearest hit of a world-space ray with the mesh's faces; with a
    /// negative `min_distance` hits on both sides count.
    bool intersect_ray(const vec3& origin, const vec3& direction, vec3& hit, double min_distance) const;

    /// Whether the object axis swap (columns 1 and 2 of the linear part
    /// exchanged) applies: objects with their swap flag set answer true.
    virtual bool swaps_zy() const { return false; }

    std::string model_name_;
    std::string label_;
    std::vector<automation_data> automation_data_;
    primitive_state_keys state_keys_;
    std::vector<ps_item> ps_items_;
    std::int32_t selected_ps_item_ = -1;
    std::vector<vertex_info> vertex_info_list_;
    std::int32_t sel_vertex_index_ = 0;
    /// The vertex-info list holds edits (moved vertices or a list read from
    /// a file): only then is it saved.
    bool vertex_edited_ = false;
    /// Tells the renderer the vertex-info list changed.
    bool vertex_list_changed_ = false;
    std::vector<std::int32_t> vertex_marks_;
    gl::texture_rectangle texture_{true};
    std::map<std::int32_t, double> aux_map_;
    affine3x4 csbbti_;
    quad2d csbbm_;
    vec2 csbbo_{0.0, 0.0};
    bool ucsx_ = false;
    bool ucsy_ = false;
    affine3x4 init_pose_;
    affine3x4 pose_matrix_;
    affine3x4 transformation_freeze_;
    vec3 translation_abs_{0.0, 0.0, 0.0};
    vec3 scale_abs_{1.0, 1.0, 1.0};
    vec3 rotation_abs_{0.0, 0.0, 0.0};
    vec3 axis_rotation_{1.0, 1.0, 1.0};
    double axis_rotation_angle_ = 0.0;
    vec3 scale_freeze_{1.0, 1.0, 1.0};
    vec3 tco_{0.0, 0.0, 0.0};
    vec3 translation_offset_{0.0, 0.0, 0.0};
    vec3 rotation_offset_{0.0, 0.0, 0.0};
    double rotation_angle_offset_ = 0.0;
    vec2 tex_transfer_start_{0.0, 0.0};
    vec2 tex_transfer_end_{1.0, 1.0};
    vec2 pix_res_{1920.0, 1080.0};
    fade_value opacity_{1.0};
    double silhouette_opacity_ = 0.0;
    double silhouette_pj_size_ = 0.0;
    float soft_silhouette_interior_width_ = 0.0f;
    float soft_silhouette_exterior_width_ = 0.0f;
    double max_speed_t_ = 5.0;
    double max_acc_t_ = 2.0;
    double max_speed_r_ = 5.0;
    double max_acc_r_ = 2.0;
    double max_speed_s_ = 5.0;
    double max_acc_s_ = 2.0;
    double v_radius_ = 0.5;
    double v_sigma_ = 0.1;
    double v_gauss_norm_ = 1.0;
    double v_fade_time_ = 1.0;
    double v_max_passive_distance_ = 0.0;
    std::int32_t v_max_track_ = 3;
    bool v_tracking_ = false;
    bool vertex_info_valid_ = false;
    std::vector<vertex_weight_record> vertex_weight_cache_;
    std::int32_t current_ad_id_ = -1;
    std::int32_t fade_bbox_ = -1;
    bool init_pose_pending_ = false;
    bool normalize_tex_ = false;
    bool silh_aa_ = true;
    bool soft_silhouette_enable_ = false;
    bool model_culling_ = false;
    bool front_face_culling_ = false;
    bool casts_shadow_ = true;
    bool sel_ = false;
    bool sel_anim_ = false;
    bool geometry_dirty_ = true;
    bool rse_ = false;
    bool ipt_ = false;
    vec3 ambiant_c_{0.1, 0.1, 0.1};
    vec3 diffuse_c_{0.9, 0.9, 0.9};
    vec3 specular_c_{0.0, 0.0, 0.0};
    double specular_decay_ = 0.1;
    std::string smd_;
    bool filter_match_ = true;
    std::vector<vertex_box> vertex_boxes_;
    bool resolution_aspect_ratio_locked_ = false;
    bool scale_locked_ = false;
    bool editor_flag_ = false;
    bool display_bbox_ = false;
    float draw_scale_ = 1.0f;

protected:
    /// The editable part: T(p + dp) · T(c) · R(u, a + da) · E(e + de) · S(s) ·
    /// T(-c) · S(sf), then the object axis swap.
    affine3x4 animated_matrix(bool with_offsets) const;
    /// The current key when the set is not locked (the setters write it).
    primitive_animation_key* writable_key();
    /// Reads the base field that the current token opens; false when it
    /// names none. `older`: the older object element's rules.
    bool read_base_field(xml_utils::token_reader& r, std::int32_t& id_version, bool older);
};

} // namespace kesa::sg
