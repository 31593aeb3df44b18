// The bounded bit reader of the slice and alpha decoders: most significant
// bit first, never reads past the component's last byte, needs no alignment
// and returns zero bits beyond the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kesa::prores {

class bit_reader {
public:
    bit_reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) { refill(); }

    /// Makes at least 33 bits visible (zeros past the end count as bits).
    void refill()
    {
        if (count_ > 32)
            return;
        if (end_ - p_ >= 4) {
            std::uint32_t w;
            std::memcpy(&w, p_, 4);
            p_ += 4;
            cache_ |= std::uint64_t(__builtin_bswap32(w)) << (32 - count_);
            count_ += 32;
            return;
        }
        while (p_ < end_ && count_ <= 56) {
            cache_ |= std::uint64_t(*p_++) << (56 - count_);
            count_ += 8;
        }
        if (p_ == end_)
            count_ = 64; // only zeros follow
    }

    /// The next `n` bits (1..32) without consuming them; call after refill.
    std::uint32_t peek(int n) const { return std::uint32_t(cache_ >> (64 - n)); }
    /// Consumes `n` visible bits (n <= 33 after a refill).
    void skip(int n)
    {
        cache_ <<= n;
        count_ -= n;
    }
    /// True when the next 32 bits are all zero (the end of a component).
    bool at_zero_run() const { return (cache_ >> 32) == 0; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::uint64_t cache_ = 0;
    int count_ = 0;
};

} // namespace kesa::prores
