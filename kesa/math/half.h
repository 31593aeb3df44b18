// 16-bit floating-point value (IEEE 754 binary16), the element type of HDR
// pictures. Same bits as the half type of the EXR and GL libraries, so
// buffers of it are handed to them as they are.
#pragma once

#include <cstdint>
#include <cstring>

namespace kesa {

/// A binary16 value; converts to and from float with rounding to nearest even.
class half {
public:
    /// Uninitialised, like the other element types (`half{}` is zero).
    half() = default;
    half(float value) : bits_(from_float(value)) {}

    operator float() const { return to_float(bits_); }

    static half from_bits(std::uint16_t bits)
    {
        half h;
        h.bits_ = bits;
        return h;
    }
    std::uint16_t bits() const { return bits_; }

    friend bool operator==(half a, half b) { return a.bits_ == b.bits_; }

    static std::uint16_t from_float(float value)
    {
        std::uint32_t f;
        std::memcpy(&f, &value, 4);
        const std::uint32_t sign = (f >> 16) & 0x8000u;
        const std::uint32_t abs = f & 0x7FFFFFFFu;
        if (abs >= 0x7F800000u) // infinity or NaN (NaN keeps a payload bit)
            return static_cast<std::uint16_t>(sign | 0x7C00u | (abs > 0x7F800000u ? 0x200u | (abs >> 13) : 0u));
        if (abs >= 0x477FF000u) // rounds to beyond the largest finite half
            return static_cast<std::uint16_t>(sign | 0x7C00u);
        if (abs < 0x38800000u) { // below the smallest normal half: subnormal or zero
            if (abs < 0x33000000u)
                return static_cast<std::uint16_t>(sign);
            const std::uint32_t exponent = abs >> 23;
            const std::uint32_t mantissa = (abs & 0x7FFFFFu) | 0x800000u;
            const std::uint32_t shift = 126 - exponent; // 14..24
            std::uint32_t result = mantissa >> shift;
            const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
            const std::uint32_t halfway = 1u << (shift - 1);
            if (rest > halfway || (rest == halfway && (result & 1u)))
                ++result;
            return static_cast<std::uint16_t>(sign | result);
        }
        std::uint32_t result = abs - 0x38000000u; // rebias the exponent (127 -> 15)
        const std::uint32_t rest = result & 0x1FFFu;
        result >>= 13;
        if (rest > 0x1000u || (rest == 0x1000u && (result & 1u)))
            ++result;
        return static_cast<std::uint16_t>(sign | result);
    }

    static float to_float(std::uint16_t h)
    {
        const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
        std::uint32_t exponent = (h >> 10) & 0x1Fu;
        std::uint32_t mantissa = h & 0x3FFu;
        std::uint32_t f;
        if (exponent == 0x1Fu) {
            f = sign | 0x7F800000u | (mantissa << 13);
        } else if (exponent != 0) {
            f = sign | ((exponent + 112u) << 23) | (mantissa << 13);
        } else if (mantissa == 0) {
            f = sign;
        } else { // subnormal half: normalise
            exponent = 113;
            while (!(mantissa & 0x400u)) {
                mantissa <<= 1;
                --exponent;
            }
            f = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
        }
        float value;
        std::memcpy(&value, &f, 4);
        return value;
    }

private:
    std::uint16_t bits_;
};

static_assert(sizeof(half) == 2);

} // namespace kesa
