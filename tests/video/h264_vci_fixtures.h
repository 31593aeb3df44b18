// H.264 .vci containers made from an ffmpeg-made elementary stream: the
// stream is cut into pictures (one stored frame record each, parameter sets in
// the codec-specific block), and ffmpeg's own decode of the same stream is the
// reference the records must reproduce.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/video/h264_frame_record.h"
#include "kesa/video/vci_info.h"
#include "tests/video/h264_vci_writer.h"
#include "tests/video/media_fixtures.h"

namespace kesa::test {

/// An H.264 stream of `frames` moving test-card frames of w x h (multiples of
/// 16), two slices per picture, a key frame every `gop` frames, no B frames.
inline std::string make_h264_stream(const std::string& name, int w, int h, int frames, int gop, int seed = 0)
{
    return make_media(name + ".h264", "-f lavfi -i testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) +
                                          ":rate=25,hue=h=" + std::to_string(seed * 40) + " -frames:v " +
                                          std::to_string(frames) + " -c:v libx264 -pix_fmt yuv420p -bf 0 -g " +
                                          std::to_string(gop) + " -x264-params slices=2 -f h264");
}

/// The RGB the conversion gives pixel (x, y) (top row 0) of an I420 frame, BT.601 limited range.
inline std::array<int, 3> bt601_rgb(const std::uint8_t* i420, int w, int h, int x, int y)
{
    const std::uint8_t* u = i420 + w * h;
    const std::uint8_t* v = u + (w / 2) * (h / 2);
    const int r0 = y / 2, r1 = (y & 1) ? std::min(y / 2 + 1, h / 2 - 1) : y / 2;
    const int c = x / 2;
    const double cb = (u[r0 * (w / 2) + c] + u[r1 * (w / 2) + c]) / 2.0 / 255.0 - 0.5;
    const double cr = (v[r0 * (w / 2) + c] + v[r1 * (w / 2) + c]) / 2.0 / 255.0 - 0.5;
    const double Y = i420[y * w + x] / 255.0 - 16.0 / 256.0;
    auto code = [](double f) { return static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * 255.0)); };
    return {code(1.1644 * Y + 1.5960 * cr), code(1.1644 * Y - 0.3918 * cb - 0.8130 * cr), code(1.1644 * Y + 2.0172 * cb)};
}

} // namespace kesa::test
