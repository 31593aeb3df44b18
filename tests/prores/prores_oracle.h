// FFmpeg as the independent side of the ProRes tests and benchmark: frames
// encoded by its prores_ks encoder from a synthetic picture, and its own
// prores decoder's planes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prores_oracle {

/// What to encode. `profile` 0..3 (proxy .. HQ, 4:2:2) or 4..5 (4444, 4444 XQ).
struct fixture_params {
    int width = 320;
    int height = 180;
    int profile = 3;
    int interlace = 0; ///< 0 progressive, 1 top field first, 2 bottom field first
    bool alpha = false;
    int alpha_bits = 16; ///< 8 or 16
};

/// Encodes one frame of a deterministic synthetic picture; empty on failure.
std::vector<std::uint8_t> encode_frame(const fixture_params& params, int seed = 1);

/// A decoded picture at 16 bits per sample, as FFmpeg's planes.
struct planes {
    int width = 0;
    int height = 0;
    int bit_depth = 10;
    bool chroma_444 = false;
    std::vector<std::uint16_t> y, cb, cr, a; ///< cb/cr are (444 ? width : width / 2) wide
    int chroma_width() const { return chroma_444 ? width : (width + 1) / 2; }
};

/// Decodes a frame with FFmpeg's prores decoder on `threads` slice threads.
bool decode_frame(const std::vector<std::uint8_t>& frame, planes& out, int threads = 1);

/// A reusable FFmpeg decoder (for benchmarks): decodes into its own frame.
class decoder {
public:
    explicit decoder(int threads);
    ~decoder();
    decoder(const decoder&) = delete;
    decoder& operator=(const decoder&) = delete;
    bool decode(const std::vector<std::uint8_t>& frame);

private:
    struct impl;
    impl* impl_;
};

/// Writes `bytes` to `path`; reads them back.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::string& path);

} // namespace prores_oracle
