#include "kesa/structured_light/marker_code_settings.h"

namespace kesa {

marker_code_settings& marker_code_settings::instance()
{
    static marker_code_settings settings;
    return settings;
}

std::int32_t marker_code_settings::code_length() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return code_length_;
}

void marker_code_settings::set_code_length(std::int32_t bits)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    code_length_ = bits;
}

std::int32_t marker_code_settings::decoding_window() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return decoding_window_;
}

void marker_code_settings::set_decoding_window(std::int32_t frames)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    decoding_window_ = frames;
}

} // namespace kesa
