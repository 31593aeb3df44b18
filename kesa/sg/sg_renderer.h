// The scene renderer: its program set (loaded once per renderer), the
// per-projector depth maps and their render target, and the drawing helpers
// the render passes share. The scene graph drives the flag that asks for the
// depth maps to be redrawn and empties their cache.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "kesa/gl/texture.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class view_control;
class measure_tool;
struct blend_object_entry;
struct render_settings;

namespace render {
struct renderer_programs;
class depth_renderer;
struct study_state;
struct study_settings;
class shadow_blender;
class grid_texture_cache;
} // namespace render

/// Where a projector's depth map lives: its slice of the depth renderer's 3D
/// texture and the square size it was drawn at.
struct depth_map_record {
    std::int32_t slice = -1;
    std::int32_t size = 0;
};

class sg_renderer {
public:
    sg_renderer();
    ~sg_renderer();
    sg_renderer(const sg_renderer&) = delete;
    sg_renderer& operator=(const sg_renderer&) = delete;

    /// Loads the whole program set once; a failed compile is not retried.
    /// Needs the GL context current.
    void init_programs();
    bool programs_loaded() const { return programs_loaded_; }
    /// The program set (empty programs until `init_programs`).
    render::renderer_programs& programs() { return *programs_; }
    render::depth_renderer& get_depth_renderer() { return *depth_renderer_; }
    /// The soft shadows of projector outputs (stepped by the wireframe and
    /// texture pass while "Shadow Blender" is on).
    render::shadow_blender& get_shadow_blender() { return *shadow_blender_; }
    /// The UV test grids of the calibration view's objects.
    render::grid_texture_cache& get_grid_textures() { return *grid_textures_; }

    /// Rebuilds the set of projectors that keep a depth map (visible, asked
    /// for, and a projector or a shading moving light) and frees the others.
    void check_active_depth_maps(const std::vector<primitive*>& primitives);
    /// A client asks for (or stops asking for) a projector's depth map.
    void request_depth_map(std::int32_t projector_id, bool requested);
    const std::map<std::int32_t, bool>& active_depth_maps() const { return active_depth_maps_; }
    /// The per-frame depth-map step: prunes the maps, then, when they are
    /// marked dirty or other projectors hold one, renders for each active
    /// projector the depth of the shadow-casting objects it sees, `size` x
    /// `size`, into one slice of the depth renderer's 3D texture (slices in
    /// ascending projector id, `depth_slice_ids`). The context must be current.
    void update_depth_maps(const std::vector<primitive*>& primitives, std::int32_t size);
    const std::vector<std::int32_t>& depth_slice_ids() const { return depth_slice_ids_; }

    /// The side of the square per-projector depth maps; the projection
    /// study's shadow filter samples them as 512 x 512.
    static constexpr std::int32_t depth_map_size = 512;

    /// The scene pass of one view: programs, depth maps, then the measure
    /// pass (tool 6, not an output; needs `tool`), the projection study
    /// (render modes 1 and 2) or the plain pass, then the bounding boxes
    /// unless the render is for an output. `camera_pose` is the view's
    /// parent pose.
    void render_primitives(const std::vector<primitive*>& primitives, const affine3x4& camera_pose,
                           view_control& view, const render_settings& settings, measure_tool* tool,
                           primitive* current);
    /// Lux (render mode 1) or heat map (render mode 2) of every visible
    /// projector and moving light on the objects, in one pass.
    void render_projection_study(const std::vector<primitive*>& primitives, const affine3x4& camera_pose,
                                 view_control& view, const render_settings& settings);
    /// The study's lux range, shadows and blending.
    render::study_settings& get_study_settings();
    /// The parameter textures the last study uploaded.
    const render::study_state& get_study_state() const { return *study_; }

    /// 41 + 41 thin lines on y = 0 over -20..20 and the two axes.
    static void draw_ground_grid(double alpha);

    /// Fills the depth buffer with the visible objects of `primitives`,
    /// colour writes off; with `use_shader` through the projector vertex
    /// program set up for `view` (row-major `projection` and `modelview`).
    void render_depth_prepass(const std::vector<primitive*>& primitives, bool use_shader,
                              const std::array<double, 16>& projection, const std::array<double, 16>& modelview);

    /// Uploads an object's transform into the projector vertex program and
    /// the view's matrices; the least the depth pre-pass needs.
    void set_shader_reference_parameters(primitive& object, const std::array<double, 16>& projection,
                                         const std::array<double, 16>& modelview);

    /// Uploads an object's points of view into the projector fragment
    /// program for the output of `projector_id`: the blend index of that
    /// projector's first record (-1: none), whether every record is usable
    /// (else the program reads the mask texture), the count (at most 32),
    /// and per record its centre and weight, view projection, calibration
    /// matrices and distortion terms.
    void set_shader_object_parameters(const blend_object_entry& entry, std::int32_t projector_id);

    /// Set by the scene update and by clearing the scene; cleared by the
    /// depth-map pass once it redrew.
    bool depth_maps_dirty_ = true;
    /// Depth map per projector id: filled by the depth-map step, pruned by
    /// `check_active_depth_maps`, emptied on scene load and undo.
    std::map<std::int32_t, depth_map_record> depth_maps_;

private:
    std::unique_ptr<render::renderer_programs> programs_;
    std::unique_ptr<render::depth_renderer> depth_renderer_;
    std::unique_ptr<render::study_state> study_;
    std::unique_ptr<render::shadow_blender> shadow_blender_;
    std::unique_ptr<render::grid_texture_cache> grid_textures_;
    std::map<std::int32_t, bool> active_depth_maps_;
    std::map<std::int32_t, bool> depth_map_requests_;
    std::vector<std::int32_t> depth_slice_ids_;
    std::int32_t depth_slice_size_ = 0;
    bool programs_loaded_ = false;
};

} // namespace kesa::sg
