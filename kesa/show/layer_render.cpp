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
#include "kesa/show/show_data.h"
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

double layer::media_fade_progress(const layer_container& clip, double now_ms) const
{
    const double mix = clip.state_.cmix;
    if (!(mix > 0.0))
        return 2.0;
    const double p = (now_ms - clip_change_ms_) / (mix * 1000.0);
    return p < 1.0 ? std::max(p, 0.0) : 2.0;
}

void layer::render_clip(std::int32_t width, std::int32_t height, double speed, gl::texture* texture_1,
                        gl::texture*, std::int32_t, const std::array<std::array<double, 2>, 4>&)
{
    rendered_ = false;
    composited_ = false;
    const double now = timing::get_performance_time_ms();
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
    default:
        // Effect stacks, input devices, composers, virtual projectors and
        // scheduler playlists render through their own subsystems.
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
        second_player_->set_volume(second_player_->get_volume() * volume_factor_ * std::max(1.0 - p, 0.01));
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
