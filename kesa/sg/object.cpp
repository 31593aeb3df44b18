#include "kesa/sg/object.h"

#include "kesa/gl/gfx.h"
#include "kesa/gl/graphic_state.h"
#include "kesa/gl/program.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/sg/model_3d.h"

namespace kesa::sg {

object_shader_program::object_shader_program() = default;
object_shader_program::object_shader_program(const object_shader_program& other) : name(other.name) {}
object_shader_program::~object_shader_program() = default;

object_shader_program& object_shader_program::operator=(const object_shader_program& other)
{
    name = other.name;
    program.reset();
    return *this;
}

object::object(const std::string& model_name) : primitive(model_name) {}

object::~object()
{
    // The mesh outlives the object in the library; the list compiled for
    // this object would otherwise stay in the share group for good.
    if (const auto mesh = get_model())
        mesh->release_object_list(get_id());
}

// Drawing belongs to the scene renderer.

gl::texture_rectangle* object::get_texture()
{
    if (hierarchy_mode_ == 2 && get_parent())
        return get_parent()->get_texture();
    return primitive::get_texture();
}

bool object::casts_shadow() const
{
    return casts_shadow_ && hierarchy_mode_ != 2 && display_mode_ != 1 && blend_mode_ != 2 && blend_mode_ != 3;
}

bool primitive::shows_media() const
{
    const auto* o = dynamic_cast<const object*>(this);
    return o && o->filter_match_ && o->hierarchy_mode_ != 2 && o->display_mode_ != 1 && o->blend_mode_ != 2 &&
           o->blend_mode_ != 3;
}

void object::draw_overlay(bool world)
{
    if (!display_bbox_)
        return;
    const auto mesh = get_model();
    if (!mesh)
        return;
    const float alpha = static_cast<float>(get_opacity() * draw_scale_);
    gl::graphic_state_guard blend(engine::gs_blend);
    gl::graphic_state_guard depth(engine::gs_depth_test);
    gl::GFX& gfx = gl::GFX::instance();
    if (sel_)
        gfx.set_color(0.96f, 0.61f, 0.17f, alpha);
    else
        gfx.set_color(0.5f, 0.5f, 0.5f, alpha);
    gfx.enable_blend(true);
    gfx.enable_depth_test(true);
    const affine3x4 m = world ? get_world_matrix(false) : affine3x4{};
    std::array<double, 16> rows{};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            rows[r * 4 + c] = m(r, c);
    rows[15] = 1.0;
    gfx.draw_box(mesh->bbox_min_, mesh->bbox_max_, rows);
}

} // namespace kesa::sg
