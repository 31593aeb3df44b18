// Free-run positions between servers, pause cues and the show's play head.
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/cue_interface.h"
#include "kesa/log_stream.h"
#include "kesa/media/player.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_follow.h"
#include "kesa/show/timeline_view.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

std::map<std::int32_t, std::int64_t> time_engine::take_free_run_positions()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::map<std::int32_t, std::int64_t> taken;
    taken.swap(free_run_positions_);
    return taken;
}

namespace {

constexpr std::int32_t composition_kind = 20;
constexpr std::int32_t debug_toggle = 44;

std::int64_t media_position_of(show_follow_state& follow, layer& l)
{
    if (follow.media_position)
        return follow.media_position(l);
    return l.player_ && l.player_->is_open() ? l.player_->get_frame(false) : -1;
}

void seek_media_of(show_follow_state& follow, layer& l, std::int64_t frame)
{
    if (follow.seek_media)
        follow.seek_media(l, frame);
    else if (l.player_ && l.player_->is_open())
        l.player_->set_frame(frame, false);
}

std::string clip_display_name(const layer_container& clip)
{
    if (!clip.na.empty())
        return clip.na;
    return clip.state_.media_name;
}

/// The sub-sequence of the current sequence (or of a free holder) that holds the layer.
sub_sequence* holder_of(sequence& seq, const layer* l)
{
    auto search = [&](const std::vector<sub_sequence*>& list) -> sub_sequence* {
        for (sub_sequence* u : list)
            if (u)
                for (const layer* x : u->layers_)
                    if (x == l)
                        return u;
        return nullptr;
    };
    if (sub_sequence* u = search(seq.sub_sequences_))
        return u;
    for (const auto& [screen, holder] : seq.free_render_proxies_)
        if (holder && holder->first)
            if (sub_sequence* u = search(holder->first->sub_sequences_))
                return u;
    return nullptr;
}

/// The sub-sequence with its own clock that a master layer shows, or null.
sub_sequence* own_clock_of(sequence& seq, const layer* l)
{
    sub_sequence* u = holder_of(seq, l);
    return u && u->ite ? u : nullptr;
}

sequence* current_sequence(show_interface& show)
{
    return show.get_show_data().sequence_interface_.current_sequence();
}

bool cue_pauses(const show_follow_state& follow, std::int32_t cue_id, std::int32_t control_id)
{
    const cue* c = follow.find_cue ? follow.find_cue(cue_id) : nullptr;
    if (!c)
        return false;
    for (const cue_event_info& e : c->events)
        if (e.event.value_a == control_id && e.time.to_frame() == 0)
            return true;
    return false;
}

/// The clip at `t` as the pause cues see it: the last clip starting at or
/// before `t`, when `t` is within it (or it has no length).
std::shared_ptr<layer_container> clip_at(const layer& l, const timing::time& t)
{
    for (auto it = l.containers_.rbegin(); it != l.containers_.rend(); ++it) {
        const auto& c = *it;
        if (!c || c->ti > t)
            continue;
        if (c->du.usec == 0.0 || c->ti + c->du >= t)
            return c;
        return nullptr;
    }
    return nullptr;
}

} // namespace

std::vector<layer*> collect_layers(sequence& seq)
{
    std::vector<layer*> out;
    for (sub_sequence* u : seq.sub_sequences_) {
        if (!u)
            continue;
        if (!u->ite) {
            out.insert(out.end(), u->layers_.begin(), u->layers_.end());
            continue;
        }
        auto it = seq.free_render_proxies_.find(u->sequence_screen_id);
        if (it == seq.free_render_proxies_.end() || !it->second || !it->second->first)
            continue;
        for (sub_sequence* copy : it->second->first->sub_sequences_)
            if (copy)
                out.insert(out.end(), copy->layers_.begin(), copy->layers_.end());
    }
    return out;
}

void send_free_run_sync(show_interface& show)
{
    time_engine& engine = show.get_show_data().show_clock_;
    if (!engine.is_master())
        return;
    sequence* seq = current_sequence(show);
    if (!seq)
        return;
    show_follow_state& follow = show.follow_state();
    std::vector<std::pair<std::int32_t, std::int64_t>> positions;
    for (layer* l : collect_layers(*seq)) {
        if (!l)
            continue;
        auto clip = l->current_container();
        if (l->is_master()) {
            sub_sequence* u = own_clock_of(*seq, l);
            if (u && clip && clip == l->containers_.front())
                positions.emplace_back(clip->id, u->clock_.current_time().to_frame());
            continue;
        }
        if (!clip || !l->is_free_running())
            continue;
        if (clip->media_mode() == composition_kind)
            positions.emplace_back(clip->id, l->free_run_ms());
        else
            positions.emplace_back(clip->id, media_position_of(follow, *l));
    }
    std::lock_guard<std::recursive_mutex> lock(engine.mutex());
    if (!engine.is_master())
        return;
    for (const auto& [id, position] : positions)
        if (id >= 0)
            engine.set_free_run_position(id, position);
}

void receive_free_run_sync(show_interface& show)
{
    show_data& data = show.get_show_data();
    time_engine& engine = data.show_clock_;
    if (engine.is_master())
        return;
    sequence* seq = current_sequence(show);
    if (!seq)
        return;
    const auto received = engine.take_free_run_positions();
    if (received.empty())
        return;
    show_follow_state& follow = show.follow_state();
    const double max_frames = data.freerun_sync_max_frame_offset;
    const double default_rate = static_cast<double>(timing::get_default_frame_rate());
    const double max_ms = max_frames / default_rate * 1000000.0;
    const bool debug = config_singleton::get_toggle(debug_toggle);
    for (layer* l : collect_layers(*seq)) {
        if (!l)
            continue;
        auto clip = l->current_container();
        if (!clip)
            continue;
        auto entry = received.find(clip->id);
        if (entry == received.end())
            continue;
        const auto p = static_cast<std::int32_t>(entry->second);
        if (l->is_master()) {
            sub_sequence* u = own_clock_of(*seq, l);
            if (!u)
                continue;
            std::lock_guard<std::recursive_mutex> lock(u->clock_.mutex());
            const std::int64_t e = u->clock_.current_time().to_frame();
            if (std::llabs(e - p) > max_frames) {
                timing::time t;
                t.from_frame(p);
                u->clock_.set_time(t, u->clock_.local_time_ms());
                if (debug)
                    log_info() << "Master Layer : " << l->name << " - sync";
            }
            continue;
        }
        if (!l->is_free_running())
            continue;
        if (clip->media_mode() == composition_kind) {
            const std::int64_t d = l->free_run_ms();
            if (std::fabs(static_cast<double>(d - p)) > max_ms) {
                KESA_LOG_THROTTLED(3000, log_level_info, "show", "Freerun Re-Sync Composition");
                l->set_free_run_ms(p);
                if (debug)
                    log_info() << "Composition : " << clip_display_name(*clip) << " - sync";
            }
        } else {
            const std::int64_t d = media_position_of(follow, *l);
            if (std::fabs(static_cast<double>(d - p)) > max_frames) {
                KESA_LOG_THROTTLED(3000, log_level_info, "show", "Freerun Re-Sync Media");
                seek_media_of(follow, *l, p);
                if (debug)
                    log_info() << "Free Run Clip : " << clip_display_name(*clip) << " - sync";
            }
        }
    }
}

void pre_check_pause_cue(show_interface& show)
{
    show_data& data = show.get_show_data();
    show_follow_state& follow = show.follow_state();
    const timing::time t = data.show_clock_.current_time();
    sequence* seq = current_sequence(show);
    bool pause_show = false;
    timing::time pause_at;
    if (seq) {
        for (sub_sequence* u : seq->sub_sequences_) {
            if (!u)
                continue;
            const timing::time w = u->ite ? u->clock_.current_time() : t;
            for (layer* l : u->layers_) {
                if (!l || !l->visible || l->is_master())
                    continue;
                auto clip = clip_at(*l, w);
                if (!clip || clip->media_mode() != clip_kind::cue)
                    continue;
                const std::int32_t cue_id = clip->state_.cue_id;
                if (!u->ite && follow.previous_show_time < clip->ti) {
                    if (cue_pauses(follow, cue_id, show.event_base_id_ + 1016)) {
                        pause_at = clip->ti;
                        pause_show = true;
                    }
                } else {
                    auto prev = follow.previous_sub_sequence_times.find(u->sequence_id);
                    const timing::time before =
                        prev == follow.previous_sub_sequence_times.end() ? timing::time() : prev->second;
                    if (before < clip->ti && cue_pauses(follow, cue_id, show.event_base_id_ + 1243)) {
                        std::lock_guard<std::recursive_mutex> lock(u->clock_.mutex());
                        u->clock_.set_speed(0.0);
                        u->clock_.set_time(clip->ti);
                    }
                }
            }
            if (u->ite)
                follow.previous_sub_sequence_times[u->sequence_id] = u->clock_.current_time();
        }
    }
    if (pause_show) {
        data.show_clock_.set_speed(0.0);
        show.get_show_controller().time_line_.play_speed = 0.0;
        if (seq)
            for (layer* l : collect_layers(*seq))
                if (l)
                    l->sync_media(0.0);
        show.set_current_time(pause_at, 0, true);
    }
    follow.previous_show_time = t;
}

void show_interface::set_current_time(const timing::time& x, std::int64_t local_ms, bool force)
{
    time_line& line = show_controller_.time_line_;
    time_engine& engine = show_data_.show_clock_;
    show_follow_state& follow = follow_state();
    const std::int32_t mode = line.playhead_follow_mode.load();
    if (!force && mode == 2)
        return;
    if (mode != 2 && !engine.is_master() && engine.master_id() >= 0 &&
        engine.local_time_ms() - engine.master_heard_ms() < 5001)
        return;
    timing::time one_ms;
    one_ms.from_milliseconds(1);
    if (x < follow.previous_show_time)
        follow.previous_show_time = x - one_ms;
    timing::time c;
    {
        std::lock_guard<std::recursive_mutex> lock(engine.mutex());
        engine.set_time(x, local_ms);
        c = engine.current_time(std::int64_t{0});
    }
    set_time_line_time(*this, c);
    keyframe_editor& editors = show_controller_.keyframe_editor_;
    for (std::size_t i = 0; i < editors.curves_.size(); ++i)
        if (editors.curves_[i].sync_with_timeline)
            editors.set_current_time(c, static_cast<std::int32_t>(i));
    if (c < follow.previous_show_time)
        follow.previous_show_time = c - one_ms;
}

} // namespace kesa::show
