// Facts that the decoder's demuxer does not hand over for every codec, read
// from the boxes of MP4 and QuickTime files themselves: the frame size and
// bit depth of the visual sample description (alpha), and the sample
// duration of a track (the frame rate of CineForm movies).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesa::video {

/// Random access to the bytes of a file or a buffer, for the box walk.
struct mp4_byte_source {
    std::uint64_t size = 0;
    /// Reads `count` bytes at `offset` into `out`; false when they are not all there.
    std::function<bool(std::uint64_t offset, void* out, std::size_t count)> read;
};

/// One box met by the walk: its type, where its content starts and how long it is.
struct mp4_box {
    std::uint32_t type = 0;
    std::uint64_t start = 0;        ///< first byte of the header
    std::uint64_t content = 0;      ///< first byte after the header
    std::uint64_t content_size = 0; ///< bytes of content within the source
    bool container = false;         ///< entered: its children follow
};

/// Walks the boxes of an MP4/QuickTime file in file order, entering moov,
/// trak, mdia, minf, dinf, stbl, gmin and alis. Every step moves forward, so
/// the walk ends on any input; `visit` returns false to stop it.
void walk_mp4_boxes(const mp4_byte_source& source, const std::function<bool(const mp4_box&)>& visit);

/// A source over a buffer the caller keeps alive.
mp4_byte_source mp4_memory_source(const std::uint8_t* data, std::size_t size);

/// Reads a visual sample description (bytes from the `stsd` header on):
/// width and height at 48 and 50 when both lie in 9 .. 65,536, and the low
/// byte of the depth at 99. Returns the depth (0 when the bytes are too few).
std::int32_t parse_mp4_sample_description(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                                          std::uint32_t& height);

/// The sample descriptions of the video tracks of the file at `path`, in
/// track order: stores the first frame size found and returns true when the
/// first depth found is 32 (the movie has alpha). Writes its progress to
/// the console.
bool parse_mp4_metadata(const std::string& path, std::uint32_t& frame_width, std::uint32_t& frame_height);

/// What `mp4_track_probe` found for the wanted track.
struct mp4_track_probe_result {
    std::uint32_t media_time_scale = 0; ///< of the last mdhd read
    std::uint32_t media_duration = 0;
    std::uint32_t movie_time_scale = 0; ///< from mvhd
    std::uint32_t movie_duration = 0;
    std::uint32_t time_scale = 0;       ///< taken for the wanted track
    std::uint32_t duration = 0;
    std::uint32_t sample_duration = 0;  ///< delta of the last stts entry with a count above 1
    std::uint64_t duration_before = 0;  ///< sum of the deltas before it
    float total_seconds = 0.0f;
    bool found = false;                 ///< a track of the handler and format was met
    std::vector<std::uint32_t> sample_sizes;
    std::vector<std::uint64_t> chunk_offsets;
    std::vector<std::uint32_t> sample_to_chunk; ///< first chunk, samples per chunk, description, repeated
};

/// Walks the file for the first track whose handler is `handler_type` and
/// whose first sample entry has format `sample_format` (FourCCs, big-endian).
/// Null when the file cannot be opened.
std::unique_ptr<mp4_track_probe_result> mp4_track_probe(const std::string& path, std::uint32_t handler_type,
                                                        std::uint32_t sample_format);
/// The same walk over any byte source.
void mp4_track_probe(const mp4_byte_source& source, std::uint32_t handler_type, std::uint32_t sample_format,
                     mp4_track_probe_result& result);

} // namespace kesa::video
