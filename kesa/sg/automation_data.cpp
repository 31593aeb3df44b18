#include "kesa/sg/automation_data.h"

#include <atomic>

namespace kesa::sg {

namespace {
// Records are made on the main thread and by import threads.
std::atomic<std::int32_t> next_id{0};
} // namespace

automation_data::automation_data() : ad_id_(next_id.fetch_add(1))
{
    curve_interpolation_v2_.add_point({0.0, 0.0});
    curve_interpolation_v2_.control_points_.back().ease_out = {0.333333, 0.333333};
    curve_interpolation_v2_.add_point({1.0, 1.0});
    curve_interpolation_v2_.control_points_.back().ease_in = {0.666666, 0.666666};
}

std::int32_t automation_data::next_ad_id() { return next_id.load(); }

void automation_data::set_next_ad_id(std::int32_t id) { next_id.store(id); }

} // namespace kesa::sg
