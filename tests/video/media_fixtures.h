// Movie and sound fixtures made at test time by the ffmpeg command-line
// tool (small and short, in the test's temp folder), and FFmpeg's own
// decode of them as the oracle. Tests skip when ffmpeg is not installed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kesa::test {

inline bool have_ffmpeg()
{
    static const bool found = std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0;
    return found;
}

#define KESA_REQUIRE_FFMPEG()                                                       \
    if (!::kesa::test::have_ffmpeg())                                               \
    GTEST_SKIP() << "the ffmpeg and ffprobe tools are not installed: no fixtures"

inline std::string media_dir()
{
    static const std::string dir = make_temp_subdir("media");
    return dir;
}

inline std::vector<std::uint8_t> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Runs ffmpeg with `args` writing `name` in the media folder once per run.
inline std::string make_media(const std::string& name, const std::string& args)
{
    static std::map<std::string, std::string> made;
    const std::string path = media_dir() + "/" + name;
    if (made.count(name))
        return path;
    const std::string cmd = "ffmpeg -v error -nostdin -y " + args + " '" + path + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    made[name] = path;
    return path;
}

/// Every frame of the first video stream as raw `pix_fmt` pixels, top row first.
inline std::vector<std::uint8_t> ffmpeg_frames(const std::string& path, const std::string& pix_fmt)
{
    const std::string raw = path + "." + pix_fmt + ".raw";
    const std::string cmd = "ffmpeg -v error -nostdin -y -i '" + path + "' -map 0:v:0 -f rawvideo -pix_fmt " +
                            pix_fmt + " '" + raw + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return file_bytes(raw);
}

/// One `ffprobe` entry of a stream (or of the format with `stream` empty).
inline std::string ffprobe(const std::string& path, const std::string& entry, const std::string& stream = "v:0",
                           const std::string& extra = "")
{
    const std::string section = stream.empty() ? "format" : "stream";
    const std::string cmd = "ffprobe -v error " + extra + (stream.empty() ? "" : " -select_streams " + stream) +
                            " -show_entries " + section + "=" + entry + " -of default=nw=1:nk=1 '" + path + "'";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof(buf), p))
            out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    const std::size_t nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
}

/// A frame rate "num/den" as a number.
inline double parse_rate(const std::string& rate)
{
    const std::size_t slash = rate.find('/');
    if (slash == std::string::npos)
        return std::atof(rate.c_str());
    const double den = std::atof(rate.c_str() + slash + 1);
    return den != 0.0 ? std::atof(rate.substr(0, slash).c_str()) / den : 0.0;
}

} // namespace kesa::test
