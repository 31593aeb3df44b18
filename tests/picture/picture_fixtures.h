// Test files for the picture readers, made by independent tools: Python's
// standard library writes PNGs byte by byte, FFmpeg converts PPMs into JPEG,
// TIFF and EXR files and decodes our PNGs back to raw pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/picture.h"
#include "tests/support/test_support.h"

namespace kesa::test {

inline std::string picture_dir()
{
    static const std::string dir = make_temp_subdir("pictures");
    return dir;
}

inline std::string picture_path(const std::string& name)
{
    return picture_dir() + "/" + name;
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string to_hex(const std::vector<std::uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

inline int run_command(const std::string& command)
{
    return std::system(command.c_str());
}

/// Writes a PNG with the Python script: pixels are the packed rows, top first.
inline std::string python_png(const std::string& name, int width, int height, int bit_depth, int color_type,
                              const std::vector<std::uint8_t>& pixels, const std::string& extra = "")
{
    const std::string path = picture_path(name);
    const std::string cmd = "python3 '" + std::string(KESA_SOURCE_DIR) + "/tests/picture/make_png.py' '" + path +
                            "' " + std::to_string(width) + " " + std::to_string(height) + " " +
                            std::to_string(bit_depth) + " " + std::to_string(color_type) + " '" + to_hex(pixels) +
                            "' " + extra;
    EXPECT_EQ(run_command(cmd), 0) << cmd;
    return path;
}

/// Writes a binary PPM; row 0 of the vector is the top row.
inline std::string write_ppm(const std::string& name, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    const std::string path = picture_path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    return path;
}

/// Converts a file with FFmpeg; `args` go between input and output.
inline std::string ffmpeg_convert(const std::string& input, const std::string& name, const std::string& args = "")
{
    const std::string path = picture_path(name);
    const std::string cmd = "ffmpeg -v error -nostdin -y -i '" + input + "' " + args + " '" + path + "'";
    EXPECT_EQ(run_command(cmd), 0) << cmd;
    return path;
}

/// Decodes a picture file with FFmpeg into raw pixels (top row first).
inline std::vector<std::uint8_t> ffmpeg_decode(const std::string& input, const std::string& pix_fmt)
{
    const std::string raw = input + "." + pix_fmt + ".raw";
    const std::string cmd =
        "ffmpeg -v error -nostdin -y -i '" + input + "' -f rawvideo -pix_fmt " + pix_fmt + " '" + raw + "'";
    EXPECT_EQ(run_command(cmd), 0) << cmd;
    return read_bytes(raw);
}

/// Top half one colour, bottom half another: survives lossy compression and
/// shows the row order at a glance.
inline std::vector<std::uint8_t> two_band_rgb(int width, int height, std::uint8_t top[3], std::uint8_t bottom[3])
{
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(y < height / 2 ? top[c] : bottom[c]);
    return rgb;
}

} // namespace kesa::test
