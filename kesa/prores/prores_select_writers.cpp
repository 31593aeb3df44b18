// Writer selection: per frame, the writer pair, direct or intermediate mode
// and the bytes per macroblock, from the destination FourCC, the source
// chroma format, the level pair and whether alpha is decoded.
#include "kesa/prores/prores_writers.h"

namespace kesa::prores {

namespace {

bool is_422_rgb(std::uint32_t fourcc)
{
    return fourcc == prores_format_argb32 || fourcc == prores_format_bgra || fourcc == prores_format_r10k ||
           fourcc == prores_format_b64a || fourcc == prores_format_l302 || fourcc == prores_format_n302 ||
           fourcc == prores_format_r210;
}

// The family's member for the written FourCC; families that are not built
// yet answer an empty pair.
writer_pair family_member(std::uint32_t written, bool chroma_444, std::int32_t h_level, std::int32_t v_level,
                          bool alpha_wanted, bool intermediate, bool& streaming)
{
    streaming = false;
    if (written == prores_format_2vuy)
        return select_2vuy_writers(chroma_444, h_level, v_level);
    if (written == prores_format_y408 || written == prores_format_r408 || written == prores_format_v408)
        return select_aycbcr8_writers(written, chroma_444, alpha_wanted, h_level, v_level);
    if (h_level != 0 || v_level != 0)
        return {}; // the other families serve full size only
    if (written == prores_format_v216 || written == prores_format_w216) {
        // The caller's 'v216' goes out with non-temporal stores; an
        // intermediate row is read back at once and stays in the cache.
        streaming = written == prores_format_v216 && !intermediate;
        return select_16bit_422_writers(written, chroma_444, streaming);
    }
    if (written == prores_format_y416 || written == prores_format_r4fl) {
        streaming = true;
        return select_yuva_writers(written, chroma_444, alpha_wanted);
    }
    if (chroma_444) {
        const writer_pair rgb = select_444_rgb_writers(written, alpha_wanted);
        streaming = rgb.aligned != nullptr;
        return rgb;
    }
    return {};
}

} // namespace

bool prores_select_writers(const prores_pixel_buffer& destination, std::int32_t chroma_format, std::int32_t h_level,
                           std::int32_t v_level, bool alpha_wanted, writer_choice& choice)
{
    choice = writer_choice{};
    choice.destination = destination;
    choice.chroma_format = chroma_format;
    choice.alpha_wanted = alpha_wanted;
    if (chroma_format != 2 && chroma_format != 3)
        return false;
    const std::uint32_t fourcc = destination.pixel_format;
    const bool chroma_444 = chroma_format == 3;
    // 'l302' has no converter and no 4:4:4 writer: nothing could produce it.
    if (fourcc == prores_format_l302 || fourcc == prores_format_yuvs)
        return false;
    if (fourcc == prores_format_v210) {
        choice.written_fourcc = prores_format_w216;
        choice.direct = false;
    } else if (!chroma_444 && is_422_rgb(fourcc)) {
        choice.written_fourcc = prores_format_v216;
        choice.direct = false;
    } else {
        choice.written_fourcc = fourcc;
        choice.direct = true;
    }
    const format_info* written = find_format(choice.written_fourcc);
    if (!written)
        return false;
    const writer_pair pair = family_member(choice.written_fourcc, chroma_444, h_level, v_level, alpha_wanted,
                                           !choice.direct, choice.streaming);
    if (!pair.aligned || !pair.unaligned)
        return false;
    if (!choice.direct) {
        choice.converter = select_row_converter(fourcc);
        if (!choice.converter)
            return false;
    }
    choice.chroma_post_pass = select_chroma_finisher(fourcc, chroma_444);
    choice.aligned = pair.aligned;
    choice.unaligned = pair.unaligned;
    choice.mb_bytes = (16 >> h_level) * written->bytes_per_pixel;
    return true;
}

} // namespace kesa::prores
