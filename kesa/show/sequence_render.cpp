// The current sequence rendered once per frame: its time update, the
// sequences behind its playing Composition clips, and every screen's
// sub-sequence handed to the screen's scene object (or, for a "Post FX"
// screen, rendered later by the scene render through the object's callback).
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "kesa/config_singleton.h"
#include "kesa/gl/cg/cg_layer.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/mapping_path.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_render_hooks.h"
#include "kesa/show/time_code_source.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {

constexpr std::int32_t force_root_rendering_toggle = 23;
constexpr std::int32_t vci_threaded_pbo_toggle = 30;
constexpr std::int32_t force_ldr_timeline_toggle = 35;

using quad = std::array<std::array<double, 2>, 4>;
constexpr quad unit_quad{{{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}};

bool float_rendering()
{
    return !config_singleton::get_toggle(force_ldr_timeline_toggle) && GLEW_ARB_texture_float;
}

std::int32_t to_int(double v) { return static_cast<std::int32_t>(v); }

sub_sequence* composition_sub_sequence(const sequence& s) { return s.find_sub_sequence(-1); }

/// Deferred render of a "Post FX" screen, run by the scene render while it
/// draws the object. Holds the sequence weakly and the sub-sequences by id,
/// so an edit between the show render and the scene render leaves it
/// nothing to do instead of a dangling pointer.
struct post_fx_task {
    std::weak_ptr<sequence*> owner;
    std::int32_t sub_sequence_id = -1;
    std::int32_t composition_id = -1;
    std::uint32_t format = GL_RGB8;
    timing::time t;
    std::int32_t width = 1;
    std::int32_t height = 1;
    double speed = 1.0;
    bool skip = false;

    void operator()() const
    {
        const auto alive = owner.lock();
        if (!alive)
            return;
        sequence& s = **alive;
        sub_sequence* sub = s.find_sub_sequence_by_id(sub_sequence_id);
        if (!sub)
            return;
        sub_sequence* compo = composition_id >= 0 ? s.find_sub_sequence_by_id(composition_id) : nullptr;

        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDisable(GL_POINT_SMOOTH);
        gl::cg::disable_profile(gl::cg::profile_gp4vp);
        gl::cg::disable_profile(gl::cg::profile_gp5fp);
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        GLint equation_rgb = GL_FUNC_ADD, equation_alpha = GL_FUNC_ADD;
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation_rgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation_alpha);

        gl::texture_rectangle copy(false);
        copy.read_gl_buffer(viewport[0], viewport[1], viewport[2], viewport[3], format, GL_RGB, GL_UNSIGNED_BYTE);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ZERO);
        sub->render(t, false, width, height, speed, &copy, compo, skip, format);

        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glEnable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glColor4d(1.0, 1.0, 1.0, 1.0);
        if (sub->texture_->is_valid())
            sub->texture_->draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
        glBlendEquationSeparate(static_cast<GLenum>(equation_rgb), static_cast<GLenum>(equation_alpha));
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
};

quad object_split_quad(const sg::object& o)
{
    if (!o.get_splitting() || o.coverage_box_.vertices().size() < 4)
        return unit_quad;
    quad q{};
    for (std::size_t i = 0; i < 4; ++i)
        q[i] = {o.coverage_box_.vertices()[i][0], o.coverage_box_.vertices()[i][1]};
    return q;
}

/// Logs at most once per 3 s: the message could repeat every frame.
bool warning_due()
{
    static std::int64_t last = -1;
    const std::int64_t now = timing::get_monotonic_ms();
    if (last >= 0 && now - last < 3000)
        return false;
    last = now;
    return true;
}

} // namespace

void sequence::update_time(const timing::time& t, bool low_res, bool layer_view)
{
    std::int32_t selected = -1;
    bool force = low_res ? true : is_compo;
    if (low_res && layer_view) {
        for (const sub_sequence* sub : sub_sequences_)
            if (sub->current_layer_id_ != -1) {
                selected = sub->current_layer_id_;
                break;
            }
    }
    if (config_singleton::get_toggle(force_root_rendering_toggle))
        force = true;

    const bool composition_linked = composition_in_use_.load(std::memory_order_acquire);
    std::vector<layer*> collected;
    for (sub_sequence* sub : sub_sequences_) {
        if (sub->render_enabled && !sub->ite) {
            collected.insert(collected.end(), sub->layers_.begin(), sub->layers_.end());
            continue;
        }
        if (sub->ite)
            continue;
        for (layer* l : sub->layers_) {
            l->visible_now = false;
            l->stop_current_container();
        }
    }
    for (layer* l : collected)
        if (l->visible)
            l->set_time(t, true);
    for (layer* l : collected) {
        const auto clip = l->current_container();
        if (!clip)
            continue;
        if (force && l->visible && l->id == selected)
            l->visible_now = true;
        else
            l->visible_now = l->visible && clip->value(5) * l->alpha > 0.0 &&
                             !(clip->media_mode() == clip_kind::proxy && clip->state_.proxy_draw_only_in_composer);
    }
    if (!force && !composition_linked)
        if (sub_sequence* c = composition_sub_sequence(*this))
            for (layer* l : c->layers_)
                l->visible_now = false;
    for (layer* l : collected)
        l->active = l->visible_now;
    sub_sequence* compo = composition_sub_sequence(*this);
    // Layers that shown clips read as effect sources stay active even when
    // they are not shown themselves.
    const auto keep_sources_active = [](sub_sequence& sub) {
        layer_source_map sources;
        mark_source_layers(sub.layers_, sources);
    };
    for (auto it = sub_sequences_.rbegin(); it != sub_sequences_.rend(); ++it) {
        sub_sequence* sub = *it;
        sg::object* o = scene_graph_ ? dynamic_cast<sg::object*>(scene_graph_->get_object(sub->sequence_screen_id))
                                     : nullptr;
        sub->set_split_quad(o ? object_split_quad(*o) : unit_quad);
        if (sub != compo && sub->render_enabled && sub->linked_id == -1 && !sub->ite)
            keep_sources_active(*sub);
    }
    if (compo && compo->linked_id == -1)
        keep_sources_active(*compo);
    for (layer* l : collected) {
        if (!force && l->or_)
            l->visible_now = false;
        if (l->visible_now || l->active)
            l->update_current_container();
        else
            l->stop_current_container();
    }
}

void sequence::set_screen_render_enabled(std::int32_t screen_id, bool enabled)
{
    sub_sequence* sub = find_sub_sequence(screen_id);
    if (!sub)
        return;
    sub->render_enabled = enabled;
    if (!enabled)
        return;
    // Links may loop through a broken file: each sub-sequence is visited once.
    std::set<std::int32_t> visited{sub->sequence_id};
    while (sub->linked_id != -1 && visited.insert(sub->linked_id).second) {
        sub = find_sub_sequence_by_id(sub->linked_id);
        if (!sub)
            break;
        sub->render_enabled = true;
        if (sub->sequence_screen_id == -1)
            composition_in_use_.store(true, std::memory_order_release);
    }
}

void sequence_interface::set_rendered_screens(const std::vector<std::int32_t>& screen_ids)
{
    sequence* s = current_sequence();
    if (!s)
        return;
    for (sub_sequence* sub : s->sub_sequences_)
        sub->render_enabled = sub->sequence_screen_id == -1;
    s->composition_in_use_.store(false, std::memory_order_release);
    for (const std::int32_t id : screen_ids)
        s->set_screen_render_enabled(id, true);
}

void sequence::render(const timing::time& t, double speed, bool low_res)
{
    const bool floats = float_rendering();
    sub_sequence* compo = composition_sub_sequence(*this);
    if (compo) {
        const sub_sequence* source = find_sub_sequence_by_id(compo->linked_id);
        const auto size = sub_sequence_resolution(-1);
        compo->render(t, low_res, to_int(size.first), to_int(size.second), speed,
                      source ? source->texture_.get() : nullptr, nullptr, false, floats ? GL_RGBA16F : GL_RGB8);
    }
    const bool is_proxy = dynamic_cast<sequence_proxy*>(this) != nullptr;
    for (sub_sequence* sub : sub_sequences_) {
        if (sub == compo || sub->ite)
            continue;
        const sub_sequence* linked = find_sub_sequence_by_id(sub->linked_id);
        gl::texture* input = linked ? linked->texture_.get() : nullptr;
        sg::object* o = scene_graph_ ? dynamic_cast<sg::object*>(scene_graph_->get_object(sub->sequence_screen_id))
                                     : nullptr;
        bool skip = false;
        std::uint32_t format = GL_RGB8;
        const bool blocker = o && o->blend_mode_ == 3;
        if (o) {
            skip = o->display_mode_ == 1 || blocker || o->get_opacity() <= 0.0;
            sub->set_split_quad(object_split_quad(*o));
            format = o->comp_blend_mode_ != 0 ? GL_RGBA8 : GL_RGB8;
        }
        if (floats)
            format = GL_RGBA16F;
        const auto size = sub_sequence_resolution(sub->sequence_screen_id);
        const std::int32_t w = to_int(size.first);
        const std::int32_t h = to_int(size.second);
        if (o && o->display_mode_ == 4) {
            post_fx_task task;
            task.owner = render_token_;
            task.sub_sequence_id = sub->sequence_id;
            task.composition_id = compo ? compo->sequence_id : -1;
            task.format = format;
            task.t = t;
            task.width = w;
            task.height = h;
            task.speed = speed;
            task.skip = skip;
            o->callback_ = task;
            continue;
        }
        if (blocker)
            glClearColor(0.6f, 0.0f, 0.0f, 1.0f);
        sub->render(t, low_res, w, h, speed, input, compo, skip, format);
        if (blocker)
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        if (o && o->display_mode_ == 3 && scene_graph_) {
            for (std::int32_t key : scene_graph_->mask_blend_ids) {
                sub->render_key = key;
                sub->render(t, low_res, w, h, speed, input, compo, skip, format);
            }
            sub->render_key = -1;
        }
        if (o && !is_proxy)
            o->texture_ = *sub->texture_;
    }
}

void sequence_interface::render(const timing::time& t, bool low_res, bool layer_view)
{
    if (!cleared_once_) {
        cleared_once_ = true;
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    last_low_res_ = low_res;
    if (pre_roll_requested)
        pre_roll();
    if (show_data_)
        show_data_->countdown = false;
    sequence* s = find_sequence(current_sequence_id);
    if (!s)
        return;
    monitoring::profile_scope section(s->ssd_name, true);
    const auto group = gl::push_debug_group(s->ssd_name, 0);
    screens_changed_ = s->update_data();
    const std::int64_t fade_ms = cfe ? static_cast<std::int64_t>(std::trunc(cft * 1000.0)) : 0;
    const bool behind = config_singleton::get_toggle(vci_threaded_pbo_toggle);
    const timing::time render_time = behind ? previous_frame_time_ : t;
    if (!behind) {
        check_cross_fade(*s, t);
        s->update_time(t, low_res, layer_view);
    }
    composition_chain_.clear();
    render_compositions(*s, render_time, low_res, layer_view);
    const double speed = show_data_ ? show_data_->show_clock_.speed() : 1.0;
    s->render(render_time, speed, low_res);
    if (sequence_proxy_.is_cross_fading())
        sequence_proxy_.render_cross_fade(s->cross_fade_targets(), low_res, layer_view);
    s->render_free_sub_sequences(low_res, layer_view, fade_ms, time_code_source_);
    if (behind) {
        check_cross_fade(*s, t);
        s->update_time(t, low_res, layer_view);
        previous_frame_time_ = t;
    }
    last_rendered_time_ = t;
    last_rendered_frame_ = static_cast<double>(t.to_frame());
}

void sequence_interface::check_cross_fade(sequence& s, const timing::time& t)
{
    if (!cfe || !(cft > 0.0))
        return;
    if (!cross_fade_forced_) {
        const double threshold = show_data_ ? show_data_->cross_fade_threshold_sec : 4.0;
        const double jump = std::trunc(std::fabs(t.usec - last_rendered_time_.usec));
        if (!(jump > std::trunc(threshold * 1000000.0)))
            return;
    }
    const timing::time length(std::trunc(cft * 1000.0) * 1000.0);
    timing::time from;
    from.frame_rate = last_rendered_time_.frame_rate;
    from.from_frame(static_cast<std::int64_t>(last_rendered_frame_));
    double speed = 1.0;
    if (show_data_) {
        std::lock_guard<std::recursive_mutex> lock(show_data_->show_clock_.mutex());
        speed = show_data_->show_clock_.speed();
    }
    sequence_proxy_.start_cross_fade(from, length, speed, &s);
    cross_fade_forced_ = false;
}

void sequence_interface::pre_roll()
{
    pre_roll_requested = false;
    sequence* s = find_sequence(current_sequence_id);
    if (!s)
        return;
    const bool fades = cfe;
    cfe = false;
    if (show_data_)
        show_data_->pre_rolling = true;
    const double resume_frame = last_rendered_frame_;
    const timing::time resume_rate = last_rendered_time_;
    std::vector<timing::time> starts;
    for (const sub_sequence* sub : std::vector<sub_sequence*>(s->sub_sequences_))
        for (const layer* l : std::vector<layer*>(sub->layers_))
            for (const auto& clip : std::vector<std::shared_ptr<layer_container>>(l->containers_)) {
                if (clip->media_mode() == clip_kind::cue)
                    continue;
                if (std::find(starts.begin(), starts.end(), clip->ti) != starts.end())
                    continue;
                render(clip->ti, last_low_res_, false);
                starts.push_back(clip->ti);
            }
    if (!starts.empty()) {
        timing::time resume;
        resume.frame_rate = resume_rate.frame_rate;
        resume.from_frame(static_cast<std::int64_t>(resume_frame));
        render(resume, last_low_res_, false);
    }
    // The renders above may have replaced the sequence list's entries.
    if (sequence* again = find_sequence(current_sequence_id)) {
        for (sub_sequence* sub : again->sub_sequences_)
            sub->stop();
        again->release_free_render_proxies();
    }
    cfe = fades;
    if (show_data_)
        show_data_->pre_rolling = false;
}

void sequence_interface::follow_time_code(layer& l, std::int32_t time_code_id)
{
    std::int64_t packed = 0;
    if (!time_code_source_ || !time_code_source_->current_time_code(time_code_id, packed))
        return;
    const std::int64_t rate = timing::get_default_frame_rate();
    timing::time tc;
    tc.frame_rate = rate;
    tc.packed_to_seconds(packed);
    const std::int64_t tc_ms = tc.to_milliseconds();
    const std::int64_t position = l.free_run_ms();
    const double offset = show_data_ ? show_data_->time_code_sync_max_frame_offset : 2.0;
    const double threshold_ms = rate > 0 ? offset * 1000000.0 / static_cast<double>(rate) : 0.0;
    if (!(std::fabs(static_cast<double>(position - tc_ms)) > threshold_ms))
        return;
    l.set_free_run_ms(tc_ms);
    static std::int64_t last_note = -1;
    const std::int64_t now = timing::get_monotonic_ms();
    if (last_note < 0 || now - last_note > 2999) {
        last_note = now;
        log_info("show.data") << "TC Re-Sync Composition\n(Note: This issue may have been triggered several times.)";
    }
}

void sequence_interface::render_compositions(sequence& s, const timing::time& t, bool low_res, bool layer_view)
{
    const bool top = composition_chain_.empty();
    std::set<std::int32_t> last_frame;
    if (top)
        last_frame.swap(rendered_compositions_);
    composition_chain_.push_back(s.ssd_id);
    const std::vector<sub_sequence*> subs = s.sub_sequences_;
    for (sub_sequence* sub : subs) {
        const std::vector<layer*> layers = sub->layers_;
        for (layer* l : layers) {
            const auto clip = l->current_container();
            if (!clip || clip->media_mode() != clip_kind::composition || !l->visible_now)
                continue;
            sequence* compo = find_sequence(clip->state_.comst.id);
            if (!compo)
                continue;
            if (std::find(composition_chain_.begin(), composition_chain_.end(), compo->ssd_id) !=
                composition_chain_.end()) {
                if (warning_due())
                    log_warning("timeline") << "The composition \"" << compo->ssd_name
                                            << "\" contains itself and is not rendered inside itself"
                                            << "\n(Note: This issue may have been triggered several times.)";
                continue;
            }
            rendered_compositions_.insert(compo->ssd_id);
            sub_sequence* target = composition_sub_sequence(*compo);
            if (!target)
                continue;
            const auto res = compo->sub_sequence_resolution(-1);
            const std::int32_t w = std::max(clip->state_.comst.custom ? clip->state_.comst.w : to_int(res.first), 1);
            const std::int32_t h = std::max(clip->state_.comst.custom ? clip->state_.comst.h : to_int(res.second), 1);
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            glViewport(0, 0, w, h);
            const bool clip_free = clip->value(9) > 0.5;
            if (clip->state_.comst.tc_enable && clip_free)
                follow_time_code(*l, clip->state_.comst.tc_id);
            const timing::time local = l->composition_time(t, compo->duration);
            const bool free = (show_data_ && show_data_->global_free_run) || clip_free;
            double speed = clip->value(15);
            if (free && l->free_run_paused_)
                speed = 0.0;
            else if (!free && show_data_)
                speed *= show_data_->show_clock_.speed();
            compo->update_time(local, low_res, layer_view);
            render_compositions(*compo, local, low_res, layer_view);
            target->render(local, low_res, w, h, speed, nullptr, nullptr, false, GL_RGBA8);
            l->textures_[0]->assign(*target->texture_);
            l->rendered_ = true;
            glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        }
    }
    composition_chain_.pop_back();
    if (!top)
        return;
    for (std::int32_t id : last_frame) {
        if (rendered_compositions_.count(id))
            continue;
        sequence* gone = find_sequence(id);
        if (!gone)
            continue;
        for (sub_sequence* sub : gone->sub_sequences_)
            sub->stop();
        gone->release_free_render_proxies();
        if (const auto& switch_mappings = render_hooks().set_mappings_active)
            for (const auto& clip : gone->all_containers())
                switch_mappings(mapping_path(-1, -1, clip->id), false);
    }
}

} // namespace kesa::show
