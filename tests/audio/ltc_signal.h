// LTC audio written by libltc's encoder (an independent implementation) at
// 48 kHz, as signed 32-bit samples, with where each frame ends and its time code.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <ltc.h>

namespace kesa_test {

struct ltc_signal {
    std::vector<std::int32_t> samples;
    /// One past the last sample of each frame.
    std::vector<std::size_t> frame_ends;
    /// Each frame's packed HHMMSSFF as the encoder wrote it.
    std::vector<std::int64_t> packed;
    double fps = 25.0;
};

/// `count` consecutive frames from hh:mm:ss:ff at `fps` (29.97 is drop-frame).
inline ltc_signal make_ltc_signal(double fps, int hh, int mm, int ss, int ff, int count, double scale = 1.0)
{
    ltc_signal out;
    out.fps = fps;
    const auto standard = std::lround(fps) == 25 ? LTC_TV_625_50 : LTC_TV_525_60;
    LTCEncoder* enc = ltc_encoder_create(48000.0, fps, standard, 0);
    SMPTETimecode tc{};
    tc.hours = static_cast<unsigned char>(hh);
    tc.mins = static_cast<unsigned char>(mm);
    tc.secs = static_cast<unsigned char>(ss);
    tc.frame = static_cast<unsigned char>(ff);
    ltc_encoder_set_timecode(enc, &tc);
    std::vector<ltcsnd_sample_t> buffer(ltc_encoder_get_buffersize(enc));
    for (int i = 0; i < count; ++i) {
        ltc_encoder_get_timecode(enc, &tc);
        out.packed.push_back(std::int64_t{tc.hours} * 1000000 + std::int64_t{tc.mins} * 10000 +
                             std::int64_t{tc.secs} * 100 + tc.frame);
        ltc_encoder_encode_frame(enc);
        const int n = ltc_encoder_copy_buffer(enc, buffer.data());
        for (int k = 0; k < n; ++k)
            out.samples.push_back(static_cast<std::int32_t>(std::lround((buffer[k] - 128) * 8388608.0 * scale)));
        out.frame_ends.push_back(out.samples.size());
        ltc_encoder_inc_timecode(enc);
    }
    ltc_encoder_free(enc);
    return out;
}

/// The newest `count` samples up to a quarter frame past the end of frame
/// `i`: frame `i` is the newest complete frame in them.
inline std::vector<std::int32_t> ltc_block(const ltc_signal& s, std::size_t i, std::size_t count = 4096)
{
    const std::size_t per_frame = static_cast<std::size_t>(48000.0 / s.fps);
    const std::size_t end = std::min(s.samples.size(), s.frame_ends[i] + per_frame / 4);
    const std::size_t begin = end > count ? end - count : 0;
    return {s.samples.begin() + static_cast<std::ptrdiff_t>(begin), s.samples.begin() + static_cast<std::ptrdiff_t>(end)};
}

} // namespace kesa_test
