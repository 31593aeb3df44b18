// The editor frame's fixture-tracking pass: DMX input drives the scene,
// the scene drives DMX output, and tracking fixtures are aimed at their
// target objects with flips, fades and zoom. The pass works on a fixture
// taken out of the DMX manager so that the DMX thread never sees it half
// processed; every touch of a fixture still held by the manager goes
// through the manager's lock.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/io/dmx/dmx_manager.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/fixture_tracking.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/sg/vec3_ops.h"

namespace kesa::sg {

namespace {

using detail::cross;
using detail::dot;
using detail::length;
using io::dmx::fixture;
using io::dmx::fixture_control;
using monitoring::profile_scope;

constexpr double pi = 3.141592653589793;
constexpr double to_degrees = 180.0 / pi;
constexpr std::int32_t io_modes_toggle = 37;
constexpr std::int32_t dev_mode_debug_toggle = 44;

vec3 normalised_if_long(const vec3& v)
{
    const double n = length(v);
    return n > 0.001 ? vec3{v[0] / n, v[1] / n, v[2] / n} : v;
}

/// 4 x 4 product of two affine transforms, as an affine transform.
affine3x4 compose(const affine3x4& a, const affine3x4& b) { return affine3x4::multiply(a, b); }

vec3 translation_of(const affine3x4& m) { return vec3{m(0, 3), m(1, 3), m(2, 3)}; }

/// The scene fields of step 4: a fixture control of input mode writes its
/// field, one of output mode takes it.
void exchange_control(fixture_control& c, bool input, bool output, projector& p, projector_animation_key& key,
                      view_control& view, scene_graph& sg)
{
    auto value = [&](double& field, bool normalised) {
        if (input)
            field = c.value;
        else if (normalised)
            fixture::set_control_normalised(c, field);
        else
            fixture::set_control_value(c, field);
    };
    auto integer = [&](std::int32_t& field) {
        if (input)
            field = static_cast<std::int32_t>(c.value);
        else
            fixture::set_control_value(c, field);
    };
    auto flag = [&](bool& field, bool normalised) {
        if (input)
            field = c.value > 0.0;
        else if (normalised)
            fixture::set_control_normalised(c, field ? 1.0 : 0.0);
        else
            fixture::set_control_value(c, field ? 1.0 : 0.0);
    };
    if (!input && !output)
        return;
    switch (c.type) {
    case 5:
        if (input)
            view.set_fovy(c.value);
        else
            fixture::set_control_value(c, view.view_fovy_);
        break;
    case 7:
        if (input) {
            p.set_opacity(c.value, false);
            sg.primitive_change_listeners.emit();
        } else {
            fixture::set_control_normalised(c, p.get_opacity());
        }
        break;
    case 8:
    case 9:
    case 10:
        value(p.projection_color_[static_cast<std::size_t>(c.type - 8)], true);
        break;
    case 11: value(p.mlf_, true); break;
    case 12: integer(p.mlgi_); break;
    case 13: value(p.mlgs_, true); break;
    case 14: value(p.ml_iris_, true); break;
    case 15:
    case 16:
    case 17:
        value(key.fix_to_[static_cast<std::size_t>(c.type - 15)], false);
        break;
    case 18: flag(key.fix_st_enable_, true); break;
    case 19: integer(key.fix_mrv_id_); break;
    case 20: value(key.fix_target_diameter_, false); break;
    case 21: value(key.fix_target_vertical_dampening_, true); break;
    case 22: value(key.fix_target_min_distance_tracking_, false); break;
    case 23: value(key.fix_flip_ease_in_, false); break;
    case 24: value(key.fix_flip_fade_time_, false); break;
    case 25: value(key.fix_flip_ease_out_, false); break;
    case 26: value(key.fix_block_in_, false); break;
    case 27: value(key.fix_block_out_, false); break;
    case 28: flag(key.fix_flip_quick_tilt_, false); break;
    case 29: value(p.mlvi_, true); break;
    case 30: value(key.blob_dist_, false); break;
    case 31: value(key.blob_time_, false); break;
    case 32: value(key.blob_diam_, false); break;
    case 33: value(key.track_fade_, false); break;
    case 34: value(key.tracker_lost_fade_in_, false); break;
    case 35: value(key.tracker_lost_fade_out_, false); break;
    default: break;
    }
}

/// Step 5c: pan, tilt, zoom and the flip fade toward a target at `t` in
/// the beam frame.
void aim(fixture& f, projector& p, projector_animation_key& key, view_control& view, const vec3& side,
         const vec3& up, const vec3& forward, double ref_pan, double ref_tilt, const vec3& t, bool switched_on)
{
    const double x = dot(side, t), y = dot(up, t), z = dot(forward, t);
    const double d = std::sqrt(x * x + y * y + z * z);
    if (!(d > 0.001))
        return;
    const double xn = x / d, yn = y / d, zn = z / d;
    const double p0 = f.get_pan(), t0 = f.get_tilt();
    double pmin, pmax, tmin, tmax;
    f.get_control_ranges(pmin, pmax, tmin, tmax);

    const double s = f.clockwise_panning() == f.pan_inverted() ? -1.0 : 1.0;
    const double pan = s * (std::atan2(zn, xn) * to_degrees - ref_pan) + key.fix_pt_[0];
    const double tilt = (std::atan2(std::sqrt(xn * xn + zn * zn), yn) * to_degrees - ref_tilt) *
                            (key.fix_pt_[1] < 0.0 ? -1.0 : 1.0) +
                        key.fix_pt_[1];
    double q = nearest_angle_in_range(pan, p0, pmin, pmax);
    double tt = nearest_angle_in_range(tilt, t0, tmin, tmax);
    const double m = key.fix_flip_fade_angle_;
    double w = nearest_angle_in_range(q, p0, pmin + m, pmax - m);
    double u = tt;
    if (key.fix_flip_quick_tilt_) {
        const double qf = nearest_angle_in_range(q + 180.0, p0, pmin, pmax);
        const double tf = nearest_angle_in_range(-tt, t0, tmin, tmax);
        if (pmin < qf && qf < pmax && tmin < tf && tf < tmax) {
            if (std::max(std::abs(t0 - tt), std::abs(p0 - q)) > std::max(std::abs(t0 - tf), std::abs(p0 - qf))) {
                q = qf;
                tt = tf;
            }
            const double wf = nearest_angle_in_range(w + 180.0, p0, pmin + m, pmax - m);
            if (pmin < wf && wf < pmax &&
                std::max(std::abs(t0 - tt), std::abs(p0 - w)) > std::max(std::abs(t0 - tf), std::abs(p0 - wf))) {
                w = wf;
                u = tf;
            }
        }
    } else if (std::signbit(tt) != std::signbit(t0)) {
        q = nearest_angle_in_range(q + 180.0, p0, pmin, pmax);
        tt = nearest_angle_in_range(-tt, t0, tmin, tmax);
        w = nearest_angle_in_range(w + 180.0, p0, pmin + m, pmax - m);
        u = tt;
    }
    // Our calibration holds no moving-light model, so there is no pan and
    // tilt correction to apply here.
    f.set_pan(std::clamp(q, std::min(pmin, pmax), std::max(pmin, pmax)));
    f.set_tilt(std::clamp(tt, std::min(tmin, tmax), std::max(tmin, tmax)));

    double zmin, zmax;
    f.get_zoom_range(zmin, zmax);
    if (key.fix_target_diameter_ > 0.0 && zmax != zmin) {
        double beam = 2.0 * std::atan2(key.fix_target_diameter_ * 0.5, d) * to_degrees;
        beam = std::clamp(beam, std::min(zmin, zmax), std::max(zmin, zmax));
        f.set_zoom((beam - zmin) / (zmax - zmin));
        view.set_fovy(beam);
    }

    if (key.fix_flip_ease_in_ <= 0.0 && key.fix_flip_fade_time_ <= 0.0 && key.fix_flip_ease_out_ <= 0.0) {
        p.blocker_fade_.set_target(1.0, 0.0, 0.0);
        return;
    }
    if (p.tracker_fade_.to != 0.0 && !switched_on && p.flipping_fade_.to >= 1.0 &&
        (std::abs(p0 - w) > 90.0 || std::abs(p0 - q) > 90.0))
        p.flipping_fade_.set_target(0.0, key.fix_flip_ease_out_, 0.0);
    if (p.flipping_fade_.progress() >= 1.0 && p.flipping_fade_.to <= 0.0) {
        f.set_pan(w);
        f.set_tilt(u);
        p.flipping_fade_.set_target(1.0, key.fix_flip_ease_in_, key.fix_flip_fade_time_);
    }
}

} // namespace

double nearest_angle_in_range(double a, double reference, double lo, double hi)
{
    double best = a;
    double best_distance = std::numeric_limits<double>::max();
    if (!std::isfinite(a) || !std::isfinite(reference) || !std::isfinite(lo) || !std::isfinite(hi) || lo > hi)
        return a;
    // The candidates are a + k 360, looked at for k = 0, 1, ... and then
    // k = -1, -2, ...; only those next to the reference (taken into the
    // range) can be nearest, so only they are looked at, in that order, and
    // a range of any width takes three steps each way.
    const double kr = std::round((std::clamp(reference, lo, hi) - a) / 360.0);
    auto take = [&](double k) {
        const double c = a + k * 360.0;
        if (c < lo || c > hi)
            return;
        if (std::abs(c - reference) < best_distance) {
            best_distance = std::abs(c - reference);
            best = c;
        }
    };
    for (double k = std::max(0.0, kr - 1.0); k <= kr + 1.0; k += 1.0)
        take(k);
    for (double k = std::min(-1.0, kr + 1.0); k >= kr - 1.0; k -= 1.0)
        take(k);
    return best;
}

double combined_fade(const projector& p)
{
    return std::min({p.blocker_fade_.value(), p.tracker_fade_.value(), p.flipping_fade_.value()});
}

std::string fade_status_text(const projector& p, bool tracking_enabled)
{
    if (!tracking_enabled)
        return "Tracking Disabled";
    struct fade_texts {
        const fade_value& fade;
        const char* off;
        const char* out;
        const char* in;
    };
    const fade_texts fades[] = {
        {p.blocker_fade_, "Blocker : 0%", "Blocker - fading-out :", "No blocker - fading-in :"},
        {p.flipping_fade_, "Flipping : 0%", "Flipping - fading-out :", "Flipping - fading-in :"},
        {p.tracker_fade_, "Tracker out : 0%", "Tracker out - fading-out :", "Tracker in - fading-in :"},
    };
    for (const fade_texts& f : fades) {
        const double v = f.fade.value();
        if (f.fade.progress() >= 1.0) {
            if (v <= 0.0)
                return f.off;
            continue;
        }
        std::ostringstream os;
        os << (f.fade.to < f.fade.from ? f.out : f.in) << " " << static_cast<int>(std::lround(v * 100.0)) << "%";
        return os.str();
    }
    return "Ok - 100%";
}

void sg_ui::fixture_tracking()
{
    scene_graph* sg = get_scene_graph();
    if (!sg)
        return;
    io::dmx::dmx_manager& dmx = io::dmx::dmx_manager::instance();
    const bool first_pass = fixture_tracking_state_.empty();
    for (primitive* prim : sg->get_projector_list(true, false, true)) {
        auto* p = dynamic_cast<projector*>(prim);
        projector_animation_key* key = p ? get_current_projector_key(*p) : nullptr;
        view_control* view = key ? key->get_current_view_control() : nullptr;
        if (!view)
            continue;
        const std::int32_t fix_id = key->fix_id_;

        // 1. DMX mode and the DMX switch-on of tracking.
        dmx.apply_dmx_mode(fix_id);
        if (!key->fix_st_enable_) {
            const fixture_control c = dmx.find_fixture_control(fix_id, "Dravel", io::dmx::control_enable_tracking);
            if (c.type >= 0 && dmx.is_input_control(fix_id, c.break_group))
                key->fix_st_enable_ = c.value > 0.0;
        }
        const bool use_fixture = key->fix_st_enable_ || p->enable_shading_;

        // 2. Take the fixture out of the manager.
        std::unique_ptr<fixture> taken;
        if (use_fixture) {
            profile_scope section("sg_ui::render() - fixture_tracking CLONE");
            taken = dmx.create_fixture(fix_id);
            if (taken) {
                taken->set_id(fix_id);
                if (!dmx.swap_fixture(fix_id, *taken))
                    taken.reset();
            }
        }

        // 3. Pre-check.
        bool switched_on = false;
        {
            profile_scope section("sg_ui::render() - fixture_tracking PreCheck");
            fixture_tracking_state& state = fixture_tracking_state_[p->get_id()];
            auto io_mode = [&](std::int32_t group) {
                return taken ? taken->get_io_mode(group) : dmx.get_fixture_io_mode(fix_id, group);
            };
            auto fill = [&] {
                if (taken)
                    taken->fill_outputs(dmx.get_dmx_fill());
                else
                    dmx.fill_fixture_outputs(fix_id);
            };
            const bool io_modes_on = config_singleton::get_toggle(io_modes_toggle);
            if (first_pass) {
                state.last_tracking_enabled = key->fix_st_enable_;
                if (io_modes_on)
                    for (std::int32_t j = 1; j <= 8; ++j)
                        state.io_modes[j] = io_mode(j);
            }
            if (key->fix_st_enable_ != state.last_tracking_enabled) {
                if (!key->fix_st_enable_)
                    fill();
                switched_on = key->fix_st_enable_;
                state.last_tracking_enabled = key->fix_st_enable_;
            }
            if (io_modes_on) {
                for (std::int32_t j = 1; j <= 8; ++j) {
                    const std::int32_t mode = io_mode(j);
                    std::int32_t& before = state.io_modes[j];
                    if (mode != before && !key->fix_st_enable_ && before == 1 && mode == 2)
                        fill();
                    before = mode;
                }
            }
            if (key->fix_target_diameter_ == 0.0 && state.last_target_diameter > 0.0 && taken) {
                const fixture_control* zoom = taken->find("Moving Light", io::dmx::control_zoom);
                if (zoom && taken->is_output_control(zoom->break_group))
                    view->set_fovy(zoom->inverted ? zoom->min : zoom->max);
            }
            state.last_target_diameter = key->fix_target_diameter_;
        }
        if (!taken)
            continue;

        bool has_target = false;
        vec3 target{0.0, 0.0, 0.0};
        {
            profile_scope section("sg_ui::render() - fixture_tracking Processing");
            // 4. Controls.
            for (fixture_control& c : taken->controls())
                exchange_control(c, taken->is_input_control(c.break_group), taken->is_output_control(c.break_group),
                                 *p, *key, *view, *sg);

            // 5. Aiming.
            if (key->fix_st_enable_) {
                const vec3 dir = key->fix_direction_;
                const vec3 up0 = key->fix_up_vector_;
                const vec3 side0 = cross(up0, dir);
                const vec3 forward0 = cross(side0, up0);
                const vec3 dn = normalised_if_long(dir);
                const vec3 side = normalised_if_long(side0);
                const vec3 up = normalised_if_long(up0);
                const vec3 forward = normalised_if_long(forward0);
                const double ref_pan = std::atan2(dot(forward, dn), dot(side, dn)) * to_degrees;
                const double sd = dot(side, dn), fd = dot(forward, dn);
                const double ref_tilt = std::atan2(std::sqrt(sd * sd + fd * fd), dot(up, dn)) * to_degrees;

                if (key->fix_track_mode_ == 0 && key->fix_screen_id_ >= 0) {
                    primitive* t = sg->get_primitive(key->fix_screen_id_);
                    if (t && t->is_type_of(object_type)) {
                        has_target = true;
                        target = translation_of(t->get_world_matrix(true));
                    }
                }
                if (has_target) {
                    // Our projector's own transform is its view's pose: the
                    // beam's rest frame is the mount (the parent) times the
                    // view's frame, without the yoke's pan and tilt.
                    const affine3x4 beam = compose(p->get_parent_world_matrix(true), view->frame_);
                    const vec3 local = math::transform_point(beam.inverse(), target);
                    aim(*taken, *p, *key, *view, side, up, forward, ref_pan, ref_tilt, local, switched_on);
                } else if (key->tracker_lost_fade_out_ > 0.0 && p->type() == moving_light_type &&
                           p->tracker_fade_.to != 0.0) {
                    p->tracker_fade_.set_target(0.0, key->tracker_lost_fade_out_, 0.0);
                    sg->primitive_change_listeners.emit();
                }
                taken->set_dimmer(p->get_opacity() * combined_fade(*p));
                if (config_singleton::get_toggle(dev_mode_debug_toggle))
                    log_info("sg_ui") << "ML " << p->get_label() << " Fade : "
                                      << fade_status_text(*p, key->fix_st_enable_);
            }

            // 6. The fixture's pan and tilt back into the view.
            double pmin, pmax, tmin, tmax;
            taken->get_control_ranges(pmin, pmax, tmin, tmax);
            double pan = taken->get_pan();
            if (taken->clockwise_panning())
                pan = -pan;
            if (taken->pan_inverted())
                pan = pmax - (pan - pmin);
            double tilt = taken->get_tilt();
            if (taken->tilt_inverted())
                tilt = tmax - (tilt - tmin);
            view->pan_ = pan * pi / 180.0;
            view->tilt_ = (tilt + 90.0) * pi / 180.0;

            // 7. The view's distance follows the target.
            if (has_target) {
                const vec3 eye = translation_of(p->get_world_matrix(true));
                const vec3 off{eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
                const double d = length(off);
                const double k = view->distance_ == 0.0 ? 1.0 : view->distance_;
                view->pyramid_length_ = d / k * view->pyramid_length_;
                view->distance_ = d;
            }
        }

        // 8. Put the processed fixture back.
        profile_scope section("sg_ui::render() - fixture_tracking COPY");
        dmx.swap_fixture(fix_id, *taken);
    }
}

} // namespace kesa::sg
