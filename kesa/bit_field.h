// A flag word addressed by a small enumeration of bit numbers, with every
// bit access checked.
#pragma once

#include <cstdint>

#include "kesa/kesa_utils.h"

namespace kesa {

/// Bit n of the value has the weight 2^n. An index outside the value's bits
/// is reported through an assertion and otherwise ignored.
template <class T = std::uint32_t, class Index = std::uint8_t>
class bit_field {
public:
    constexpr bit_field() = default;
    constexpr explicit bit_field(T value) : value_(value) {}

    T value() const { return value_; }
    void set_value(T value) { value_ = value; }

    /// The bit's value; false for a bad index.
    bool get_bit_value(Index bit) const
    {
        if (!check(bit, 29, "bit_field::get_bit_value : invalid bit index"))
            return false;
        return (value_ >> position(bit)) & T(1);
    }

    void set_bit_value(Index bit) { set_bit_value(bit, true); }

    /// Sets the bit when `on`, clears it otherwise.
    void set_bit_value(Index bit, bool on)
    {
        if (!check(bit, 41, "bit_field::set_bit_value : invalid bit index"))
            return;
        const T mask = T(1) << position(bit);
        value_ = on ? T(value_ | mask) : T(value_ & ~mask);
    }

    /// Sets both bits; a bad index skips only its own bit.
    void set_bit_values(Index bit1, Index bit2)
    {
        set_bit_value(bit1, true);
        set_bit_value(bit2, true);
    }

    /// Returns the bit and clears it.
    bool take_bit_value(Index bit)
    {
        const bool was = get_bit_value(bit);
        set_bit_value(bit, false);
        return was;
    }

    bool operator==(const bit_field&) const = default;

private:
    static int position(Index bit) { return static_cast<int>(bit); }

    static bool check(Index bit, unsigned line, const char* message)
    {
        const int b = position(bit);
        return report_assertion(b >= 0 && b < static_cast<int>(sizeof(T)) * 8, "bit < (int)sizeof( type ) * 8",
                                "kesa/bit_field", line, message);
    }

    T value_ = 0;
};

} // namespace kesa
