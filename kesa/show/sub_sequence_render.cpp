// A sub-sequence rendered into one texture per frame: the render size (with
// the low-resolution cap), each layer's clip into its layer texture, the
// layers composited in order, and the optional post-processing pass.
#include <GL/glew.h>

#include <cmath>

#include "kesa/config_singleton.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sub_sequence.h"

namespace kesa::show {

namespace {

constexpr std::int32_t canvas_splitting_toggle = 36;
/// Low-resolution renders stay under 0.3 x 1024 x 1024 pixels.
constexpr double low_res_pixels = 314572.8;

using quad = std::array<std::array<double, 2>, 4>;
constexpr quad unit_quad{{{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}};

/// Caps a render size for low-resolution rendering: widths a multiple of 8,
/// even heights, the aspect kept. A zero side leaves the size as it is.
void cap_low_res(std::int32_t& width, std::int32_t& height)
{
    if (width <= 0 || height <= 0)
        return;
    if (static_cast<double>(static_cast<std::int64_t>(width) * height) <= low_res_pixels)
        return;
    const double aspect = static_cast<double>(width) / height;
    const double h = std::trunc(std::sqrt(low_res_pixels / aspect));
    width = static_cast<std::int32_t>(std::trunc(h * aspect)) / 8 * 8;
    height = static_cast<std::int32_t>(std::trunc(width / aspect)) / 2 * 2;
}

const quad& canvas_quad(const quad& split)
{
    return config_singleton::get_toggle(canvas_splitting_toggle) ? split : unit_quad;
}

layer* find_layer_in(std::int32_t id, const sub_sequence& own, const sub_sequence* master)
{
    if (id < 0)
        return nullptr;
    if (layer* l = own.find_layer(id))
        return l;
    return master ? master->find_layer(id) : nullptr;
}

bool holds_only_input_feed(const layer& l)
{
    return l.containers_.size() == 1 && l.containers_.front()->media_mode() == clip_kind::master;
}

bool shows(const layer& l)
{
    const auto clip = l.current_container();
    return clip && clip->media_mode() != clip_kind::empty && l.visible_now && l.visible;
}

void set_pixel_projection(double x0, double x1, double y0, double y1)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0, x1, y0, y1, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

} // namespace

bool sub_sequence::has_post_processing() const
{
    return !layers_.empty() && !layers_.front()->containers_.empty() && layers_.front()->containers_.front()->state_.mlp;
}

void sub_sequence::set_split_quad(const std::array<std::array<double, 2>, 4>& quad)
{
    split_quad_ = quad;
    for (layer* l : layers_)
        l->corners_ = quad;
}

gl::texture_rectangle& sub_sequence::render_target()
{
    if (render_key < 0)
        return *texture_;
    auto& t = key_textures_[render_key];
    if (!t)
        t = std::make_unique<gl::texture_rectangle>(true);
    return *t;
}

void sub_sequence::render(const timing::time&, bool low_res, std::int32_t width, std::int32_t height, double speed,
                          gl::texture* input_texture, sub_sequence* master, bool skip, std::uint32_t internal_format)
{
    gl::texture_rectangle& target = render_target();
    const layer* master_layer = layers_.empty() ? nullptr : layers_.front();
    const bool full = master_layer && render_enabled && (layers_.size() > 1 || input_texture) &&
                      master_layer->visible && (low_res || master_layer->alpha > 0.0) && !skip;

    if (!full) {
        rendered_width_ = rendered_height_ = 1;
        if (target.is_valid() && target.get_width() == 1 && target.get_height() == 1)
            return;
        framebuffer_->bind();
        target.allocate(1, 1, internal_format);
        framebuffer_->attach(target);
        framebuffer_->push_viewport(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        framebuffer_->pop_viewport();
        framebuffer_->unbind();
        return;
    }

    const quad& q = canvas_quad(split_quad_);
    if (low_res) {
        cap_low_res(width, height);
    } else {
        const double dx = q[2][0] - q[0][0];
        const double dy = q[2][1] - q[0][1];
        if (dx > 0.0 && dx < 1.0)
            width = static_cast<std::int32_t>(std::trunc(dx * width));
        if (dy > 0.0 && dy < 1.0)
            height = static_cast<std::int32_t>(std::trunc(dy * height));
    }
    // A screen of zero size from a file still renders: one pixel.
    width = std::max(width, 1);
    height = std::max(height, 1);
    rendered_width_ = width;
    rendered_height_ = height;

    const bool post = has_post_processing();
    framebuffer_->bind();
    target.ensure_size(width, height, internal_format);
    gl::texture_rectangle& draw_target = post ? *second_texture_ : target;
    if (post)
        second_texture_->ensure_size(width, height, internal_format);
    framebuffer_->attach(draw_target);
    framebuffer_->push_viewport(0, 0, width, height);

    // Clip pass: every shown layer's clip into its own texture.
    glDisable(GL_DEPTH_TEST);
    set_pixel_projection(0.0, 1.0, 0.0, 1.0);
    glClear(GL_COLOR_BUFFER_BIT);
    for (layer* l : layers_) {
        // A hidden layer still renders its clip when a shown clip reads it.
        if ((!l->visible_now || !l->visible) && !l->active) {
            l->release_textures();
            continue;
        }
        l->region_ = {};
        const auto clip = l->current_container();
        if (!clip || clip->media_mode() == clip_kind::empty)
            continue;
        layer* source_1 = find_layer_in(clip->state_.fx_src_1, *this, master);
        layer* source_2 = find_layer_in(clip->state_.fx_src_2, *this, master);
        gl::texture* texture_1 = nullptr;
        if (source_1) {
            if (holds_only_input_feed(*source_1))
                texture_1 = input_texture;
            else if (clip->media_mode() != clip_kind::proxy || clip->state_.proxy_source_output_index == 0)
                texture_1 = source_1->textures_[0].get();
        }
        gl::texture* texture_2 = nullptr;
        if (source_2)
            texture_2 = holds_only_input_feed(*source_2) ? input_texture : source_2->textures_[0].get();
        glClear(GL_COLOR_BUFFER_BIT);
        l->render_clip(width, height, speed, texture_1, texture_2, sequence_screen_id, split_quad_);
    }

    // Layer compositing.
    draw_target.bind();
    draw_target.set_parameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    draw_target.set_parameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    draw_target.unbind();
    set_pixel_projection(width * q[0][0], width * q[2][0], height * q[0][1], height * q[2][1]);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLboolean blend_was_on = glIsEnabled(GL_BLEND);
    glEnable(GL_BLEND);
    if (input_texture && input_texture->is_valid()) {
        glColor4d(1.0, 1.0, 1.0, 1.0);
        input_texture->draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
    }
    const bool scaled = q[2][0] > 1.001;
    const double m = master_layer->alpha;
    for (layer* l : layers_) {
        if (!shows(*l))
            continue;
        const auto clip = l->current_container();
        layer* alpha_source = find_layer_in(clip->state_.cats.source_layer_id, *this, master);
        l->composite(width, height, scaled, nullptr, alpha_source ? alpha_source->textures_[0].get() : nullptr, m);
    }

    if (post) {
        framebuffer_->attach(target);
        set_pixel_projection(0.0, width, 0.0, height);
        glClear(GL_COLOR_BUFFER_BIT);
        if (shows(*layers_.front()))
            layers_.front()->composite(width, height, false, second_texture_.get(), nullptr, 1.0);
    }
    if (!blend_was_on)
        glDisable(GL_BLEND);
    framebuffer_->pop_viewport();
    framebuffer_->unbind();
}

} // namespace kesa::show
