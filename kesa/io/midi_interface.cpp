#include "kesa/io/midi_interface.h"

namespace kesa::io {

midi_interface& midi_interface::instance()
{
    static midi_interface m;
    return m;
}

std::int64_t midi_interface::current_time_code(std::int32_t input) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = time_codes_.find(input);
    return it == time_codes_.end() ? 0 : it->second;
}

void midi_interface::set_time_code(std::int32_t input, std::int64_t packed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    time_codes_[input] = packed;
}

void midi_interface::remove_input(std::int32_t input)
{
    std::lock_guard<std::mutex> lock(mutex_);
    time_codes_.erase(input);
}

} // namespace kesa::io
