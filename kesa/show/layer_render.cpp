// A layer's current clip rendered into the layer texture by its kind, with
// the media cross-fade from the previous clip, and the layer composited into
// its sub-sequence's target.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/media/player.h"
#include "kesa/show/layer.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_render_hooks.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {

/// The colour format of layer targets: float where the context renders to float.
std::uint32_t preferred_color_format() { return GLEW_ARB_texture_float ? GL_RGBA16F : GL_RGBA8; }

/// Draws a texture over the whole current target in the current colour.
void draw_whole(gl::texture& t)
{
    if (t.is_valid())
        t.draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
}

} // namespace

template <typename Draw>
void layer::draw_into_layer_texture(std::int32_t width, std::int32_t height, Draw&& draw)
{
    gl::texture_rectangle& out = *textures_[0];
    out.allocate(width, height, preferred_color_format());
    framebuffer_->bind();
    framebuffer_->attach(out);
    framebuffer_->push_viewport(0, 0, width, height);
    draw();
    glColor4d(1.0, 1.0, 1.0, 1.0);
    framebuffer_->pop_viewport();
    framebuffer_->unbind();
}

void layer::render_effect_stack_clip(layer_container& clip, gl::texture* texture_1, gl::texture* texture_2,
                                     std::int32_t screen_id, double elapsed_ms, std::int32_t w, std::int32_t h)
{
    const auto& render_stack = render_hooks().render_effect_stack;
    media::fx::stack_fx* stack = clip.state_.fxs.get();
    if (!stack || !render_stack)
        return;
    const std::int32_t inputs = stack->get_num_inputs();
    if ((inputs >= 1 && !(texture_1 && texture_1->is_valid())) || (inputs >= 2 && !(texture_2 && texture_2->is_valid())))
        return;
    gl::texture_rectangle empty_1(true);
    gl::texture_rectangle empty_2(true);
    bool countdown = false;
    if (!render_stack(clip, texture_1 ? texture_1 : &empty_1, texture_2 ? texture_2 : &empty_2, screen_id, elapsed_ms,
                      w, h, *textures_[0], countdown))
        return;
    if (countdown && show_data_)
        show_data_->countdown = true;
    rendered_ = true;
}

double layer::media_fade_progress(const layer_container& clip, double now_ms) const
{
    const double mix = clip.state_.cmix;
    if (!(mix > 0.0))
        return 2.0;
    const double p = (now_ms - clip_change_ms_) / (mix * 1000.0);
    return p < 1.0 ? std::max(p, 0.0) : 2.0;
}

void layer::render_clip(std::int32_t width, std::int32_t height, double speed, gl::texture* texture_1,
                        gl::texture* texture_2, std::int32_t screen_id, const std::array<std::array<double, 2>, 4>&)
{
    rendered_ = false;
    composited_ = false;
    const double now = timing::get_performance_time_ms();
    const double previous_render_ms = last_clip_render_ms_ > 0.0 ? last_clip_render_ms_ : now;
    last_clip_render_ms_ = now;
    const auto clip = current_container();
    if (!clip || !player_)
        return;
    const std::int32_t w = std::min(static_cast<std::int32_t>(std::trunc(std::fabs(clip->value(2)) * width)), width);
    const std::int32_t h = std::min(static_cast<std::int32_t>(std::trunc(std::fabs(clip->value(3)) * height)), height);
    if (w <= 0 || h <= 0)
        return;
    gl::texture_rectangle& out = *textures_[0];

    switch (clip->media_mode()) {
    case 2:
    case clip_kind::composition:
        rendered_ = true;
        return;
    case clip_kind::proxy:
        if (texture_1) {
            out.assign(*texture_1);
            rendered_ = out.is_valid();
        }
        return;
    case clip_kind::media:
        break;
    case clip_kind::fx_stack:
        render_effect_stack_clip(*clip, texture_1, texture_2, screen_id, now - previous_render_ms, w, h);
        return;
    case clip_kind::input_device:
        if (const auto& device_texture = render_hooks().input_device_texture)
            if (gl::texture* live = device_texture(clip->state_.input_id)) {
                out.assign(*live);
                rendered_ = out.is_valid();
            }
        return;
    case clip_kind::composer: {
        std::int32_t cw = w;
        std::int32_t ch = h;
        if (clip->composer_.use_custom_resolution) {
            cw = std::min(cw, std::max(clip->composer_.width, 1));
            ch = std::min(ch, std::max(clip->composer_.height, 1));
        }
        draw_into_layer_texture(cw, ch, [] {
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        });
        rendered_ = true;
        return;
    }
    case clip_kind::virtual_projector: {
        const auto& effect = render_hooks().render_virtual_projector;
        if (!effect || !texture_1 || !texture_1->is_valid())
            return;
        bool drawn = false;
        draw_into_layer_texture(w, h, [&] { drawn = effect(*clip, *texture_1, screen_id, w, h); });
        rendered_ = drawn;
        return;
    }
    case clip_kind::scheduler: {
        const auto& playlist = render_hooks().render_playlist;
        draw_into_layer_texture(w, h, [&] {
            glClear(GL_COLOR_BUFFER_BIT);
            if (playlist)
                playlist(clip->state_.playlist_id, w, h);
        });
        rendered_ = true;
        return;
    }
    default:
        return;
    }
    if (!player_->is_open())
        return;

    const double volume = clip->value(14) * volume_factor_ * std::max(clip->state_.fade_factor, 0.01);
    if (volume != player_->get_volume())
        player_->set_volume(volume);
    sync_media(speed);
    update_media_region(corners_);

    const double p = media_fade_progress(*clip, now);
    const bool fading = p < 1.0;
    if (fading) {
        player_->set_blend(false);
        second_player_->set_blend(false);
        player_->set_volume(player_->get_volume() * volume_factor_ * std::max(p, 0.01));
        second_player_->set_volume(mix_previous_volume_ * volume_factor_ * std::max(1.0 - p, 0.01));
    } else {
        if (second_player_->is_open())
            second_player_->close();
        for (std::size_t i = 1; i < 3; ++i)
            textures_[i]->reset();
    }

    gl::texture_rectangle& current = fading ? *textures_[2] : out;
    const bool free = (show_data_ && show_data_->global_free_run) || clip->value(9) > 0.5;
    if (free) {
        rendered_ = player_->render_current_frame(current);
    } else {
        const double f = target_media_frame();
        const double whole = std::trunc(f);
        if (!fading)
            player_->set_blend(clip->value(11) > 0.5);
        rendered_ = player_->update(current, static_cast<std::int64_t>(whole), fading ? 0.0 : std::fabs(f - whole));
    }
    if (!fading)
        return;

    gl::texture_rectangle& previous = *textures_[1];
    if (second_player_->is_open())
        second_player_->render_current_frame(previous);
    if (!current.is_valid() && !previous.is_valid())
        return;
    const std::int32_t fw = std::max(current.get_width(), previous.get_width());
    const std::int32_t fh = std::max(current.get_height(), previous.get_height());
    out.allocate(fw, fh, preferred_color_format());
    framebuffer_->bind();
    framebuffer_->attach(out);
    framebuffer_->push_viewport(0, 0, fw, fh);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Both clips are drawn at full opacity: the constant alpha mixes them.
    const auto draw_opaque = [&](const std::shared_ptr<layer_container>& c, media::player* p, gl::texture* t) {
        const double opacity = c->value(5);
        c->set_value(5, 1.0);
        bool drawn = true;
        draw_container(c, p, fw, fh, false, nullptr, nullptr, 1.0, drawn, t, false);
        c->set_value(5, opacity);
    };
    const auto before = find_container(previous_container_id);
    if (second_player_->is_open() && previous.is_valid() && before)
        draw_opaque(before, second_player_.get(), &previous);
    glEnable(GL_BLEND);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    glBlendColor(1.0f, 1.0f, 1.0f, static_cast<float>(p));
    if (current.is_valid())
        draw_opaque(clip, player_.get(), &current);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    framebuffer_->pop_viewport();
    framebuffer_->unbind();
    rendered_ = true;
    composited_ = true;
}

void layer::composite(std::int32_t width, std::int32_t height, bool, gl::texture* input_texture,
                      gl::texture* alpha_texture, double opacity)
{
    if (composited_) {
        glColor4d(1.0, 1.0, 1.0, 1.0);
        draw_whole(*textures_[0]);
        return;
    }
    const auto clip = current_container();
    if (!clip)
        return;
    const double own_alpha = alpha;
    alpha *= opacity;
    bool drawn = true;
    draw_container(clip, player_.get(), width, height, false, input_texture, alpha_texture, 1.0, drawn,
                   textures_[0].get(), true);
    alpha = own_alpha;
}

} // namespace kesa::show
