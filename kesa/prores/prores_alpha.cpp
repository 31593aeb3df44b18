// Alpha decoding through the slice decoder's bounded bit reader.
#include "kesa/prores/prores_alpha.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "kesa/prores/prores_bit_reader.h"
#include "kesa/prores/prores_decoder.h"

namespace kesa::prores {

namespace {

std::array<std::uint8_t, 256> make_v408_table()
{
    std::array<std::uint8_t, 256> t{};
    for (int a = 0; a < 256; ++a)
        t[std::size_t(a)] = std::uint8_t(16 + std::lround(219.0 * a / 255.0));
    return t;
}

const std::array<std::uint8_t, 256> v408_table = make_v408_table();

inline std::uint32_t read_bits(bit_reader& br, int n)
{
    br.refill();
    const std::uint32_t v = br.peek(n);
    br.skip(n);
    return v;
}

// The stored form of one alpha value.
struct stored_alpha {
    std::uint8_t bytes[4];
};

stored_alpha convert(alpha_store store, std::int32_t alpha_type, std::uint32_t value)
{
    stored_alpha out{};
    const bool eight = alpha_type == 1;
    switch (store) {
    case alpha_store::byte:
        out.bytes[0] = std::uint8_t(eight ? value : (value * 65281u + (1u << 23)) >> 24);
        break;
    case alpha_store::byte_v408:
        out.bytes[0] = eight ? v408_table[value & 255] : std::uint8_t(16 + ((value * 56065u + (1u << 23)) >> 24));
        break;
    case alpha_store::word: {
        const std::uint16_t w = std::uint16_t(eight ? value * 257u : value);
        std::memcpy(out.bytes, &w, 2);
        break;
    }
    case alpha_store::real: {
        // The product in double precision, rounded once to single.
        const float f = float(double(value) * (eight ? 1.0 / 255.0 : 1.0 / 65535.0));
        std::memcpy(out.bytes, &f, 4);
        break;
    }
    case alpha_store::none:
        break;
    }
    return out;
}

// Where the next sample goes: a row and a column, a run continuing on the next row.
struct plane_cursor {
    std::uint8_t* row;
    std::int64_t row_bytes;
    std::int32_t width;
    std::int32_t x = 0;

    template <int Bytes>
    void put(const stored_alpha& a, std::int64_t count)
    {
        while (count > 0) {
            const std::int64_t n = std::min<std::int64_t>(count, width - x);
            std::uint8_t* p = row + std::int64_t(x) * Bytes;
            for (std::int64_t i = 0; i < n; ++i)
                std::memcpy(p + i * Bytes, a.bytes, Bytes);
            count -= n;
            x += std::int32_t(n);
            if (x == width) {
                x = 0;
                row += row_bytes;
            }
        }
    }
};

} // namespace

alpha_store alpha_store_for(std::uint32_t fourcc, std::int32_t alpha_type)
{
    if (alpha_type != 1 && alpha_type != 2)
        return alpha_store::none;
    switch (fourcc) {
    case prores_format_argb32:
    case prores_format_bgra:
    case prores_format_r408:
    case prores_format_y408: return alpha_store::byte;
    case prores_format_v408: return alpha_store::byte_v408;
    case prores_format_b64a:
    case prores_format_y416: return alpha_store::word;
    case prores_format_r4fl: return alpha_store::real;
    default: return alpha_store::none;
    }
}

int alpha_sample_bytes(alpha_store store)
{
    switch (store) {
    case alpha_store::byte:
    case alpha_store::byte_v408: return 1;
    case alpha_store::word: return 2;
    case alpha_store::real: return 4;
    default: return 0;
    }
}

void decode_alpha(const std::uint8_t* data, std::size_t size, std::int32_t alpha_type, alpha_store store,
                  std::uint8_t* plane, std::int64_t row_bytes, std::int32_t width, std::int32_t rows)
{
    if (store == alpha_store::none || width <= 0 || rows <= 0)
        return;
    const int bits = alpha_type == 1 ? 8 : 16;
    const std::uint32_t mask = (1u << bits) - 1;
    const std::int64_t total = std::int64_t(width) * rows;
    bit_reader br(data, size);
    std::uint32_t value = mask;
    std::int64_t written = 0;
    plane_cursor cursor{plane, row_bytes, width};
    while (written < total) {
        std::uint32_t diff;
        if (read_bits(br, 1)) {
            diff = read_bits(br, bits);
        } else {
            const std::uint32_t v = read_bits(br, bits == 8 ? 4 : 7);
            const std::uint32_t magnitude = (v + 2) >> 1;
            diff = (v & 1) ? 0u - magnitude : magnitude;
        }
        value = (value + diff) & mask;
        std::int64_t count = 1;
        if (!read_bits(br, 1)) {
            std::uint32_t r = read_bits(br, 4);
            if (r == 0)
                r = read_bits(br, 11);
            count = std::int64_t(r) + 1;
        }
        count = std::min(count, total - written); // a run never passes the plane's end
        const stored_alpha a = convert(store, alpha_type, value);
        switch (alpha_sample_bytes(store)) {
        case 1: cursor.put<1>(a, count); break;
        case 2: cursor.put<2>(a, count); break;
        default: cursor.put<4>(a, count); break;
        }
        written += count;
    }
}

} // namespace kesa::prores
