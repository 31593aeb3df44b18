#include "kesa/media/fx/transform_fx.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/color/color_correction_data.h"
#include "kesa/gl/blend_func.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/compositing_shaders.h"
#include "kesa/gl/texture.h"
#include "kesa/log_stream.h"
#include "kesa/media/fx/fx_registry.h"

namespace kesa::media::fx {

namespace {

// The transform program's parameters by position, in its declaration order.
enum parameter : int {
    p_texture,
    p_alpha_texture,
    p_texture_size,
    p_alpha_texture_size,
    p_crop_params,
    p_crop_params_2,
    p_texture_back,
    p_texture_back_params,
    p_alpha_bcg_params,
    p_alpha_options,
    p_bc,
    p_hsl,
    p_gamma,
    p_gain,
    p_invert,
    p_input_levels,
    p_output_levels,
    p_shadows,
    p_midtones,
    p_highlights,
    p_curves_color_map,
    p_curves_color_map_options,
};

float f(double v) { return static_cast<float>(v); }

unsigned gl_name(const gl::texture* t) { return t && t->is_valid() ? t->gl_id() : 0u; }

/// How many texels of the texture fall on one pixel along an axis (1 when it
/// is drawn at least at its size). Bounded: the program's box filter loops
/// over that many texels per pixel.
float downscale_factor(double texels, double pixels)
{
    if (!(pixels > 0.0) || !(texels > pixels))
        return 1.0f;
    return f(std::min(texels / pixels, 8.0));
}

void set_look(gl::fragment_program& p, const color_correction_data* look)
{
    const color_correction_data neutral;
    const color_correction_data& c = look ? *look : neutral;
    p.set_parameter2(p_bc, f(c.brightness), f(c.contrast));
    p.set_parameter3(p_hsl, f(c.hue), f(c.saturation), f(c.lightness));
    p.set_parameter3(p_gamma, f(c.gamma_r), f(c.gamma_g), f(c.gamma_b));
    p.set_parameter3(p_gain, f(c.gain_r), f(c.gain_g), f(c.gain_b));
    p.set_parameter3(p_invert, c.invert_r ? 1.0f : 0.0f, c.invert_g ? 1.0f : 0.0f, c.invert_b ? 1.0f : 0.0f);
    p.set_parameter2(p_input_levels, f(c.input_black_level), f(c.input_white_level));
    p.set_parameter2(p_output_levels, f(c.output_black_level), f(c.output_white_level));
    p.set_parameter2(p_shadows, f(c.shadows_hue), f(c.shadows_gain));
    p.set_parameter2(p_midtones, f(c.midtones_hue), f(c.midtones_gain));
    p.set_parameter2(p_highlights, f(c.highlights_hue), f(c.highlights_gain));
    // The curves need their colour map, which the colour-correction module
    // builds; without it the curves stay neutral.
    p.set_parameter3(p_curves_color_map_options, 0.0f, 0.0f, 1.0f);
}

} // namespace

/// One program per distinct blend formula, compiled on first use and kept
/// (a failed compilation is not retried every frame).
struct transform_fx::programs {
    std::array<std::unique_ptr<gl::fragment_program>, gl::transform_program_count> by_index;
    std::array<bool, gl::transform_program_count> failed{};

    gl::fragment_program* get(std::int32_t blend_mode)
    {
        const auto i = static_cast<std::size_t>(gl::transform_program_index(blend_mode));
        if (failed[i])
            return nullptr;
        if (!by_index[i]) {
            by_index[i] = std::make_unique<gl::fragment_program>();
            by_index[i]->load_program(gl::transform_program_source(blend_mode), "transform_fp");
            if (!by_index[i]->is_valid()) {
                log_error() << "transform_fx: the transform program of blend mode " << blend_mode
                            << " did not load; its clips are not drawn";
                failed[i] = true;
                by_index[i].reset();
                return nullptr;
            }
        }
        return by_index[i].get();
    }
};

transform_fx::transform_fx() : light_fx(type_name_text, 3), programs_(std::make_shared<programs>()) {}

transform_fx::~transform_fx() = default;

std::unique_ptr<light_fx> transform_fx::clone() const
{
    auto copy = std::make_unique<transform_fx>();
    copy->parameters_ = parameters_;
    copy->values_ = values_;
    copy->programs_ = programs_;
    for (std::size_t slot = 0; slot < 3; ++slot)
        copy->set_input_texture(slot, input_texture(slot));
    return copy;
}

void transform_fx::register_builtin()
{
    auto& registry = fx_registry::instance();
    if (!registry.create_fx(type_name_text))
        registry.register_creator(type_name_text, [] { return std::make_unique<transform_fx>(); });
}

void transform_fx::draw_quad(double width, double height, double x, double y, double, double center_x,
                             double center_y, double size_x, double size_y, double angle, void*)
{
    gl::texture* source = input_texture(0);
    if (!source || !source->is_valid() || !(width > 0.0) || !(height > 0.0))
        return;
    if (!source->is_rectangle_type()) {
        log_error() << "transform_fx: only rectangle textures are drawn";
        return;
    }
    gl::fragment_program* program = programs_->get(values_.blend_mode);
    if (!program)
        return;

    const double tw = source->get_width();
    const double th = source->get_height();
    const auto& v = values_;
    gl::fragment_program& p = *program;
    p.set_texture(p_texture, source->gl_id());
    const bool downscale = v.downscale_hq;
    p.set_parameter4(p_texture_size, f(tw), f(th), downscale ? downscale_factor(tw, std::fabs(size_x) * width) : 1.0f,
                     downscale ? downscale_factor(th, std::fabs(size_y) * height) : 1.0f);
    // The program's crop order is left, right, top, bottom.
    p.set_parameter4(p_crop_params, f(v.crop[0]), f(v.crop[1]), f(v.crop[3]), f(v.crop[2]));
    p.set_parameter4(p_crop_params_2, f(v.crop_pan_x), f(v.crop_pan_y), v.crop_resize ? 1.0f : 0.0f,
                     f(v.crop_soft_edge));
    const gl::texture* back = input_texture(1);
    p.set_texture(p_texture_back, gl_name(back));
    const bool custom = gl::is_custom_blend_func(v.blend_mode) && gl_name(back) != 0;
    p.set_parameter3(p_texture_back_params, custom ? 1.0f : 0.0f, 0.0f, 0.0f);
    const gl::texture* matte = input_texture(2);
    p.set_texture(p_alpha_texture, gl_name(matte));
    p.set_parameter2(p_alpha_texture_size, matte ? f(matte->get_width()) : 1.0f,
                     matte ? f(matte->get_height()) : 1.0f);
    p.set_parameter4(p_alpha_bcg_params, f(v.alpha_bcg[0]), f(v.alpha_bcg[1]), f(v.alpha_bcg[2]),
                     f(v.alpha_bcg[3]));
    p.set_parameter4(p_alpha_options, v.disable_alpha_transfer ? 1.0f : 0.0f, v.alpha_from_intensity ? 1.0f : 0.0f,
                     v.show_alpha ? 1.0f : 0.0f, gl_name(matte) ? 1.0f : 0.0f);
    set_look(p, v.look.get());

    // Pixels of the target; the texture matrix the caller set stays as it is.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (v.perspective > 0.0 && v.perspective < 179.0) {
        // The target plane exactly fills the view at distance d.
        const double d = height / 2.0 / std::tan(v.perspective * M_PI / 360.0);
        const double n = d * 0.01;
        glMatrixMode(GL_PROJECTION);
        glFrustum(-width / 2.0 * n / d, width / 2.0 * n / d, -height / 2.0 * n / d, height / 2.0 * n / d, n, d * 100.0);
        glMatrixMode(GL_MODELVIEW);
        glTranslated(-width / 2.0, -height / 2.0, -d);
    } else {
        glMatrixMode(GL_PROJECTION);
        glOrtho(0.0, width, 0.0, height, -1e6, 1e6);
        glMatrixMode(GL_MODELVIEW);
    }
    const double px = x * width;
    const double py = y * height;
    const double pivot_x = px + center_x * width;
    const double pivot_y = py + center_y * height;
    glTranslated(pivot_x, pivot_y, 0.0);
    glRotated(angle, 0.0, 0.0, 1.0);
    glRotated(v.rotation_x, 1.0, 0.0, 0.0);
    glRotated(v.rotation_y, 0.0, 1.0, 0.0);
    glTranslated(px - pivot_x, py - pivot_y, 0.0);
    const double hx = size_x * width / 2.0;
    const double hy = size_y * height / 2.0;

    p.enable();
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, 0.0);
    glVertex2d(-hx, -hy);
    glTexCoord2d(tw, 0.0);
    glVertex2d(hx, -hy);
    glTexCoord2d(tw, th);
    glVertex2d(hx, hy);
    glTexCoord2d(0.0, th);
    glVertex2d(-hx, hy);
    glEnd();
    p.disable();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

} // namespace kesa::media::fx
