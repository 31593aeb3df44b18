#include "kesa/io/dmx/dmx_manager.h"

#include <cmath>

namespace kesa::io::dmx {

fixture* dmx_manager::find_locked(std::int32_t fixture_id)
{
    for (const auto& f : fixtures_)
        if (f->id() == fixture_id)
            return f.get();
    return nullptr;
}

void dmx_manager::add_fixture(std::unique_ptr<fixture> f)
{
    if (!f)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& existing : fixtures_) {
        if (existing->id() == f->id()) {
            existing = std::move(f);
            return;
        }
    }
    fixtures_.push_back(std::move(f));
}

void dmx_manager::remove_all_fixtures()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    fixtures_.clear();
}

void dmx_manager::apply_dmx_mode(std::int32_t fixture_id)
{
    with_fixture(fixture_id, [](fixture& f) {
        const fixture_control* c = f.find_type(control_dmx_mode);
        if (!c || !(c->value > 0.0) || c->break_group == 1 || !f.is_input_control(c->break_group))
            return;
        if (std::abs(c->value - 1.0) < 0.5)
            f.set_io_mode(1, 0);
        else if (std::abs(c->value - 2.0) < 0.5)
            f.set_io_mode(1, 1);
        else if (c->value >= 3.0)
            f.set_io_mode(1, 2);
    });
}

std::unique_ptr<fixture> dmx_manager::create_fixture(std::int32_t fixture_id)
{
    std::unique_ptr<fixture> out;
    with_fixture(fixture_id, [&](fixture& f) { out = f.create_default(); });
    return out;
}

fixture_control dmx_manager::find_fixture_control(std::int32_t fixture_id, const std::string& category,
                                                  std::int32_t type)
{
    fixture_control out;
    with_fixture(fixture_id, [&](fixture& f) {
        if (const fixture_control* c = f.find(category, type))
            out = *c;
    });
    return out;
}

double dmx_manager::get_camera_pan(std::int32_t fixture_id)
{
    double v = 0.0;
    with_fixture(fixture_id, [&](fixture& f) { v = f.get_pan(); });
    return v;
}

double dmx_manager::get_camera_tilt(std::int32_t fixture_id)
{
    double v = 0.0;
    with_fixture(fixture_id, [&](fixture& f) { v = f.get_tilt(); });
    return v;
}

std::uint8_t dmx_manager::get_dmx_fill()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return dmx_fill_;
}

void dmx_manager::set_dmx_fill(std::uint8_t level)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    dmx_fill_ = level;
}

std::int32_t dmx_manager::get_fixture_io_mode(std::int32_t fixture_id, std::int32_t break_group)
{
    std::int32_t mode = 0;
    with_fixture(fixture_id, [&](fixture& f) { mode = f.get_io_mode(break_group); });
    return mode;
}

void dmx_manager::get_fixture_pan_tilt_ranges(std::int32_t fixture_id, double& pan_min, double& pan_max,
                                              double& tilt_min, double& tilt_max)
{
    with_fixture(fixture_id, [&](fixture& f) { f.get_control_ranges(pan_min, pan_max, tilt_min, tilt_max); });
}

bool dmx_manager::is_input_control(std::int32_t fixture_id, std::int32_t break_group)
{
    bool input = false;
    with_fixture(fixture_id, [&](fixture& f) { input = f.is_input_control(break_group); });
    return input;
}

void dmx_manager::set_fixture_pan(std::int32_t fixture_id, double value)
{
    with_fixture(fixture_id, [&](fixture& f) {
        f.set_pan(value);
        f.update_output();
    });
}

void dmx_manager::set_fixture_tilt(std::int32_t fixture_id, double value)
{
    with_fixture(fixture_id, [&](fixture& f) {
        f.set_tilt(value);
        f.update_output();
    });
}

void dmx_manager::fill_fixture_outputs(std::int32_t fixture_id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::uint8_t level = dmx_fill_;
    with_fixture(fixture_id, [&](fixture& f) { f.fill_outputs(level); });
}

bool dmx_manager::swap_fixture(std::int32_t fixture_id, fixture& f)
{
    return with_fixture(fixture_id, [&](fixture& managed) { managed.swap_state(f); });
}

} // namespace kesa::io::dmx
