// A layer's time: which clip is current, what a newly current clip starts,
// its automatic fade and the media player kept in step with the time line.
#include <algorithm>
#include <cmath>

#include "kesa/config_singleton.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/media/media_library.h"
#include "kesa/media/player.h"
#include "kesa/scheduler.h"
#include "kesa/shadow/shadow_engine.h"
#include "kesa/show/layer.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_runtime_hooks.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

namespace {

constexpr std::int32_t option_media_update = 30;
constexpr std::int32_t option_no_region = 33;
/// The play mask every new or restarted shadow session clip starts with.
constexpr std::uint32_t shadow_start_mask = 88;

std::int64_t now_ms()
{
    return timing::get_monotonic_ms();
}

/// Spaces a message that could repeat every frame: true at most once per
/// `interval_ms`, the first time one interval after the first call.
class throttle {
public:
    explicit throttle(std::int64_t interval_ms) : interval_ms_(interval_ms) {}
    bool due()
    {
        const std::int64_t now = now_ms();
        if (last_ < 0) {
            last_ = now;
            return false;
        }
        if (now - last_ <= interval_ms_)
            return false;
        last_ = now;
        return true;
    }

private:
    std::int64_t interval_ms_;
    std::int64_t last_ = -1;
};

bool same_instant(const timing::time& a, const timing::time& b)
{
    return a == b && a.get_subframes() == b.get_subframes();
}

double default_rate_hz()
{
    return static_cast<double>(timing::get_default_frame_rate()) / 1000.0;
}

} // namespace

show_runtime_hooks& runtime_hooks()
{
    static show_runtime_hooks hooks;
    return hooks;
}

std::shared_ptr<layer_container> layer::current_container() const
{
    return current_container_id == -1 ? nullptr : find_container(current_container_id);
}

std::shared_ptr<layer_container> layer::container_at(const timing::time& t) const
{
    std::shared_ptr<layer_container> last;
    for (const auto& c : containers_) {
        if (t < c->ti)
            break;
        last = c;
    }
    if (!last)
        return nullptr;
    return (t <= last->ti + last->du || last->du.is_zero()) ? last : nullptr;
}

void layer::set_time(const timing::time& t, bool force)
{
    if (!force && !time_unset_ && same_instant(t, time_))
        return;
    time_unset_ = false;
    time_ = t;
    if (containers_.empty()) {
        if (current_container_id != -1) {
            stop_current_container();
            current_container_id = -1;
        }
        return;
    }
    if (is_master()) {
        const auto& master = containers_.front();
        previous_container_id = current_container_id;
        current_container_id = master->id;
        if (master->state_.mlp && master->find_default_keyframe(5))
            master->apply_parameter_at(5, t);
        return;
    }
    const timing::time open_end = show_data_ ? show_data_->long_time : timing::time::from_time_code(30, 0, 0, 0);
    const auto count = static_cast<std::int32_t>(containers_.size());
    std::int32_t i = 0;
    if (current_container_index >= 0 && current_container_index < count &&
        containers_[static_cast<std::size_t>(current_container_index)]->ti < t)
        i = current_container_index;
    std::int32_t found = -1;
    for (; i < count; ++i) {
        const layer_container& c = *containers_[static_cast<std::size_t>(i)];
        if (t < c.ti)
            break;
        const timing::time end = c.du.is_zero() ? open_end : c.ti + c.du;
        if (i == count - 1 && t > end)
            break;
        if (!(t < end))
            continue;
        // A later clip that has begun wins over the clip it overlaps.
        if (i + 1 < count) {
            const timing::time& next = containers_[static_cast<std::size_t>(i + 1)]->ti;
            if (next < end && next <= t)
                continue;
        }
        found = i;
        break;
    }
    if (found < 0) {
        if (current_container_id != -1) {
            stop_current_container();
            current_container_id = -1;
        }
        return;
    }
    const std::shared_ptr<layer_container> clip = containers_[static_cast<std::size_t>(found)];
    previous_container_id = current_container_id;
    current_container_index = found;
    if (clip->id != current_container_id) {
        release_outputs();
        set_free_run_ms(0);
        current_container_id = clip->id;
        free_run_paused_ = false;
        if (auto before = find_container(previous_container_id)) {
            switch (before->media_mode()) {
            case clip_kind::media:
                if (clip->media_mode() != clip_kind::media || clip->state_.media_name.empty())
                    close_media();
                break;
            case clip_kind::fx_stack:
                if (before->state_.fxs)
                    before->state_.fxs->deactivate();
                break;
            case clip_kind::scheduler:
                if (auto* playlist = scheduler::find_current_playlist(before->state_.playlist_id))
                    playlist->stop();
                break;
            default:
                break;
            }
        }
        if (clip->media_mode() == clip_kind::cue && !(show_data_ && show_data_->no_cue) &&
            runtime_hooks().execute_cue)
            runtime_hooks().execute_cue(clip->state_.cue_id);
    }
    if (clip->find_default_keyframe(5))
        clip->apply_parameter_at(5, t);
    update_auto_fade(clip.get());
    if (runtime_hooks().on_container_active)
        runtime_hooks().on_container_active(*this, *clip);
}

void layer::update_auto_fade(layer_container* clip)
{
    if (!KESA_ASSERT(clip != nullptr, "(bool)lc"))
        return;
    container_state& s = clip->state_;
    if (s.fade_in <= 0.0 && s.fade_out <= 0.0) {
        s.fade_factor = 1.0;
        return;
    }
    const double fi = s.fade_in * 1000000.0;
    const double fo = s.fade_out * 1000000.0;
    const double start = clip->ti.usec;
    const double end = clip->du.is_zero() ? 0.0 : clip->ti.usec + clip->du.usec;
    const double t = time_.usec;
    if (t >= start && t < start + fi) {
        s.fade_factor = (t - start) / fi;
    } else if (t < end && t > end - fo) {
        s.fade_factor = 1.0 - (t - (end - fo)) / fo;
    } else if (t < start || (t >= end && !clip->du.is_zero())) {
        s.fade_factor = 0.0;
        static throttle reports(1000);
        if (reports.due())
            KESA_ASSERT(false, "layer_impl:clip auto_fade unhandled case, please report");
    } else {
        s.fade_factor = 1.0;
    }
}

void layer::update_current_container()
{
    auto clip = current_container();
    if (!clip) {
        seek_value_ = 0.0;
        seek_container_id_ = -1;
        return;
    }
    const bool reload = clip->state_.media_mode_changed || clip->refresh_;
    clip->state_.media_mode_changed = false;
    clip->refresh_ = false;
    const std::int32_t kind = clip->media_mode();
    if (previous_container_id != current_container_id) {
        switch (kind) {
        case clip_kind::media:
            open_current_media();
            break;
        case clip_kind::fx_stack:
            if (clip->state_.fxs)
                clip->state_.fxs->activate();
            break;
        case clip_kind::shadow_session:
            clip->state_.sss.engine->clear();
            clip->state_.sss.engine->update_pt(shadow_start_mask, true, true);
            break;
        case clip_kind::scheduler:
            if (auto* playlist = scheduler::find_current_playlist(clip->state_.playlist_id))
                playlist->restart();
            break;
        default:
            break;
        }
    } else if (reload) {
        release_outputs();
        set_free_run_ms(0);
        if (kind == clip_kind::media) {
            open_current_media();
        } else {
            close_media();
            if (kind == clip_kind::fx_stack && clip->state_.fxs)
                clip->state_.fxs->activate();
        }
    } else if (kind == clip_kind::media && !player_->is_open()) {
        open_current_media();
    }
    if (kind == clip_kind::media && config_singleton::get_toggle(option_media_update) && runtime_hooks().update_media)
        runtime_hooks().update_media(*this);
    seek_value_ = 0.0;
    seek_container_id_ = -1;
    if (!(kind == clip_kind::master && !clip->state_.mlp)) {
        clip->apply_parameters_at(time_);
        if (kind == clip_kind::shadow_session && runtime_hooks().read_shadow_session)
            runtime_hooks().read_shadow_session(clip->state_.sss.s_id, time_ - clip->ti);
        if (kind == clip_kind::scheduler) {
            if (auto* playlist = scheduler::find_current_playlist(clip->state_.playlist_id)) {
                timing::time at = time_ - clip->ti;
                if (clip->value(9) > 0.5)
                    at.from_milliseconds(free_run_ms());
                playlist->play_at(at);
            }
        }
    }
    if (kind == clip_kind::media && clip->state_.auto_scroll > 0.0)
        auto_scroll_media();
}

bool layer::is_free_running() const
{
    if (show_data_ && show_data_->global_free_run)
        return true;
    auto clip = current_container();
    return clip && clip->value(9) > 0.5;
}

double layer::target_media_frame() const
{
    auto clip = current_container();
    if (!clip || clip->media_mode() != clip_kind::media || !player_ || !player_->is_open())
        return 0.0;
    const double r = player_->get_frame_rate() / default_rate_hz();
    const double speed = clip->value(15);
    const double frame = frame_position(time_ - clip->ti) * speed * r;
    return speed < 0.0 ? frame - 1.0 : frame;
}

void layer::sync_media(double engine_speed)
{
    auto clip = current_container();
    if (!clip)
        return;
    const bool free = (show_data_ && show_data_->global_free_run) || clip->value(9) > 0.5;
    const double speed = clip->value(15) * (free ? 1.0 : engine_speed);
    if (time_unset_ || clip->media_mode() != clip_kind::media || !player_)
        return;
    const double r = player_->is_open() ? player_->get_frame_rate() / default_rate_hz() : 0.0;
    if (player_->is_open()) {
        const container_state& s = clip->state_;
        const auto in_frame = static_cast<std::int32_t>(std::trunc(r * static_cast<double>(s.offset_start.to_frame())));
        const auto out_frame = static_cast<std::int32_t>(std::trunc(r * static_cast<double>(s.offset_end.to_frame())));
        player_->set_loop_start(in_frame);
        if (out_frame != 0)
            player_->set_loop_end(out_frame);
    }
    player_->set_loop_mode(static_cast<std::int32_t>(clip->value(18)));
    if (player_->get_speed() != speed && !free_run_paused_)
        player_->set_speed(speed);
    if (free)
        return;
    const auto target = static_cast<std::int64_t>(std::trunc(target_media_frame()));
    const auto tolerance = static_cast<std::int64_t>(std::trunc(2.0 * r));
    if (player_->is_playing() && std::llabs(player_->get_frame(true) - target) <= tolerance)
        return;
    player_->set_frame(target, true);
}

timing::time layer::composition_time(const timing::time& t, const timing::time& default_length) const
{
    auto clip = current_container();
    if (!clip || clip->media_mode() != clip_kind::composition)
        return timing::time();
    const container_state& s = clip->state_;
    double length = (s.offset_end - s.offset_start).usec / 1000.0;
    if (std::trunc(length) <= 0.0)
        length = default_length.usec / 1000.0;
    double elapsed = clip->value(9) > 0.5 ? static_cast<double>(free_run_ms()) : (t - clip->ti).usec / 1000.0;
    const container_keyframe* speed_key = clip->find_default_keyframe(15);
    const double speed = speed_key ? speed_key->value : 0.0;
    elapsed = std::trunc(std::trunc(elapsed) * std::fabs(speed));
    double result = elapsed;
    if (length > 0.0) {
        const double n = elapsed / length;
        double f = n - std::trunc(n);
        if (speed < 0.0)
            f = 1.0 - f;
        const container_keyframe* mode_key = clip->find_default_keyframe(18);
        const double m = mode_key ? mode_key->value : 0.0;
        if (m == 0.0)
            result = length * f;
        else if (m == 2.0)
            result = std::fmod(std::trunc(n), 2.0) == 0.0 ? length * f : length * (1.0 - f);
        else if (m == 1.0)
            result = speed < 0.0 ? std::max(length - elapsed, 0.0) : std::min(elapsed, length);
    }
    timing::time out(result * 1000.0 + s.offset_start.usec);
    out.frame_rate = t.frame_rate;
    return out;
}

std::int64_t layer::free_run_ms() const
{
    return free_run_paused_ ? free_run_elapsed_ms_ : now_ms() - free_run_start_ms_;
}

void layer::set_free_run_ms(std::int64_t ms)
{
    if (free_run_paused_)
        free_run_elapsed_ms_ = ms;
    free_run_start_ms_ = now_ms() - ms;
}

void layer::pause_free_run()
{
    if (player_)
        player_->pause();
    if (!free_run_paused_)
        free_run_elapsed_ms_ = now_ms() - free_run_start_ms_;
    free_run_paused_ = true;
}

void layer::resume_free_run()
{
    if (player_)
        player_->play();
    free_run_paused_ = false;
    free_run_start_ms_ = now_ms() - free_run_elapsed_ms_;
    free_run_elapsed_ms_ = 0;
}

void layer::auto_scroll_media()
{
    const media::media_library* library = media::media_library::instance();
    auto clip = current_container();
    if (!library || !clip || clip->media_mode() != clip_kind::media || clip->state_.auto_scroll <= 0.0)
        return;
    const std::int64_t now = now_ms();
    if (!(static_cast<double>(now - last_auto_scroll_ms_) > clip->state_.auto_scroll * 1000.0))
        return;
    const auto names = library->list_media_names(clip->state_.pid);
    if (names.size() >= 2) {
        auto it = std::find(names.begin(), names.end(), clip->state_.media_name);
        if (it != names.end()) {
            auto next = std::next(it) == names.end() ? names.begin() : std::next(it);
            clip->state_.set_media_name(*next);
        }
    }
    last_auto_scroll_ms_ = now;
}

void layer::update_media_region(const std::array<std::array<double, 2>, 4>& visible)
{
    if (!KESA_ASSERT(player_ != nullptr, "media_file_ != 0"))
        return;
    auto clip = current_container();
    if (!clip || clip->media_mode() != clip_kind::media || !player_->is_open())
        return;
    std::array<std::array<double, 2>, 4> region{{{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}};
    if (!config_singleton::get_toggle(option_no_region) && clip->value(146) > 0.5) {
        const double px = clip->value(0), py = clip->value(1);
        const double sx = clip->value(2), sy = clip->value(3);
        const double angle = clip->value(123) / 180.0 * M_PI;
        const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-4; };
        if (near(px, 0.5) && near(py, 0.5) && near(sx, 1.0) && near(sy, 1.0) && near(angle, 0.0)) {
            region = visible;
        } else {
            const double cx = clip->value(142), cy = clip->value(143);
            double x0 = 1.0, y0 = 1.0, x1 = 0.0, y1 = 0.0;
            for (const auto& c : visible) {
                double ux = c[0] - px;
                double uy = c[1] - py;
                if (angle != 0.0) {
                    // Rotate in pixels so that a non-square output keeps its angles.
                    const double dx = (ux - cx) * output_width_;
                    const double dy = (uy - cy) * output_height_;
                    ux = (dx * std::cos(angle) - dy * std::sin(angle)) / output_width_ + cx;
                    uy = (dx * std::sin(angle) + dy * std::cos(angle)) / output_height_ + cy;
                }
                const double x = std::clamp(ux / sx + 0.5, 0.0, 1.0);
                const double y = std::clamp(uy / sy + 0.5, 0.0, 1.0);
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
            region = {{{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}};
        }
    }
    player_->set_region(region[0][0], region[0][1], region[2][0], region[2][1]);
}

void layer::release_outputs()
{
    release_textures();
    drawn_ = false;
}

void layer::close_media()
{
    if (player_)
        player_->close();
    if (second_player_)
        second_player_->close();
    free_run_paused_ = false;
}

void layer::stop_current_container()
{
    release_outputs();
    auto clip = current_container();
    if (!clip)
        return;
    switch (clip->media_mode()) {
    case clip_kind::media:
        close_media();
        break;
    case clip_kind::fx_stack:
        if (clip->state_.fxs)
            clip->state_.fxs->deactivate();
        break;
    case clip_kind::scheduler:
        if (auto* playlist = scheduler::find_current_playlist(clip->state_.playlist_id))
            playlist->stop();
        break;
    default:
        break;
    }
}

bool layer::open_current_media()
{
    auto clip = current_container();
    if (!clip || clip->media_mode() != clip_kind::media || !player_)
        return false;
    // During a cross mix the previous clip's media plays on in the secondary
    // player while the new clip opens in the main one, and the clip render
    // mixes the two from the moment of the change.
    if (clip->state_.cmix > 0.0 && second_player_ && player_->is_open()) {
        std::swap(player_, second_player_);
        mix_previous_volume_ = second_player_->get_volume();
        clip_change_ms_ = timing::get_performance_time_ms();
    }
    const std::string& name = clip->state_.media_name;
    const std::string path = runtime_hooks().media_path ? runtime_hooks().media_path(name) : name;
    // Media the preload player already holds takes over without reopening;
    // the media it replaces is closed rather than left open in the preload slot.
    if (!path.empty() && third_player_ && third_player_->is_open() && third_player_->get_path() == path) {
        std::swap(player_, third_player_);
        third_player_->close();
        return true;
    }
    if (!path.empty() && player_->open(path, false, true, false))
        return true;
    static throttle reports(20000);
    static bool first = true;
    if (first || reports.due()) {
        first = false;
        log_error("") << "Could not find media file : " << name
                      << " (Note: This issue may have been triggered several times.)";
    }
    return false;
}

} // namespace kesa::show
