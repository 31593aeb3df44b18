// Reads the first audio track of any media file that FFmpeg opens, as
// interleaved 32-bit floats at the source's rate and channel order, and
// writes it into the own .aci/.acd container. Used by the audio decoder for
// audio files and by the video decoder for a movie's sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kesa::media {
struct conversion_progress;
}

namespace kesa::audio {

/// One open file's sound. Not locked: its owner serialises the calls.
class wmf_audio_reader_module {
public:
    /// The module reads the file at `path` through a demuxer of its own, so
    /// an extraction never moves the position of the owner's video.
    explicit wmf_audio_reader_module(std::string path);
    ~wmf_audio_reader_module();
    wmf_audio_reader_module(const wmf_audio_reader_module&) = delete;
    wmf_audio_reader_module& operator=(const wmf_audio_reader_module&) = delete;

    /// Configures the reader and reads the format and duration.
    bool open_file();
    /// (Re)opens the first audio stream for float output; 0 or a negative code.
    int configure_audio_stream();
    /// Writes the whole track to `aci_path` and `acd_path`, through
    /// temporary names renamed on success: a failed, cancelled or
    /// interrupted run leaves any earlier pair as it was.
    bool extract_audio_tracks_uncompressed(const std::string& aci_path, const std::string& acd_path,
                                           media::conversion_progress& progress);

    std::uint32_t sample_rate = 0;
    std::uint32_t channels = 0;
    /// (whole seconds of the duration + 1) x rate.
    std::uint64_t estimated_frame_count = 0;
    /// 100-nanosecond units.
    std::int64_t duration = 0;
    std::uint32_t bytes_per_sample = 0;

private:
    struct reader;
    void reset_format();

    std::string path_;
    std::unique_ptr<reader> reader_;
};

} // namespace kesa::audio
