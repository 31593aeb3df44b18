// Small .vci containers for the reader tests: recorded by the uncompressed
// recorder, or laid out by hand with a chosen number of frames per data file.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/video/uncompressed_vci_encoder.h"
#include "kesa/video/vci_info.h"

namespace kesa::test {

/// Frame k of a recording: every byte depends on its index and on k.
inline std::vector<std::uint8_t> vci_frame(std::uint32_t size, int k)
{
    std::vector<std::uint8_t> f(size);
    for (std::uint32_t i = 0; i < size; ++i)
        f[i] = static_cast<std::uint8_t>(i * 7 + k * 31 + (i >> 8));
    return f;
}

/// Records `frames` frames through the recorder.
inline void record_vci(const std::string& path, int format, int width, int height, int frames, double rate = 25.0)
{
    video::uncompressed_vci_encoder e;
    ASSERT_TRUE(e.open(path, format));
    e.set_frame_rate(rate);
    e.set_expected_frame_count(frames);
    const std::uint32_t size = video::vci_frame_size(format, width, height);
    ASSERT_GT(size, 0u);
    for (int k = 0; k < frames; ++k)
        ASSERT_TRUE(e.write_frame(width, height, vci_frame(size, k).data(), 0, false, false, 0.0));
    e.finish();
    e.close();
}

/// Lays a container out by hand with `per_file` frames in each data file.
inline void write_vci(const std::string& path, int format, int width, int height, int frames, int per_file,
                      double rate = 25.0)
{
    video::vci_info info;
    info.type = video::vci_type::uncompressed;
    info.video_format = format;
    info.video_width = info.original_video_width = width;
    info.video_height = info.original_video_height = height;
    info.frame_count = frames;
    info.video_max_block_length = per_file;
    info.vcd_count = (frames + per_file - 1) / per_file;
    info.frame_rate = rate;
    {
        std::ofstream out(path, std::ios::binary);
        info.write(out);
    }
    const std::uint32_t size = video::vci_frame_size(format, width, height);
    for (int file = 0; file < info.vcd_count; ++file) {
        std::ofstream data(video::vcd_file_path(path, file), std::ios::binary);
        for (int k = file * per_file; k < std::min(frames, (file + 1) * per_file); ++k) {
            const auto f = vci_frame(size, k);
            data.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        }
    }
}

} // namespace kesa::test
