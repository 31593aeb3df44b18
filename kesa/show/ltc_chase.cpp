// Time code sources and the LTC chase of the time line.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sstream>

#include "kesa/audio/ltc_decoder.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/io/midi_interface.h"
#include "kesa/log_stream.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/show_render_hooks.h"
#include "kesa/show/time_follow.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/packed_time_code.h"

namespace kesa::show {

namespace tc = timing::time_code;

namespace {

std::int64_t rate_or_default(std::int64_t rate_mhz)
{
    return rate_mhz > 0 ? rate_mhz : timing::get_default_frame_rate();
}

std::shared_ptr<type::time_code_parameters> chased_source(show_interface& show)
{
    auto& data = show.get_show_data();
    if (!data.time_code_data_)
        return nullptr;
    return data.time_code_data_->find(show.get_show_controller().time_line_.tc_id);
}

/// A value read from a decoder or MIDI: refused unless it is a time code at the source's rate.
bool accept_value(type::time_code_parameters& source, std::int64_t packed, std::int64_t stamp_ms)
{
    if (!tc::is_valid_packed(packed, rate_or_default(source.fps))) {
        KESA_LOG_THROTTLED(5000, log_level_warning, "show",
                           "Time code source " << source.id << " read " << packed
                                               << ", which is no time code at its frame rate: ignored");
        return false;
    }
    source.value = packed;
    source.value_stamp_ms = stamp_ms;
    return true;
}

} // namespace

show_follow_state& show_interface::follow_state()
{
    if (!follow_state_) {
        follow_state_ = std::make_shared<show_follow_state>();
        follow_state_->post_control_event = [](std::int32_t id, const std::string& text) {
            kglui::event e(3, id);
            e.event_name = text;
            kglui::kglui_interface::instance().queue_event(e);
        };
    }
    return *follow_state_;
}

std::int64_t current_time_code(type::time_code_parameters& source, std::int64_t rate_mhz, bool stamp)
{
    if (stamp)
        source.chase_stamp_ms = static_cast<std::int64_t>(timing::get_time_ms());
    // The offset is applied to the time the code stands for, and the result
    // is counted at the asked rate: rescaling the frame digits to the
    // default rate and back truncated twice, so a 25 fps code read at its
    // own rate lost frames (5 and 6 both came back as 5).
    const std::int64_t fps = rate_or_default(source.fps);
    const std::int64_t v = tc::is_valid_packed(source.value, fps) ? source.value : 0;
    timing::time t = tc::packed_to_time(v, fps);
    const double offset_us = source.offset * 1000.0;
    t.usec += source.offset_op != 0 ? -offset_us : offset_us;
    if (!(t.usec >= 0.0))
        t.usec = 0.0;
    return tc::time_to_packed(t, rate_or_default(rate_mhz));
}

std::int64_t clock_time_code(std::int64_t ms_of_day, std::int64_t fps_mhz)
{
    const std::int64_t fps = rate_or_default(fps_mhz);
    const std::int64_t ms_in_second = ms_of_day % 1000;
    const std::int64_t seconds = (ms_of_day / 1000) % 86400;
    // The last milliseconds of a second would round up to the rate itself.
    auto frames = static_cast<std::int64_t>(std::ceil(static_cast<double>(ms_in_second) * fps / 1000000.0));
    const auto top = static_cast<std::int64_t>(timing::whole_hertz_rate(fps) / 1000.0) - 1;
    if (frames > top)
        frames = top;
    return (seconds / 3600) * 1000000 + (seconds / 60 % 60) * 10000 + (seconds % 60) * 100 + frames;
}

bool ltc_active(show_interface& show)
{
    const time_line& line = show.get_show_controller().time_line_;
    return show.follow_state().time_code_flag && line.ltc_running && chased_source(show) != nullptr;
}

bool update_ltc(show_interface& show)
{
    show_follow_state& follow = show.follow_state();
    ltc_chase_state& st = follow.chase;
    time_line& line = show.get_show_controller().time_line_;
    show_data& data = show.get_show_data();

    const bool active = ltc_active(show);
    st.previous_ltc_time = st.ltc_time;
    if (!active || line.playhead_follow_mode.load() == 2)
        return active;
    auto source = chased_source(show);
    const std::int64_t fps = rate_or_default(source->fps);
    const std::int64_t standard = timing::get_default_frame_rate();
    st.ltc_time = tc::packed_to_time(current_time_code(*source, fps, true), fps);
    const timing::time target = tc::packed_to_time(current_time_code(*source, standard, true), standard);

    const std::int64_t fp = st.previous_ltc_time.to_frame();
    const std::int64_t fl = st.ltc_time.to_frame();
    const bool differ = std::llround(st.previous_ltc_time.usec) != std::llround(st.ltc_time.usec);
    bool skipped = false;
    if (std::llabs(fp - fl) > 30 || !differ || st.ltc_time.usec < 0.0) {
        skipped = true;
        if (differ)
            log_info() << "LTC skip: " << st.ltc_time.to_time_code_string(fps)
                       << " last LTC: " << st.previous_ltc_time.to_time_code_string(st.previous_ltc_time.frame_rate);
    } else if (source->mode == 0 && data.time_code_sync_min_audio_level > source->audio_level) {
        skipped = true;
    }

    const std::int32_t needed = data.time_code_sync_min_consecutive_frames;
    if (needed > 0) {
        if (std::llabs(fp - fl) >= 30) {
            st.consecutive_count = 0;
            skipped = true;
        } else {
            if (differ)
                ++st.consecutive_count;
            if (st.consecutive_count < needed)
                skipped = true;
        }
    }

    if (fp < fl && fl < fp + 4) {
        ++st.play_count;
        st.pause_count = 0;
    } else if (differ) {
        st.play_count = 0;
    } else {
        ++st.pause_count;
    }

    const char* message = nullptr;
    if (!skipped && line.tc_auto && line.play_speed == 0.0 && st.play_count >= 5) {
        follow.post_control_event(show.event_base_id_ + 1015, "Play");
        message = "LTC auto Play";
    } else if (line.tc_auto_stop && line.play_speed != 0.0 && st.pause_count == 5) {
        follow.post_control_event(show.event_base_id_ + 1016, "Pause");
        message = "LTC auto Pause";
    }
    if (message)
        log_info() << message << "@ LTC : " << st.ltc_time.to_time_code_string(fps)
                   << " - play count : " << st.play_count << " - pause count : " << st.pause_count;

    if (!skipped) {
        timing::time now;
        std::int64_t rate = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(data.show_clock_.mutex());
            now = data.show_clock_.current_time(std::int64_t{0});
            rate = data.show_clock_.framerate();
        }
        const double offset_frames = static_cast<double>(rate) * ((target.usec - now.usec) / 1000.0) / 1000000.0;
        if (std::fabs(offset_frames) > data.time_code_sync_max_frame_offset) {
            log_throttled(st.resync_report, 3000, log_level_info, "show.timeline", "TC Re-Sync Timeline");
            show.set_current_time(target, 0, true);
        }
    }
    return active;
}

void refresh_time_code_sources(show_interface& show)
{
    time_code_interface& module = show.get_show_controller().time_code_interface_;
    show_data& data = show.get_show_data();
    if (!data.time_code_data_)
        return;
    const bool flag = show.follow_state().time_code_flag;
    for (auto& [id, handle] : module.decoders_) {
        auto source = data.time_code_data_->find(id);
        if (!source || !handle)
            continue;
        auto decoder = std::static_pointer_cast<audio::ltc_decoder>(handle);
        source->shown = flag;
        const bool run = flag && source->enable;
        decoder->set_enabled(run);
        if (!run)
            continue;
        decoder->set_device_index(source->device);
        decoder->set_channel(source->channel);
        decoder->set_sample_count(source->samples);
        switch (source->mode) {
        case 0: {
            const auto [packed, stamp] = decoder->get_time_code();
            accept_value(*source, packed, stamp);
            source->decoder_rate = decoder->get_frame_rate();
            source->audio_level = decoder->get_level();
            break;
        }
        case 1:
            accept_value(*source, io::midi_interface::instance().current_time_code(source->midi),
                         timing::get_precise_time_ms());
            break;
        case 2: {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            const std::int64_t ms = timing::get_precise_time_ms() % 1000;
            const std::int64_t of_day = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL + ms;
            source->value = clock_time_code(of_day, source->fps);
            source->value_stamp_ms = timing::get_precise_time_ms();
            break;
        }
        default:
            break;
        }
    }
}

void time_code_interface::remove_time_code_parameters(std::int32_t id)
{
    if (!show_data_ || !show_data_->time_code_data_ || !show_data_->time_code_data_->remove(id))
        log_warning("show") << "time_code_interface::remove_time_code_parameters : time code parameters not present";
    if (!decoders_.erase(id))
        log_warning("show") << "time_code_interface::remove_time_code_parameters : time code decoder not present";
}

time_code_display time_code_display_state(show_interface& show, std::int64_t now_ms)
{
    time_code_display out;
    auto& data = show.get_show_data();
    const std::int32_t current = show.get_show_controller().time_code_interface_.current_id_;
    auto source = data.time_code_data_ ? data.time_code_data_->find(current) : nullptr;
    if (!source)
        return out;
    const std::int64_t fps = rate_or_default(source->fps);
    out.text = tc::packed_to_time(current_time_code(*source, fps, false), fps).to_time_code_string(fps);
    if (!source->shown || !source->enable)
        out.colour = {0.5, 0.5, 0.5, 0.5};
    else if (now_ms - source->chase_stamp_ms < 200)
        out.colour = {1.0, 0.0, 0.0, 1.0};
    return out;
}

void install_time_follow_hooks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The time code module's LTC view refresh: read the sources, then
        // whatever else a panel hooked there.
        show_render_hooks& hooks = render_hooks();
        auto previous = hooks.refresh_module;
        hooks.refresh_module = [previous](show_interface& s, std::int32_t type) {
            if (type == -4)
                render_ltc(s);
            if (previous)
                previous(s, type);
        };
    });
    show_render_hooks& hooks = render_hooks();
    hooks.update_ltc = [](show_interface& s) { return update_ltc(s); };
    hooks.receive_free_run_sync = [](show_interface& s) { receive_free_run_sync(s); };
    hooks.pre_check_pause_cue = [](show_interface& s) { pre_check_pause_cue(s); };
    hooks.send_free_run_sync = [](show_interface& s) { send_free_run_sync(s); };
}

} // namespace kesa::show
