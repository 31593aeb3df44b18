#include "kesa/sg/output_helpers.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/projector.h"
#include "kesa/timing/clock.h"

namespace kesa::sg {

namespace {

// A fraction of a range; a range of no width (or a value that is not a
// number) gives 0, so nothing undefined reaches a camera fixture.
double fraction_of(double value, double low, double high)
{
    const double f = (value - low) / (high - low);
    return std::isfinite(f) ? f : 0.0;
}

// One fader's line of the tracking status, or nothing while it is settled
// at full level.
void describe_fader(std::ostringstream& out, const fade_value& fader, std::int64_t now_ms, const char* out_text,
                    const char* fading_out_text, const char* fading_in_text)
{
    const double v = fader.value(now_ms);
    const double progress = fader.progress(now_ms);
    if (v == 0.0)
        out << out_text << " : 0%\n";
    else if (fader.to == 0.0 && progress < 1.0)
        out << fading_out_text << " :" << v << '\n';
    else if (fader.to == 1.0 && progress < 1.0)
        out << fading_in_text << " :" << v << '\n';
}

} // namespace

bool is_projector_family(const primitive& p)
{
    return p.is_type_of(projector_type) || p.is_type_of(camera_type) || p.is_type_of(moving_light_type);
}

bool is_output_primitive(const primitive& p) { return is_projector_family(p) || p.is_type_of(led_processor_type); }

led_processor_animation_key* get_current_led_key(primitive* p)
{
    if (!p)
        return nullptr;
    primitive_animation_key* key = p->state_keys_.get_current_key();
    return key && key->type() == 2 ? static_cast<led_processor_animation_key*>(key) : nullptr;
}

projector_animation_key* get_parent_camera_key(const primitive& p)
{
    primitive* parent = p.get_parent();
    if (!parent || !parent->is_type_of(camera_type))
        return nullptr;
    return get_current_projector_key(*parent);
}

double get_tracking_level(const projector& p) { return get_tracking_level(p, timing::get_monotonic_ms()); }

double get_tracking_level(const projector& p, std::int64_t now_ms)
{
    return std::min({p.flipping_fade_.value(now_ms), p.tracker_fade_.value(now_ms), p.blocker_fade_.value(now_ms)});
}

std::string get_tracking_status(projector& p) { return get_tracking_status(p, timing::get_monotonic_ms()); }

std::string get_tracking_status(projector& p, std::int64_t now_ms)
{
    if (const projector_animation_key* key = get_current_projector_key(p); key && !key->fix_st_enable_)
        return "Tracking Disabled";
    if (get_tracking_level(p, now_ms) >= 1.0)
        return "Ok - 100%";
    std::ostringstream out;
    describe_fader(out, p.blocker_fade_, now_ms, "Blocker", "Blocker - fading-out", "No blocker - fading-in");
    describe_fader(out, p.flipping_fade_, now_ms, "Flipping", "Flipping - fading-out", "Flipping - fading-in");
    describe_fader(out, p.tracker_fade_, now_ms, "Tracker out", "Tracker out - fading-out", "Tracker in - fading-in");
    return out.str();
}

vec2 get_ptz_position(primitive& p)
{
    const projector_animation_key* key = get_current_projector_key(p);
    dmx_fixture_interface* dmx = dmx_fixture_interface::get();
    if (!key || !dmx)
        return {0.0, 0.0};
    const auto ranges = dmx->get_fixture_pan_tilt_ranges(key->fix_id_);
    return {fraction_of(dmx->get_camera_pan(key->fix_id_), ranges.pan_min, ranges.pan_max),
            fraction_of(dmx->get_camera_tilt(key->fix_id_), ranges.tilt_min, ranges.tilt_max)};
}

std::int32_t led_channels_per_pixel(const led_pixel_format& format)
{
    switch (format.color_format) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 4;
    case 3:
        return 5;
    default:
        return 0;
    }
}

std::int32_t led_channel_footprint(const led_pixel_format& format)
{
    std::int32_t channels = led_channels_per_pixel(format);
    if (format.bit_depth == 2)
        channels *= 2;
    return std::max(channels, format.min_channels);
}

} // namespace kesa::sg
