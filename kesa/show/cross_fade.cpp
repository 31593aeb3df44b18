// Cross-fades between two positions of a sequence and free-running
// sub-sequences. A fade-out copy of the sequence (proxies of its
// sub-sequences) plays on from the old position while every screen blends
// the copy's picture into the live one; a free sub-sequence renders through
// a holder of proxies that has its own fade-out copy for large clock jumps.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/time_code_source.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {

/// Free clock jumps of more than this many frames fade instead of cutting.
constexpr std::int64_t free_jump_frames = 120;

bool is_lighting_surface(const sequence& s, std::int32_t screen_id)
{
    if (!s.scene_graph_)
        return false;
    const auto* o = dynamic_cast<const sg::object*>(s.scene_graph_->get_object(screen_id));
    return o && o->display_mode_ == 3;
}

void draw_whole(gl::texture& t)
{
    if (t.is_valid())
        t.draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
}

void set_unit_projection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::int32_t side(std::int32_t v) { return std::max(v, 1); }

} // namespace

void sub_sequence::stop()
{
    for (layer* l : layers_) {
        l->stop_current_container();
        l->release_textures();
    }
}

double sub_sequence::cross_fade_progress()
{
    const std::int64_t elapsed = timing::get_monotonic_ms() - fade_start_clock_;
    const std::int64_t length = fade_length_.to_milliseconds();
    if (elapsed >= 0 && elapsed < length && length != 0)
        return static_cast<double>(elapsed) / static_cast<double>(length);
    if (fading_) {
        fade_start_time_ = timing::time();
        fade_length_ = timing::time();
        clock_.set_speed(0.0);
        fade_start_clock_ = 0;
        stop();
    }
    fading_ = false;
    return -1.0;
}

namespace {

/// own = (1 - x) * cross + x * own, through `scratch`; x = 0 copies `cross`.
/// Both textures end at the cross texture's size in `format`.
void blend_into(gl::framebuffer& fb, gl::texture_rectangle& own, gl::texture_rectangle& scratch, gl::texture& cross,
                double x, std::uint32_t format)
{
    const std::int32_t w = side(cross.get_width());
    const std::int32_t h = side(cross.get_height());
    const GLboolean blend_was_on = glIsEnabled(GL_BLEND);
    fb.bind();
    fb.push_viewport(0, 0, w, h);
    set_unit_projection();
    glColor4d(1.0, 1.0, 1.0, 1.0);
    if (x != 0.0) {
        scratch.allocate(w, h, format);
        fb.attach(scratch);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE);
        glBlendColor(1.0f, 1.0f, 1.0f, static_cast<float>(1.0 - x));
        draw_whole(cross);
        glBlendColor(1.0f, 1.0f, 1.0f, static_cast<float>(x));
        draw_whole(own);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    glDisable(GL_BLEND);
    own.allocate(w, h, format);
    fb.attach(own);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_whole(x != 0.0 ? static_cast<gl::texture&>(scratch) : cross);
    if (blend_was_on)
        glEnable(GL_BLEND);
    fb.pop_viewport();
    fb.unbind();
}

} // namespace

void sub_sequence::blend_cross_texture(gl::texture& cross_tex, double x)
{
    if (x < 0.0)
        return;
    KESA_ASSERT(cross_tex.is_valid(), "cross_tex.is_valid()");
    blend_into(*framebuffer_, *texture_, *second_texture_, cross_tex, x,
               cross_tex.is_valid() ? cross_tex.get_format() : GL_RGBA8);
}

void sub_sequence::blend_cross_key_textures(
    const std::map<std::int32_t, std::unique_ptr<gl::texture_rectangle>>& cross, double x)
{
    if (x < 0.0)
        return;
    for (const auto& [key, cross_tex] : cross) {
        auto& own = key_textures_[key];
        if (!own)
            own = std::make_unique<gl::texture_rectangle>(true);
        KESA_ASSERT(cross_tex && cross_tex->is_valid(), "cross_tex.is_valid()");
        if (cross_tex)
            blend_into(*framebuffer_, *own, *second_texture_, *cross_tex, x, GL_RGB8);
    }
}

void sequence_proxy::start_cross_fade(const timing::time& from, const timing::time& length, double speed,
                                      const sequence* source)
{
    if (source)
        copy_from(*source);
    {
        std::lock_guard<std::recursive_mutex> lock(clock_.mutex());
        clock_.set_time(from, clock_.local_time_ms());
        clock_.set_speed(speed);
    }
    const std::int64_t now = timing::get_monotonic_ms();
    const bool same_count =
        !source || KESA_ASSERT(source->sub_sequences_.size() == sub_sequences_.size(),
                               "s->sub_sequences_.size() == sub_sequences_.size()");
    for (std::size_t i = 0; i < sub_sequences_.size(); ++i) {
        sub_sequence* copy = sub_sequences_[i];
        if (source && same_count)
            copy->assign_from(*source->sub_sequences_[i]);
        copy->fade_start_time_ = from;
        copy->fade_length_ = length;
        copy->fading_ = true;
        copy->fade_start_clock_ = now;
    }
}

bool sequence::is_cross_fading()
{
    for (sub_sequence* sub : sub_sequences_)
        if (sub->cross_fade_progress() >= 0.0)
            return true;
    return false;
}

std::vector<sub_sequence*> sequence::cross_fade_targets() const
{
    std::vector<sub_sequence*> targets;
    for (sub_sequence* sub : sub_sequences_)
        if (sub->render_enabled && sub->has_output && !sub->ite)
            targets.push_back(sub);
    return targets;
}

void sequence::render_cross_fade(const std::vector<sub_sequence*>& targets, bool low_res, bool layer_view)
{
    auto* self = dynamic_cast<sequence_proxy*>(this);
    timing::time t;
    double speed = 0.0;
    if (self) {
        std::lock_guard<std::recursive_mutex> lock(self->clock_.mutex());
        t = self->clock_.current_time();
        speed = self->clock_.speed();
    }
    update_time(t, low_res, layer_view);
    render(t, speed, low_res);
    for (sub_sequence* c : sub_sequences_) {
        if (targets.empty())
            break;
        const auto q = std::find_if(targets.begin(), targets.end(), [c](const sub_sequence* target) {
            return target->sequence_screen_id == c->sequence_screen_id;
        });
        if (q == targets.end() || !c->render_enabled)
            continue;
        const bool lighting = is_lighting_surface(*this, c->sequence_screen_id);
        double g = c->cross_fade_progress();
        if (g < 0.0)
            g = 1.0;
        for (layer* l : (*q)->layers_)
            l->volume_factor_ = g;
        for (layer* l : c->layers_)
            l->volume_factor_ = 1.0 - g;
        (*q)->blend_cross_texture(*c->texture_, c->cross_fade_progress());
        if (lighting)
            (*q)->blend_cross_key_textures(c->key_textures_, c->cross_fade_progress());
    }
    if (self)
        self->time_ = t;
}

void sequence::render_free_sub_sequences(bool low_res, bool layer_view, std::int64_t fade_ms,
                                         const time_code_source* time_codes)
{
    const auto group = gl::push_debug_group("sequence::render_free_sub_sequences", 0);
    const std::vector<sub_sequence*> subs = sub_sequences_;
    for (sub_sequence* p : subs) {
        if (!p->ite) {
            free_render_proxies_.erase(p->sequence_screen_id);
            continue;
        }
        if (time_codes)
            p->chase_time_code(*time_codes);
        const std::vector<sub_sequence*> pairs{find_sub_sequence(-1), p};
        p->ite = false;

        auto& holder = free_render_proxies_[p->sequence_screen_id];
        if (!holder) {
            holder = std::make_unique<free_render_proxies>();
            holder->first = std::make_unique<sequence_proxy>(*this);
            holder->second = std::make_unique<sequence_proxy>(*this);
            holder->first->time_ = p->clock_.current_time();
        }
        sequence_proxy& copy = *holder->first;
        sequence_proxy& fade_out = *holder->second;

        timing::time now;
        double speed = 0.0;
        {
            std::lock_guard<std::recursive_mutex> lock(p->clock_.mutex());
            now = p->clock_.current_time();
            speed = p->clock_.speed();
        }
        const timing::time last = copy.time_;
        if (std::llabs(now.to_frame() - last.to_frame()) > free_jump_frames && fade_ms > 0)
            fade_out.start_cross_fade(last, timing::time(static_cast<double>(fade_ms) * 1000.0), speed, &copy);
        const bool fading = fade_out.is_cross_fading();
        const timing::time t = now;

        if (!fading) {
            if (copy.sub_sequences_.size() != pairs.size()) {
                copy.clear_sub_sequences();
                std::vector<sub_sequence*> sources;
                for (sub_sequence* e : pairs)
                    sources.push_back(e);
                sub_sequence empty;
                for (sub_sequence*& e : sources)
                    if (!e)
                        e = &empty;
                copy.make_proxy_sub_sequences(sources);
                for (std::size_t i = 0; i < pairs.size(); ++i)
                    if (pairs[i])
                        copy.sub_sequences_[i]->render_enabled = pairs[i]->render_enabled;
            } else {
                for (std::size_t i = 0; i < pairs.size(); ++i)
                    if (pairs[i]) {
                        copy.sub_sequences_[i]->assign_from(*pairs[i]);
                        copy.sub_sequences_[i]->render_enabled = pairs[i]->render_enabled;
                    }
            }
            copy.sub_sequences_.back()->ite = false;
        }

        copy.update_time(t, low_res, layer_view);
        copy.render(t, speed, low_res);
        for (sub_sequence* s : copy.sub_sequences_) {
            const auto e = std::find_if(pairs.begin(), pairs.end(), [s](const sub_sequence* entry) {
                return entry && entry->sequence_screen_id == s->sequence_screen_id;
            });
            if (e == pairs.end() || (*e)->sequence_screen_id == -1 || !s->render_enabled)
                continue;
            (*e)->blend_cross_texture(*s->texture_, 0.0);
            if (is_lighting_surface(*this, s->sequence_screen_id))
                (*e)->blend_cross_key_textures(s->key_textures_, 0.0);
        }
        copy.time_ = t;

        if (fade_out.is_cross_fading()) {
            // p is not free while it renders here, so it is one of the targets.
            fade_out.render_cross_fade(cross_fade_targets(), low_res, layer_view);
            std::vector<sub_sequence_proxy*> proxies;
            for (sub_sequence* s : copy.sub_sequences_)
                proxies.push_back(dynamic_cast<sub_sequence_proxy*>(s));
            share_clips_with_proxies(proxies);
        }
        p->ite = true;

        if (scene_graph_)
            if (auto* o = dynamic_cast<sg::object*>(scene_graph_->get_object(p->sequence_screen_id)))
                o->texture_ = *p->texture_;
    }
}

} // namespace kesa::show
