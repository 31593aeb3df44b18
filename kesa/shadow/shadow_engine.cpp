#include "kesa/shadow/shadow_engine.h"

#include <sstream>

namespace kesa::shadow {

void shadow_engine::apply_mask(std::uint32_t& mask, std::uint32_t value, bool add, bool replace)
{
    const std::uint32_t base = replace ? 0u : mask;
    mask = add ? (base | value) : (base & ~value);
}

void shadow_engine::update_pt(std::uint32_t value, bool add, bool replace)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    apply_mask(play_mask_, value, add, replace);
}

void shadow_engine::update_rt(std::uint32_t value, bool add, bool replace)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    apply_mask(record_mask_, value, add, replace);
}

void shadow_engine::set_pio(std::int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pio_ = value;
}

void shadow_engine::set_dmx_address_filter(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    dmx_address_filter_ = text;
    ranges_.clear();
    std::istringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        if (part.empty())
            continue;
        const auto dash = part.find('-');
        if (dash == std::string::npos)
            ranges_.emplace_back(part, part);
        else
            ranges_.emplace_back(part.substr(0, dash), part.substr(dash + 1));
    }
}

std::uint32_t shadow_engine::play_mask() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return play_mask_;
}

std::uint32_t shadow_engine::record_mask() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return record_mask_;
}

std::int32_t shadow_engine::pio() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return pio_;
}

std::string shadow_engine::dmx_address_filter() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return dmx_address_filter_;
}

std::vector<std::pair<std::string, std::string>> shadow_engine::dmx_address_ranges() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return ranges_;
}

void shadow_engine::clear()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data_.clear();
}

std::size_t shadow_engine::data_size() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return data_.size();
}

} // namespace kesa::shadow
