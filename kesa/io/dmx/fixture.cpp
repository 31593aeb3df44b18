#include "kesa/io/dmx/fixture.h"

#include <algorithm>
#include <utility>

namespace kesa::io::dmx {

namespace {

double clamp_to(const fixture_control& c, double v)
{
    const double lo = std::min(c.min, c.max);
    const double hi = std::max(c.min, c.max);
    return std::clamp(v, lo, hi);
}

} // namespace

fixture::fixture(std::string type_name) : type_name_(std::move(type_name)) {}

fixture::~fixture() = default;

std::unique_ptr<fixture> fixture::create_default() const { return std::make_unique<fixture>(type_name_); }

void fixture::swap_state(fixture& other)
{
    std::swap(*this, other);
}

fixture_control& fixture::add_control(const fixture_control& c)
{
    controls_.push_back(c);
    return controls_.back();
}

fixture_control* fixture::find(const std::string& category, std::int32_t type)
{
    for (fixture_control& c : controls_)
        if (c.type == type && c.category == category)
            return &c;
    return nullptr;
}

fixture_control* fixture::find_type(std::int32_t type)
{
    for (fixture_control& c : controls_)
        if (c.type == type)
            return &c;
    return nullptr;
}

const fixture_control* fixture::find_type(std::int32_t type) const
{
    return const_cast<fixture*>(this)->find_type(type);
}

std::int32_t fixture::get_io_mode(std::int32_t break_group) { return io_modes_.try_emplace(break_group, 1).first->second; }

bool fixture::is_input_control(std::int32_t break_group) const
{
    const auto it = io_modes_.find(break_group);
    return it != io_modes_.end() && (it->second == 1 || it->second == 3);
}

bool fixture::is_output_control(std::int32_t break_group) const
{
    const auto it = io_modes_.find(break_group);
    return it != io_modes_.end() && (it->second == 2 || it->second == 3);
}

void fixture::fill_outputs(std::uint8_t level)
{
    for (fixture_control& c : controls_) {
        if (!is_output_control(c.break_group))
            continue;
        const double l = c.inverted ? 255.0 - level : double(level);
        c.value = c.min + l / 255.0 * (c.max - c.min);
    }
}

void fixture::set_control_value(fixture_control& c, double v) { c.value = clamp_to(c, v); }

void fixture::set_control_normalised(fixture_control& c, double v) { c.value = clamp_to(c, c.min + v * (c.max - c.min)); }

void fixture::get_control_ranges(double& pan_min, double& pan_max, double& tilt_min, double& tilt_max) const
{
    pan_min = tilt_min = 0.0;
    pan_max = tilt_max = 65535.0;
    if (const fixture_control* p = find_type(control_pan))
        pan_min = p->min, pan_max = p->max;
    if (const fixture_control* t = find_type(control_tilt))
        tilt_min = t->min, tilt_max = t->max;
}

void fixture::get_zoom_range(double& zoom_min, double& zoom_max) const
{
    zoom_min = 0.0;
    zoom_max = 65535.0;
    if (const fixture_control* z = find_type(control_zoom))
        zoom_min = z->min, zoom_max = z->max;
}

double fixture::get_pan() const
{
    const fixture_control* c = find_type(control_pan);
    return c ? c->value : 0.0;
}

double fixture::get_tilt() const
{
    const fixture_control* c = find_type(control_tilt);
    return c ? c->value : 0.0;
}

void fixture::set_pan(double v)
{
    if (fixture_control* c = find_type(control_pan))
        set_control_value(*c, v);
}

void fixture::set_tilt(double v)
{
    if (fixture_control* c = find_type(control_tilt))
        set_control_value(*c, v);
}

void fixture::set_zoom(double v)
{
    if (fixture_control* c = find_type(control_zoom))
        set_control_normalised(*c, v);
}

void fixture::set_dimmer(double v)
{
    if (fixture_control* c = find_type(control_dimmer))
        c->value = c->min + v * (c->max - c->min);
}

} // namespace kesa::io::dmx
