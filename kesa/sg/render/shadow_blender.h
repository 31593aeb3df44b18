// Soft shadows for projector outputs: for every projector the "Shadow
// Blocker" objects it sees are drawn into a mask, the mask spreads outwards
// by one texel per frame in a distance field, and each projector's field is
// copied into its slice of an atlas that the projector shader samples, so a
// shadow edge fades in over frames instead of cutting hard.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;
class view_control;

namespace render {

class shadow_blender {
public:
    shadow_blender();
    ~shadow_blender();
    shadow_blender(const shadow_blender&) = delete;
    shadow_blender& operator=(const shadow_blender&) = delete;

    /// One frame of one projector at `width` x `height`: the blockers of
    /// `primitives` seen through `view` into the mask, one step of spreading,
    /// then the copy into the projector's atlas slice. Needs a current GL
    /// context; the GL state is left as found.
    void step(std::int32_t projector_id, const std::vector<primitive*>& primitives, const affine3x4& world,
              view_control& view, std::int32_t width, std::int32_t height);
    /// Copies a distance texture into slice `index` of the atlas; nothing
    /// (and a logged assertion) for an index outside the projectors held.
    void copy_to_atlas(std::int32_t projector_id, std::int32_t index, std::uint32_t texture);

    /// GL name of the atlas rectangle texture (GL_RGBA32F, count x width by
    /// height), 0 before the first step.
    std::uint32_t atlas_texture() const { return atlas_; }
    bool atlas_valid() const { return atlas_ != 0; }
    /// Number of projectors ever stepped.
    std::int32_t count() const { return static_cast<std::int32_t>(records_.size()); }
    /// The atlas slice of a projector, -1 for one never stepped.
    std::int32_t index_of(std::int32_t projector_id) const;
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    /// GL name of the distance texture a projector's last step wrote, 0
    /// for one never stepped.
    std::uint32_t distance_texture(std::int32_t projector_id) const;

private:
    struct record {
        std::uint32_t mask = 0;
        std::uint32_t distance[2] = {0, 0};
        std::int32_t width = 0, height = 0;
        std::int32_t counter = 0;
        std::int32_t frame = 0;
    };
    bool ensure_program();
    void size_record(record& r);
    void render_mask(record& r, const std::vector<primitive*>& primitives, const affine3x4& world,
                     view_control& view);
    void diffuse(record& r);

    std::map<std::int32_t, record> records_;
    std::map<std::int32_t, std::int32_t> indices_;
    std::int32_t width_ = 0, height_ = 0;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t depth_ = 0;
    std::int32_t depth_width_ = 0, depth_height_ = 0;
    std::uint32_t atlas_ = 0;
    std::int32_t atlas_width_ = 0, atlas_height_ = 0;
    std::uint32_t program_ = 0;
    bool program_failed_ = false;
};

} // namespace render
} // namespace kesa::sg
