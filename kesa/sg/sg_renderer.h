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

namespace kesa::sg {

class primitive;
class view_control;
struct blend_object_entry;

namespace render {
struct renderer_programs;
class depth_renderer;
} // namespace render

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
    /// Depth map per projector id.
    std::map<std::int32_t, gl::texture_rectangle> depth_maps_;

private:
    std::unique_ptr<render::renderer_programs> programs_;
    std::unique_ptr<render::depth_renderer> depth_renderer_;
    std::map<std::int32_t, bool> active_depth_maps_;
    std::map<std::int32_t, bool> depth_map_requests_;
    std::vector<std::int32_t> depth_slice_ids_;
    std::int32_t depth_slice_size_ = 0;
    bool programs_loaded_ = false;
};

} // namespace kesa::sg
