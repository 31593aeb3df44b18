// A layer's clip drawn into its target: the clip's blend state, its values
// handed to the shared transform effect, and the part of the media the
// decoder delivers mapped through the texture matrix.
#include <GL/glew.h>

#include <algorithm>
#include <array>

#include "kesa/config_singleton.h"
#include "kesa/log_stream.h"
#include "kesa/gl/blend_func.h"
#include "kesa/gl/texture.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/transform_fx.h"
#include "kesa/media/player.h"
#include "kesa/show/layer.h"

namespace kesa::show {

namespace {

/// Advanced option 36 ("Canvas splitting"): no downscale filter and the
/// layer's quad mapped onto the texture for generated clip kinds.
constexpr std::int32_t canvas_splitting_toggle = 36;

/// The one transform effect of the process, made on first use; null when
/// the registry cannot make it.
media::fx::transform_fx* shared_transform_fx()
{
    static media::fx::transform_fx* const fx = [] {
        media::fx::transform_fx::register_builtin();
        auto made = media::fx::fx_registry::instance().create_fx(media::fx::transform_fx::type_name_text);
        auto* typed = dynamic_cast<media::fx::transform_fx*>(made.get());
        if (!typed) {
            log_error() << "layer drawing: the effect registry cannot make \"transform_fx\"; clips are not drawn";
            return static_cast<media::fx::transform_fx*>(nullptr);
        }
        made.release();
        // Kept to process exit: its programs belong to the render context,
        // which is gone by the time static destructors run.
        return typed;
    }();
    return fx;
}

bool copies_backdrop(std::int32_t mode)
{
    return gl::is_custom_blend_func(mode) && mode != static_cast<std::int32_t>(gl::blend_func::multiply_mix_alpha_2);
}

/// Vertex colour and blend state of a clip's blend mode: b brightness, a the
/// clip's alpha. The alpha equation is maximum for every mode.
void set_clip_blend_state(std::int32_t mode, double b, double a)
{
    const double h = a * b;
    GLenum equation = GL_FUNC_ADD;
    GLenum source = 0;
    GLenum destination = 0;
    double rgb = b;
    double alpha = a;
    switch (mode) {
    case 1: source = GL_SRC_ALPHA, destination = GL_ONE_MINUS_SRC_ALPHA; break;
    case 2: source = GL_SRC_ALPHA, destination = GL_ONE; break;
    case 3: equation = GL_FUNC_REVERSE_SUBTRACT, source = GL_SRC_ALPHA, destination = GL_ONE; break;
    case 4: equation = GL_FUNC_SUBTRACT, source = GL_SRC_ALPHA, destination = GL_ONE; break;
    case 5: equation = GL_MAX, source = GL_SRC_ALPHA, destination = GL_ONE, rgb = h, alpha = 1.0; break;
    case 6: equation = GL_MIN, source = GL_SRC_ALPHA, destination = GL_ONE, rgb = h, alpha = 1.0; break;
    case 7: source = GL_ONE, destination = GL_ONE_MINUS_SRC_ALPHA, rgb = h; break;
    case 8: source = GL_DST_COLOR, destination = GL_ZERO; break;
    case 9: source = GL_ONE, destination = GL_ONE_MINUS_SRC_COLOR, rgb = h; break;
    case 14: source = GL_DST_COLOR, destination = GL_ONE_MINUS_SRC_ALPHA; break;
    default:
        if (gl::is_custom_blend_func(mode))
            source = GL_SRC_ALPHA, destination = GL_ONE_MINUS_SRC_ALPHA;
        break;
    }
    glBlendEquationSeparate(equation, GL_MAX);
    if (source != 0)
        glBlendFunc(source, destination);
    glColor4d(rgb, rgb, rgb, alpha);
}

media::fx::transform_values clip_transform_values(const layer_container& clip, std::int32_t mode)
{
    media::fx::transform_values v;
    v.crop = {clip.value(134), clip.value(135), clip.value(136), clip.value(137)};
    v.crop_soft_edge = clip.value(138);
    v.crop_pan_x = clip.value(139);
    v.crop_pan_y = clip.value(140);
    v.crop_resize = clip.value(141) != 0.0;
    v.rotation_x = clip.value(121);
    v.rotation_y = clip.value(122);
    v.angle = clip.value(123);
    v.perspective = clip.value(125);
    v.downscale_hq = clip.value(145) != 0.0 && !config_singleton::get_toggle(canvas_splitting_toggle);
    v.blend_mode = mode;
    const alpha_transfer& ats = clip.state_.cats;
    v.alpha_bcg = {ats.brightness, ats.contrast, ats.gamma, ats.alpha_invert ? 1.0 : 0.0};
    v.disable_alpha_transfer = ats.disable_alpha_transfer;
    v.alpha_from_intensity = ats.alpha_from_intensity;
    v.show_alpha = ats.show_alpha;
    v.look = clip.state_.cccs;
    return v;
}

bool maps_layer_quad(std::int32_t kind)
{
    return kind == 3 || kind == 12 || kind == 13 || kind == 15 || kind == 19;
}

} // namespace

void layer::draw_container(const std::shared_ptr<layer_container>& clip, media::player* player, std::int32_t width,
                           std::int32_t height, bool wrap, gl::texture* input_texture, gl::texture* mask_texture,
                           double brightness, bool& drawn, gl::texture* texture, bool blend)
{
    if (!clip)
        return;
    const std::int32_t kind = clip->media_mode();
    if (kind == clip_kind::master) {
        if (!input_texture) {
            drawn = false;
            return;
        }
        drawn = input_texture->is_valid();
        texture = input_texture;
    }
    if (!drawn)
        return;
    media::fx::transform_fx* fx = shared_transform_fx();
    if (!fx)
        return;

    const auto mode = static_cast<std::int32_t>(clip->value(4));
    const double a = clip->value(5) * clip->state_.fade_factor * alpha;
    if (blend)
        set_clip_blend_state(mode, brightness, a);
    else
        glColor4d(brightness, brightness, brightness, a);

    fx->set_values(clip_transform_values(*clip, mode));
    fx->set_input_texture(0, texture);
    fx->set_input_texture(2, mask_texture);

    GLint viewport[4] = {0, 0, width, height};
    if (width <= 1 && height <= 1)
        glGetIntegerv(GL_VIEWPORT, viewport);
    const double w = viewport[2];
    const double h = viewport[3];
    if (copies_backdrop(mode)) {
        gl::texture_rectangle& back = *textures_[3];
        back.read_gl_buffer(viewport[0], viewport[1], viewport[2], viewport[3], GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
        fx->set_input_texture(1, &back);
    } else {
        fx->set_input_texture(1, nullptr);
    }

    const double x = clip->value(0);
    const double y = clip->value(1);
    const double cx = clip->value(142);
    const double cy = clip->value(143);
    const double sx = clip->value(2);
    const double sy = clip->value(3);
    const double angle = clip->value(123);
    const auto draw_at = [&](double at_x) { fx->draw_quad(w, h, at_x, y, 0.0, cx, cy, sx, sy, angle, nullptr); };

    if (texture && texture->is_valid()) {
        std::array<std::int32_t, 6> r{};
        double scale_x = 1.0;
        double scale_y = 1.0;
        bool has_region = false;
        if (kind == clip_kind::media && player && player->has_region()) {
            const media::media_region m = player->get_region();
            r = {m.source_width, m.source_height, m.region_width, m.region_height, m.x, m.y};
            if (player->get_media_kind() == 0 && m.region_width >= 1 && m.region_height >= 1) {
                scale_x = static_cast<double>(player->get_width()) / m.region_width;
                scale_y = static_cast<double>(player->get_height()) / m.region_height;
            }
            has_region = true;
        } else if (region_[0] >= 1) {
            r = region_;
            // A record with a zero region side would divide by zero: scale 1.
            if (r[0] > 0 && r[1] > 0 && r[2] > 0 && r[3] > 0) {
                scale_x = static_cast<double>(texture->get_width()) / r[2];
                scale_y = static_cast<double>(texture->get_height()) / r[3];
            }
            has_region = true;
        }

        if (has_region) {
            const auto set_matrix = [&](double tx) {
                glMatrixMode(GL_TEXTURE);
                glLoadIdentity();
                glTranslated(tx, -scale_y * r[5], 0.0);
                if (r[2] > 0 && r[3] > 0)
                    glScaled(static_cast<double>(r[0]) / r[2], static_cast<double>(r[1]) / r[3], 1.0);
                glMatrixMode(GL_MODELVIEW);
            };
            set_matrix(-scale_x * r[4]);
            draw_at(x);
            if (wrap) {
                set_matrix((r[0] - r[4]) * scale_x);
                draw_at(x + 1.0);
            }
        } else if (kind != clip_kind::cue) {
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
            if (config_singleton::get_toggle(canvas_splitting_toggle) && maps_layer_quad(kind)) {
                const double ex = corners_[2][0] - corners_[0][0];
                const double ey = corners_[2][1] - corners_[0][1];
                if (ex != 0.0 && ey != 0.0) {
                    glTranslated(-corners_[0][0] / ex * texture->get_width(), -corners_[0][1] / ey * texture->get_height(),
                                 0.0);
                    glScaled(1.0 / ex, 1.0 / ey, 1.0);
                }
            }
            glMatrixMode(GL_MODELVIEW);
            draw_at(x);
        }
    }

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    if (copies_backdrop(mode))
        fx->set_input_texture(1, nullptr);
    fx->set_input_texture(0, nullptr);
    fx->set_input_texture(2, nullptr);
    if (blend) {
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

} // namespace kesa::show
