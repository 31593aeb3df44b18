// The destination format table, the input chain and the row-size rule.
#include <algorithm>
#include <cstring>
#include <limits>

#include "kesa/prores/prores_types.h"

namespace kesa::prores {

namespace {

constexpr format_info formats[] = {
    {prores_format_argb32, 4, 1, 13, 1}, {prores_format_bgra, 4, 1, 13, 1}, {prores_format_r10k, 4, 1, 13, 0},
    {prores_format_b64a, 8, 1, 13, 2},   {prores_format_l302, 4, 1, 13, 0}, {prores_format_n302, 4, 1, 13, 0},
    {prores_format_r210, 4, 1, 13, 0},   {prores_format_r408, 4, 1, 8, 1},  {prores_format_r4fl, 16, 1, 13, 4},
    {prores_format_v210, 8, 3, 10, 0},   {prores_format_v216, 4, 1, 13, 0}, {prores_format_v408, 4, 1, 8, 1},
    {prores_format_w216, 4, 1, 10, 0},   {prores_format_y408, 4, 1, 8, 1},  {prores_format_y416, 8, 1, 13, 2},
    {prores_format_2vuy, 2, 1, 8, 0},    {prores_format_yuvs, 2, 1, 0, 0},
};

} // namespace

const format_info* find_format(std::uint32_t fourcc)
{
    for (const auto& f : formats)
        if (f.fourcc == fourcc)
            return &f;
    return nullptr;
}

std::int32_t prores_min_row_bytes(std::int32_t width, std::uint32_t pixel_format, std::int32_t scale)
{
    const format_info* f = find_format(pixel_format);
    if (!f || width < 0)
        return 0;
    std::int64_t bytes = 0;
    if (pixel_format == prores_format_v210) {
        bytes = (std::int64_t(width) + 47) / 48 * 128;
    } else {
        const std::int64_t w16 = (std::int64_t(width) + 15) / 16 * 16;
        const std::int64_t divisor = scale == 2 ? 2 : 1;
        bytes = (f->bytes_per_pixel * (w16 / divisor) + 15) / 16 * 16;
    }
    if (bytes > std::numeric_limits<std::int32_t>::max())
        return 0;
    return std::int32_t(bytes);
}

byte_chain::byte_chain(const prores_byte_buffer* first) : first_(first)
{
    for (auto* link = first; link; link = link->next)
        total_ += std::max<std::int64_t>(link->size, 0);
}

std::uint8_t byte_chain::byte_at(std::int64_t offset) const
{
    if (offset < 0)
        return 0;
    for (auto* link = first_; link; link = link->next) {
        const std::int64_t size = std::max<std::int64_t>(link->size, 0);
        if (offset < size)
            return link->data[offset];
        offset -= size;
    }
    return 0;
}

std::uint32_t byte_chain::be16(std::int64_t offset) const
{
    return (std::uint32_t(byte_at(offset)) << 8) | byte_at(offset + 1);
}

std::uint32_t byte_chain::be32(std::int64_t offset) const
{
    return (be16(offset) << 16) | be16(offset + 2);
}

const std::uint8_t* byte_chain::span(std::int64_t offset, std::int64_t size, std::vector<std::uint8_t>& scratch) const
{
    std::int64_t skip = offset;
    for (auto* link = first_; link; link = link->next) {
        const std::int64_t link_size = std::max<std::int64_t>(link->size, 0);
        if (skip < link_size) {
            if (skip + size <= link_size)
                return link->data + skip;
            break;
        }
        skip -= link_size;
    }
    // The bytes straddle links: gather them into one block.
    scratch.resize(std::size_t(std::max<std::int64_t>(size, 1)));
    std::int64_t copied = 0;
    skip = offset;
    for (auto* link = first_; link && copied < size; link = link->next) {
        const std::int64_t link_size = std::max<std::int64_t>(link->size, 0);
        if (skip >= link_size) {
            skip -= link_size;
            continue;
        }
        const std::int64_t n = std::min(link_size - skip, size - copied);
        std::memcpy(scratch.data() + copied, link->data + skip, std::size_t(n));
        copied += n;
        skip = 0;
    }
    std::memset(scratch.data() + copied, 0, std::size_t(size - copied));
    return scratch.data();
}

} // namespace kesa::prores
