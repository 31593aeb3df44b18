// H.264 .vci containers written from an Annex-B stream: the stream cut into
// pictures, each stored as one frame record with the parameter sets in its
// codec-specific block (shared by the tests and the decode benchmark).
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesa/video/h264_frame_record.h"
#include "kesa/video/vci_info.h"

namespace kesa::test {

/// The pictures of an Annex-B stream.
struct h264_pictures {
    std::vector<std::uint8_t> parameter_sets; ///< the first SPS and PPS, with start codes
    struct picture {
        std::vector<std::uint8_t> data; ///< slice NAL units, each behind a 4-byte start code
        std::vector<std::uint32_t> offsets;
        bool intra = false;
    };
    std::vector<picture> pictures;
};

/// Cuts `bytes` into pictures: a slice whose first macroblock is 0 starts a new one.
inline h264_pictures split_h264_stream(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::pair<std::size_t, std::size_t>> nals; // begin, end of each NAL payload
    std::size_t i = 0, begin = std::string::npos;
    while (i + 3 <= bytes.size()) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            if (begin != std::string::npos) {
                std::size_t end = i;
                while (end > begin && bytes[end - 1] == 0)
                    --end;
                nals.emplace_back(begin, end);
            }
            begin = i + 3;
            i += 3;
        } else {
            ++i;
        }
    }
    if (begin != std::string::npos)
        nals.emplace_back(begin, bytes.size());
    h264_pictures out;
    bool have_sps = false, have_pps = false;
    const std::uint8_t start[4] = {0, 0, 0, 1};
    for (auto [b, e] : nals) {
        if (b >= e)
            continue;
        const int type = bytes[b] & 0x1f;
        if ((type == 7 && !have_sps) || (type == 8 && !have_pps)) {
            (type == 7 ? have_sps : have_pps) = true;
            out.parameter_sets.insert(out.parameter_sets.end(), start, start + 4);
            out.parameter_sets.insert(out.parameter_sets.end(), bytes.begin() + static_cast<std::ptrdiff_t>(b),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(e));
        }
        if (type != 1 && type != 5)
            continue;
        const bool first_mb_zero = e > b + 1 && (bytes[b + 1] & 0x80) != 0;
        if (first_mb_zero || out.pictures.empty())
            out.pictures.emplace_back();
        auto& p = out.pictures.back();
        p.intra = p.intra || type == 5;
        p.offsets.push_back(static_cast<std::uint32_t>(p.data.size()));
        p.data.insert(p.data.end(), start, start + 4);
        p.data.insert(p.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(b),
                      bytes.begin() + static_cast<std::ptrdiff_t>(e));
    }
    return out;
}

/// The alpha value the generator stores at picture pixel (x, y) of frame k.
inline std::uint8_t test_alpha(int x, int y, int k) { return static_cast<std::uint8_t>((x * 5 + y * 3 + k * 29) % 256); }

/// Writes `path` (.vci and its data file) holding the pictures of `stream`
/// at w x h. With `alpha`, frame k carries the plane of `test_alpha`, except
/// the frames `no_alpha` names, which store a 0 x 0 plane. False when
/// the stream holds no pictures or cannot be written.
inline bool write_h264_vci(const std::string& path, const std::string& stream, int w, int h, bool alpha,
                           const std::function<bool(int)>& no_alpha = {})
{
    std::vector<std::uint8_t> bytes;
    {
        std::ifstream in(stream, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const h264_pictures src = split_h264_stream(bytes);
    if (src.pictures.empty())
        return false;
    std::vector<std::uint8_t> data;
    auto info_h264 = std::make_shared<video::vci_h264_info>();
    auto put = [&](int at, std::int32_t v) {
        for (int k = 0; k < 4; ++k)
            info_h264->video_format[static_cast<std::size_t>(at + k)] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    put(0, 4); // H.264
    put(16, w);
    put(20, h);
    put(32, w);
    put(36, h);
    for (std::size_t k = 0; k < src.pictures.size(); ++k) {
        const auto& p = src.pictures[k];
        video::h264_frame_record r;
        r.pic_width_in_mbs = w / 16;
        r.frame_height_in_mbs = h / 16;
        r.curr_pic_idx = static_cast<std::int32_t>(k % 10);
        r.ref_pic_flag = 1;
        r.intra_pic_flag = p.intra ? 1 : 0;
        if (!video::make_h264_codec_block(src.parameter_sets, r.codec_specific))
            return false;
        r.slice_data = p.data;
        r.slice_offsets = p.offsets;
        if (alpha && !(no_alpha && no_alpha(static_cast<int>(k)))) {
            r.alpha_width = w;
            r.alpha_height = h;
            // Stored last picture row first.
            for (int y = h - 1; y >= 0; --y)
                for (int x = 0; x < w; ++x)
                    r.alpha.push_back(test_alpha(x, y, static_cast<int>(k)));
        }
        info_h264->frame_offsets.push_back(data.size());
        video::append_h264_frame_record(r, alpha, data);
    }
    video::vci_info info;
    info.type = alpha ? video::vci_type::h264_alpha : video::vci_type::h264;
    info.original_video_width = w;
    info.original_video_height = h;
    info.vcd_count = 1;
    info.frame_rate = 25.0;
    info.h264_info = info_h264;
    {
        std::ofstream out(path, std::ios::binary);
        info.write(out);
    }
    std::ofstream out(video::vcd_file_path(path, 0), std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

} // namespace kesa::test
