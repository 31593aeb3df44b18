#include "kesa/structured_light/structured_light.h"

#include "kesa/kesa_utils.h"

namespace kesa {

std::int32_t structured_light::code_steps() const
{
    if (!KESA_ASSERT((bool)code_))
        return 0;
    return code_->resolution_;
}

std::int32_t structured_light::code_bits() const
{
    if (!KESA_ASSERT((bool)code_))
        return 0;
    return code_->max_iteration_;
}

std::int32_t structured_light::pattern_count() const
{
    const std::int32_t bits = code_bits();
    switch (sl_pattern_mode) {
    case 1:
        return bits + shift_count();
    case 2:
    case 5:
    case 6:
        return 2 * bits;
    default:
        return bits;
    }
}

std::int32_t structured_light::shift_count() const
{
    if (!KESA_ASSERT((bool)code_))
        return 0;
    // A code without steps would divide by zero: no shift frames then.
    if (code_->resolution_ <= 0)
        return 0;
    return 2 * static_cast<std::int32_t>(static_cast<double>(projector_resolution) / code_->resolution_ + 0.5);
}

std::int32_t structured_light::frame_count() const
{
    if (sl_pattern_mode == 5 || sl_pattern_mode == 6)
        return code_ ? 2 * code_->max_iteration_ : 0;
    return pattern_count() * (horizontal_vertical ? 2 : 1) + 2 + (sl_pattern_mode == 0 ? 1 : 0);
}

std::int32_t structured_light::white_frame_index() const
{
    return pattern_count() * (horizontal_vertical ? 2 : 1) + (sl_pattern_mode == 0 ? 1 : 0);
}

} // namespace kesa
