// The primitive kind that shows a mesh of the mesh library: the surfaces
// that projectors light. It adds how it takes part in projector blending,
// its normal, culling and texture options, its place in a hierarchy of
// objects, LED-panel settings, the normal display and the renderer's caches.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesa/math/quad.h"
#include "kesa/sg/primitive.h"

namespace kesa::gl {
class program;
}

namespace kesa::sg {

/// The object's own shader program: a copy names the same program but
/// never shares a loaded one.
struct object_shader_program {
    object_shader_program();
    object_shader_program(const object_shader_program& other);
    object_shader_program& operator=(const object_shader_program& other);
    ~object_shader_program();

    std::string name;
    std::unique_ptr<gl::program> program;
};

/// The renderer's and editor's caches. The two owned buffers are never
/// shared: a copy starts with them empty.
struct object_render_caches {
    /// A 56-byte cache record; its layout is the renderer's.
    struct record {
        std::array<double, 7> values{};
    };

    object_render_caches() = default;
    object_render_caches(const object_render_caches& other)
        : records(other.records), points(other.points), normals(other.normals)
    {
    }
    object_render_caches& operator=(const object_render_caches& other)
    {
        records = other.records;
        points = other.points;
        normals = other.normals;
        first_buffer.reset();
        second_buffer.reset();
        return *this;
    }

    std::unique_ptr<std::vector<std::uint8_t>> first_buffer;
    std::unique_ptr<std::vector<std::uint8_t>> second_buffer;
    std::vector<record> records;
    std::vector<vec3> points;
    std::vector<vec3> normals;
};

class object : public primitive {
public:
    explicit object(const std::string& model_name);
    object(const object&) = default;

    /// Releases the display list the mesh compiled for this object.
    ~object() override;
    std::int32_t type() const override { return object_type; }
    bool is_type_of(int type) const override { return type == object_type; }
    void render(const render_params* params) override;
    /// In hierarchy mode 2 the parent's texture (up the chain of such
    /// objects), else the object's own.
    gl::texture_rectangle* get_texture() override;
    /// The mesh's bounding box, in the world (without offsets) or local.
    void draw_overlay(bool world) override;
    /// Only with the base flag set, outside hierarchy mode 2, display mode 1
    /// and blend modes 2 and 3.
    bool casts_shadow() const override;
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;
    bool swaps_zy() const override { return swap_zy_; }
    /// Draws the mesh (through its display lists when asked).
    virtual void quick_render(bool use_display_lists);

    bool get_normal_culling() const { return normal_culling_; }
    bool get_normal_invert() const { return normal_invert_; }
    std::int32_t get_hierarchy_mode() const { return hierarchy_mode_; }
    /// Blend mode 3.
    bool is_blocker() const { return blend_mode_ == 3; }
    bool get_splitting() const { return splitting_; }
    bool is_splitting() const { return splitting_; }
    void set_calibration_texture_name(const std::string& name);
    /// True turns a compositing blend mode of 0 into 1; false sets 0.
    void set_use_alpha(bool use_alpha);
    /// With `propagate`, every object below gets mode 2 when `mode` is 1 or
    /// 2, else 0.
    void set_hierarchy_mode(std::int32_t mode, bool propagate);
    void set_filter_match(bool match) { filter_match_ = match; }

    quad2d coverage_box_;
    double blending_threshold_ = 0.0;
    double blending_transition_time_ = 1.0;
    double blending_transition_threshold_ = 0.0;
    double convergence_ = 1.0;
    bool preview_transformation_ = false;
    std::int32_t blend_mode_ = 0;
    bool ignore_blending_ = false;
    bool normal_based_blending_ = false;
    bool normal_culling_ = false;
    bool normal_invert_ = false;
    bool tex_repeat_ = false;
    bool swap_zy_ = false;
    bool shadow_check_ = true;
    bool center_pivot_ = true;
    bool splitting_ = false;
    std::int32_t comp_blend_mode_ = 0;
    std::function<void()> callback_;
    std::int32_t display_mode_ = 0;
    std::array<std::int32_t, 2> led_panels_count_{16, 9};
    std::array<std::int32_t, 2> led_panels_res_{120, 120};
    bool use_led_panels_res_ = false;
    std::int32_t hierarchy_mode_ = 0;
    std::string calibration_texture_name_;
    /// The screen passes the editor's filter (read by `shows_media`).
    bool filter_match_ = true;
    object_shader_program shader_program_;
    object_render_caches render_caches_;
    vec3 normals_color_{1.0, 0.661, 0.153};
    double normals_length_ = 1.0;
    bool display_normals_ = false;
    /// Points drawn in place of the mesh while shadow samples are shown.
    std::vector<vec3> shadow_samples_;
    /// The deformation drawn from `vertex_info_list_`: positions rebuilt
    /// when dirty, drawn immediately while live, else through the mesh's
    /// display list for this object.
    std::vector<vec3> deformed_positions_;
    bool deformation_dirty_ = true;
    bool deformation_live_ = false;

private:
    bool read_object_field(xml_utils::token_reader& r, bool older);
    void read_older_object(xml_utils::token_reader& r);
};

} // namespace kesa::sg
