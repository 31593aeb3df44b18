// A small ProRes frame builder for hand-made test frames: flat pictures made
// of DC-only blocks, with every header field under the test's control.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace prores_test {

/// Appends bits most significant first.
class bit_writer {
public:
    void put(std::uint64_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    void bit(int b)
    {
        if (used_ % 8 == 0)
            bytes_.push_back(0);
        if (b)
            bytes_.back() |= std::uint8_t(0x80 >> (used_ % 8));
        ++used_;
    }
    /// Writes `value` in the code of `descriptor` (Rice order bits 7-5,
    /// exp-Golomb order bits 4-2, switch bits 1-0).
    void codeword(std::uint64_t value, std::uint8_t descriptor)
    {
        const int k = descriptor >> 5, e = (descriptor >> 2) & 7, s = descriptor & 3;
        if (value < (std::uint64_t(s + 1) << k)) {
            put(0, int(value >> k));
            bit(1);
            put(value & ((1u << k) - 1), k);
            return;
        }
        const std::uint64_t u = value - (std::uint64_t(s + 1) << k) + (std::uint64_t(1) << e);
        const int length = 64 - __builtin_clzll(u);
        put(0, length - e + s);
        put(u, length);
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

struct frame_params {
    int width = 64;
    int height = 32;
    int chroma_format = 2;
    int interlace = 0;
    int alpha_type = 0;
    int version = 0;
    bool compact = false;
    int log2_slice_mbs = 0;
    int luma_dc = 1600; ///< with quantiser 1 and the default matrix: sample 50 (code 178) at 8 bits
    int chroma_dc = 0;
    int second_luma_dc = 1600; ///< luma DC of the second picture of an interlaced frame
};

/// The DC-only data of one component: `blocks` blocks of the same DC.
inline std::vector<std::uint8_t> flat_component(int blocks, int dc)
{
    bit_writer w;
    w.codeword(dc >= 0 ? std::uint64_t(2 * dc) : std::uint64_t(-2 * dc - 1), 0xB8);
    for (int b = 1; b < blocks; ++b)
        w.codeword(0, b == 1 ? 0x70 : 0x04); // difference 0
    return w.bytes();
}

inline void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x)
{
    v[at] = std::uint8_t(x >> 8);
    v[at + 1] = std::uint8_t(x);
}
inline void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x)
{
    put16(v, at, x >> 16);
    put16(v, at + 2, x & 0xFFFF);
}

/// Builds a frame; `edit_slice` may change a slice's bytes (slice number,
/// bytes) before it is placed.
inline std::vector<std::uint8_t> build_frame(const frame_params& p,
                                             const std::function<void(int, std::vector<std::uint8_t>&)>& edit_slice = {})
{
    std::vector<std::uint8_t> f;
    if (p.compact) {
        f.assign(24, 0);
        f[4] = 0x01;
        f[5] = 0x12;
        put16(f, 6, std::uint32_t(p.width));
        put16(f, 8, std::uint32_t(p.height));
        f[16] = p.interlace == 0 ? 0 : (p.interlace == 2 ? 0x4E : 0x41);
        f[17] = std::uint8_t(p.chroma_format << 6);
        f[20] = 1;
    } else {
        f.assign(28, 0);
        f[4] = 'i', f[5] = 'c', f[6] = 'p', f[7] = 'f';
        put16(f, 8, 20);
        f[11] = std::uint8_t(p.version);
        put16(f, 16, std::uint32_t(p.width));
        put16(f, 18, std::uint32_t(p.height));
        f[20] = std::uint8_t((p.chroma_format << 6) | (p.interlace << 2));
        f[24] = 1;
        f[25] = std::uint8_t(p.alpha_type);
    }
    const int pictures = p.interlace ? 2 : 1;
    const int mb_width = (p.width + 15) / 16;
    const int chroma_blocks = p.chroma_format == 3 ? 4 : 2;
    int slice_number = 0;
    for (int picture = 0; picture < pictures; ++picture) {
        const int rows = p.interlace ? (picture == (p.interlace == 1 ? 0 : 1) ? (p.height + 1) / 2 : p.height / 2)
                                     : p.height;
        const int mb_height = (rows + 15) / 16;
        std::vector<int> slice_mbs;
        for (int left = mb_width, size = 1 << p.log2_slice_mbs; left > 0;) {
            while (size > left)
                size >>= 1;
            slice_mbs.push_back(size);
            left -= size;
        }
        std::vector<std::vector<std::uint8_t>> slices;
        for (int y = 0; y < mb_height; ++y)
            for (int mbs : slice_mbs) {
                const int header = p.alpha_type ? 8 : 6;
                const auto luma = flat_component(4 * mbs, picture == 0 ? p.luma_dc : p.second_luma_dc);
                const auto chroma = flat_component(chroma_blocks * mbs, p.chroma_dc);
                std::vector<std::uint8_t> s(std::size_t(header), 0);
                s[0] = std::uint8_t(header << 3);
                s[1] = 1;
                put16(s, 2, std::uint32_t(luma.size()));
                put16(s, 4, std::uint32_t(chroma.size()));
                if (p.alpha_type)
                    put16(s, 6, std::uint32_t(chroma.size()));
                s.insert(s.end(), luma.begin(), luma.end());
                s.insert(s.end(), chroma.begin(), chroma.end());
                s.insert(s.end(), chroma.begin(), chroma.end());
                if (edit_slice)
                    edit_slice(slice_number, s);
                ++slice_number;
                slices.push_back(std::move(s));
            }
        std::vector<std::uint8_t> pic(8, 0);
        pic[0] = 8 << 3;
        pic[7] = std::uint8_t(p.log2_slice_mbs << 4);
        for (const auto& s : slices) {
            pic.push_back(std::uint8_t(s.size() >> 8));
            pic.push_back(std::uint8_t(s.size()));
        }
        for (const auto& s : slices)
            pic.insert(pic.end(), s.begin(), s.end());
        put32(pic, 1, std::uint32_t(pic.size()));
        f.insert(f.end(), pic.begin(), pic.end());
    }
    put32(f, 0, std::uint32_t(f.size()));
    return f;
}

} // namespace prores_test
