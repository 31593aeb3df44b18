// What the per-frame show render asks of a sequence: the sub-sequences that
// follow the scene's screens, render sizes, the layers that other layers'
// clips read from, render proxies kept in step, and the time code chase.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "kesa/gl/gl_limits.h"
#include "kesa/kesa_utils.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/scheduler.h"
#include "kesa/sg/object.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/time_code_source.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {

constexpr const char* source = "kesa/show/sequence_impl";
constexpr double fallback_texture_limit = 16384.0;
constexpr std::int32_t particle_system_kind = 16;
constexpr std::int32_t fx_graph_kind = 19;

// One report a second at most for a condition that lasts; the first
// occurrence only starts the clock.
class throttled_report {
public:
    explicit throttled_report(const char* message) : message_(message) {}

    void occur()
    {
        const std::int64_t now = static_cast<std::int64_t>(timing::get_monotonic_ms());
        std::int64_t stamp = stamp_.load();
        if (stamp < 0) {
            stamp_.compare_exchange_strong(stamp, now);
            return;
        }
        if (now - stamp <= 1000 || !stamp_.compare_exchange_strong(stamp, now))
            return;
        report_assertion(false, "false", source, 0, message_);
    }

private:
    const char* message_;
    std::atomic<std::int64_t> stamp_{-1};
};

bool excluded_screen(const sg::primitive& p)
{
    return p.is_type_of(sg::null_primitive_type) || p.is_type_of(sg::virtual_camera_type) ||
           p.is_type_of(sg::dravel_primitive_type) || p.is_type_of(sg::automation_primitive_type);
}

std::pair<double, double> texture_size(const sg::primitive& p)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    p.get_pixel_resolution(width, height);
    return {static_cast<double>(width), static_cast<double>(height)};
}

void set_resolution(sequence& s, std::int32_t screen_id, std::pair<double, double> size)
{
    if (bound_resolution(size.first, size.second))
        s.resolutions_[screen_id] = size;
    else
        s.resolutions_.erase(screen_id);
}

void mark_needed(layer_source_map& sources, std::int32_t layer_id)
{
    sources[layer_id].needed = true;
}

std::shared_ptr<layer_container> current_clip(const layer& l)
{
    for (const auto& clip : l.containers_)
        if (clip->id == l.current_container_id)
            return clip;
    return nullptr;
}

void mark_clip_sources(const layer_container& clip, layer_source_map& sources)
{
    if (clip.mask_layer_id() != -1)
        mark_needed(sources, clip.mask_layer_id());
    const container_state& st = clip.state_;
    switch (clip.media_mode()) {
    case clip_kind::fx_stack:
        if (st.fxs) {
            if (st.fxs->num_inputs >= 1)
                mark_needed(sources, st.fx_src_1);
            if (st.fxs->num_inputs >= 2)
                mark_needed(sources, st.fx_src_2);
        }
        break;
    case clip_kind::proxy:
    case clip_kind::virtual_projector:
        if (st.fx_src_1 >= 0)
            mark_needed(sources, st.fx_src_1);
        break;
    case clip_kind::composer:
        for (const layer_parameters& in : clip.composer_.sources) {
            if (clip.composer_.use_source_alpha)
                sources[in.id];
            else if (in.alpha > 0.0)
                mark_needed(sources, in.id);
        }
        break;
    case particle_system_kind:
        for (const auto& [key, layer_id] : st.pss.tsid)
            mark_needed(sources, layer_id);
        break;
    case fx_graph_kind:
        for (const auto& [key, layer_id] : st.fxts.fxtsrcs)
            mark_needed(sources, layer_id);
        break;
    default:
        break;
    }
}

// A proxy's copy of a source sub-sequence keeps every id of the source.
void copy_into_proxy(const sub_sequence& from, sub_sequence& to)
{
    to.sequence_name = from.sequence_name;
    to.sequence_id = from.sequence_id;
    to.sequence_screen_id = from.sequence_screen_id;
    to.sequence_visible = from.sequence_visible;
    to.sequence_minimized = from.sequence_minimized;
    to.view_flag_a = from.view_flag_a;
    to.view_flag_b = from.view_flag_b;
    to.linked_id = from.linked_id;
    to.media_pattern = from.media_pattern;
    to.show_data_ = from.show_data_;
    to.active = from.active;
    to.has_output = from.has_output;
    to.render_enabled = from.render_enabled;
    to.regions_ = from.regions_;
    to.current_layer_id_ = from.current_layer_id_;
    to.current_region_id_ = from.current_region_id_;
    for (const layer* l : from.layers_)
        to.layers_.push_back(new layer(*l));
}

} // namespace

bool bound_resolution(double& width, double& height)
{
    if (!std::isfinite(width) || !std::isfinite(height))
        return false;
    const std::int32_t w_limit = gl::max_texture_width();
    const std::int32_t h_limit = gl::max_texture_height();
    width = std::min(width, w_limit > 0 ? static_cast<double>(w_limit) : fallback_texture_limit);
    height = std::min(height, h_limit > 0 ? static_cast<double>(h_limit) : fallback_texture_limit);
    return true;
}

void show_interface::set_scene_graph(sg::scene_graph* scene)
{
    scene_graph_ = scene;
    sequence_interface& list = show_data_.sequence_interface_;
    list.set_scene_graph(scene);
    for (sequence* s : list.sequences_) {
        s->scene_graph_ = scene;
        if (scene)
            s->update_data();
    }
}

void show_interface::set_scheduler(scheduler* s)
{
    scheduler::set_current(s);
    show_controller_.scheduler_ = s;
}

show_transport_commands& show_transport()
{
    static show_transport_commands commands;
    return commands;
}

std::pair<double, double> sequence::sub_sequence_resolution(std::int32_t screen_id) const
{
    static throttled_report not_found("sequence::render() : sub sequence resolution not found");
    static throttled_report too_small("sequence::render() : invalid sub sequence resolution : will use 16x16");
    std::pair<double, double> size{1920.0, 1080.0};
    auto it = resolutions_.find(screen_id);
    std::pair<double, double> stored = it != resolutions_.end() ? it->second : size;
    if (it == resolutions_.end() || !bound_resolution(stored.first, stored.second))
        not_found.occur();
    else
        size = stored;
    if (size.first < 16.0 || size.second < 16.0) {
        too_small.occur();
        return {16.0, 16.0};
    }
    return size;
}

void sequence::mark_source_layers(const std::vector<layer*>& layers, layer_source_map& sources)
{
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        layer& l = **it;
        const std::shared_ptr<layer_container> clip = current_clip(l);
        if (!clip)
            continue;
        if (!l.active) {
            auto entry = sources.find(l.id);
            l.active = entry != sources.end() && (entry->second.forced || l.visible) &&
                       (entry->second.needed || clip->current_opacity * l.alpha > 0.0);
            if (!l.active)
                continue;
        }
        mark_clip_sources(*clip, sources);
    }
}

bool sequence::update_data()
{
    monitoring::profile_scope section("sequence::update_data");
    if (!KESA_ASSERT(scene_graph_ != nullptr, "sg_ != 0") || is_compo)
        return false;
    std::vector<std::int32_t> ids{-1};
    std::vector<std::string> names{"Root"};
    for (const sg::primitive* p : std::vector<sg::primitive*>(scene_graph_->get_all_primitives())) {
        ids.push_back(p->get_id());
        names.push_back(p->get_label());
    }
    KESA_ASSERT(ids.size() == names.size(), "v.size() == names.size()");

    bool changed = false;
    const std::size_t existing = sub_sequences_.size();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::int32_t id = ids[i];
        sg::primitive* p = id >= 0 ? scene_graph_->get_primitive(id) : nullptr;
        if (!p || excluded_screen(*p))
            continue;
        const std::string& label = i < names.size() ? names[i] : std::string();
        sub_sequence* found = nullptr;
        for (std::size_t k = 0; k < existing && !found; ++k)
            if (sub_sequences_[k]->sequence_screen_id == id)
                found = sub_sequences_[k];
        if (!found) {
            sub_sequences_.push_back(add_sub_sequence(id));
            set_resolution(*this, id, texture_size(*p));
            changed = true;
            continue;
        }
        const bool shows = p->shows_media();
        if (found->sequence_visible != shows) {
            found->sequence_visible = shows;
            changed = true;
        }
        if (!(p->get_opacity() > 0.0))
            found->active = false;
        if (p->type() == sg::object_type) {
            const auto* o = static_cast<const sg::object*>(p);
            const bool output = o->blend_mode_ != 3 && o->display_mode_ != 1;
            if (found->has_output != output) {
                found->has_output = output;
                changed = true;
            }
        }
        if (found->sequence_name != label) {
            found->sequence_name = label;
            changed = true;
        }
        set_resolution(*this, id, texture_size(*p));
    }

    for (std::size_t k = 0; k < sub_sequences_.size();) {
        sub_sequence* sub = sub_sequences_[k];
        const std::int32_t screen = sub->sequence_screen_id;
        sg::primitive* p = screen >= 0 ? scene_graph_->get_primitive(screen) : nullptr;
        const bool known = std::find(ids.begin(), ids.end(), screen) != ids.end();
        if (!(p && excluded_screen(*p)) && known) {
            ++k;
            continue;
        }
        if (sub->sequence_id == current_sub_sequence_id() && find_sub_sequence(-1))
            current_screen_id_ = -1;
        drop_sub_sequence_mappings(*sub);
        resolutions_.erase(screen);
        delete sub;
        sub_sequences_.erase(sub_sequences_.begin() + static_cast<std::ptrdiff_t>(k));
        changed = true;
    }
    return changed;
}

void sequence::copy_from(const sequence& source)
{
    if (stamp_ms == source.stamp_ms && sub_sequences_.size() == source.sub_sequences_.size())
        return;
    clear();
    ssd_name = source.ssd_name;
    ssd_id = source.ssd_id;
    current_screen_id_ = source.current_screen_id_;
    root_layers_flag = source.root_layers_flag;
    resolutions_ = source.resolutions_;
    show_data_ = source.show_data_;
    scene_graph_ = source.scene_graph_;
    int_map_ = source.int_map_;
    is_compo = source.is_compo;
    duration = source.duration;
    auto_loop = source.auto_loop;
    stamp_ms = source.stamp_ms;
    make_proxy_sub_sequences(source.sub_sequences_);
}

void sequence::make_proxy_sub_sequences(const std::vector<sub_sequence*>& source)
{
    clear();
    for (const sub_sequence* from : source) {
        auto* proxy = new sub_sequence_proxy();
        copy_into_proxy(*from, *proxy);
        sub_sequences_.push_back(proxy);
    }
}

void sequence::share_clips_with_proxies(const std::vector<sub_sequence_proxy*>& proxies) const
{
    for (sub_sequence_proxy* proxy : proxies) {
        if (!proxy)
            continue;
        const sub_sequence* own = find_sub_sequence(proxy->sequence_screen_id);
        if (!own || own->layers_.empty() || own->layers_.size() != proxy->layers_.size())
            continue;
        for (std::size_t k = 0; k < own->layers_.size(); ++k) {
            const auto& from = own->layers_[k]->containers_;
            auto& to = proxy->layers_[k]->containers_;
            if (!from.empty() && from.size() == to.size())
                to = from;
        }
    }
}

void sub_sequence::chase_time_code(const time_code_source& time_code)
{
    std::int64_t packed = 0;
    if (!itc_enable || !time_code.current_time_code(itc_id, packed))
        return;
    const std::int64_t rate = timing::get_default_frame_rate();
    timing::time tc;
    tc.frame_rate = rate;
    tc.packed_to_seconds(packed);
    timing::time prev;
    prev.frame_rate = rate;
    prev.packed_to_seconds(chase_previous_packed);
    const std::int64_t now_frames = tc.to_frame();
    const std::int64_t prev_frames = prev.to_frame();

    const bool suppressed = std::llabs(now_frames - prev_frames) > 30 || packed == chase_previous_packed || packed < 0;
    const double offset_frames = show_data_ ? show_data_->time_code_sync_max_frame_offset : 2.0;
    const double threshold_ms = offset_frames * 1000000.0 / static_cast<double>(rate);
    {
        std::lock_guard<std::recursive_mutex> lock(clock_.mutex());
        const double drift_ms = std::abs(clock_.current_time().usec - tc.usec) / 1000.0;
        if (drift_ms > threshold_ms && !suppressed)
            clock_.set_time(tc, clock_.local_time_ms());
    }

    const show_transport_commands& transport = show_transport();
    const double speed = clock_.speed();
    if (transport.play && itc_aplay && speed == 0.0 && chase_run_count == 5)
        transport.play();
    else if (transport.pause && itc_apause && speed != 0.0 && chase_still_count == 5)
        transport.pause();

    if (prev_frames < now_frames && now_frames < prev_frames + 4) {
        ++chase_run_count;
        chase_still_count = 0;
    } else if (packed == chase_previous_packed) {
        ++chase_still_count;
    } else {
        chase_run_count = 0;
    }
    chase_previous_packed = packed;
}

} // namespace kesa::show
