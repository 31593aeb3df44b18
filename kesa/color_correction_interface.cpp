#include "kesa/color_correction_interface.h"

namespace kesa {

namespace {
constexpr std::int32_t clip_target = 1;
}

color_correction_interface::entry color_correction_interface::new_cc()
{
    auto e = std::make_shared<color_correction_data>(clip_target);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.insert(e);
    return e;
}

color_correction_interface::entry color_correction_interface::create_cc(const entry& source)
{
    if (!source)
        return new_cc();
    auto e = std::make_shared<color_correction_data>(*source);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.insert(e);
    return e;
}

void color_correction_interface::destroy_cc(const entry& e)
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(e);
}

bool color_correction_interface::has_cc(const entry& e) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.count(e) != 0;
}

std::size_t color_correction_interface::entry_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

} // namespace kesa
