// The H.264/MP4 writer behind the MP4 recorder front: media types, the file
// writer and the encoder, each step reporting a status with its message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kesa/video/mp4_media_file_encoder.h"

namespace kesa::video {

/// The result of one step: a negative code is a failure, `message` says which.
struct wmf_status {
    std::int32_t result = 0;
    std::string message;

    bool valid() const { return result >= 0; }
    /// A failure whose message is `text` followed by " - error: " and the code.
    static wmf_status failure(std::int32_t code, const std::string& text);
};

/// Records one MP4 file with one H.264 video stream (libavformat, libx264).
class wmf_mp4_encoder {
public:
    /// Looks up the H.264 encoder; finding none is reported when writing starts.
    explicit wmf_mp4_encoder(const std::string& output_path);
    /// An unfinished file is finished first, so that its frames stay readable.
    ~wmf_mp4_encoder();
    wmf_mp4_encoder(const wmf_mp4_encoder&) = delete;
    wmf_mp4_encoder& operator=(const wmf_mp4_encoder&) = delete;

    /// Copies the encoder settings and builds the output and input types.
    wmf_status set_media_types(const mp4_encoding_parameters& params);
    /// Creates the file, opens the encoder and writes the header.
    wmf_status init_sink_writer();
    /// Encodes one frame of the input size and subtype.
    wmf_status write_sample(std::int32_t width, std::int32_t height, const void* data);
    /// Drains the encoder and writes the index; a no-op without an open file.
    wmf_status finish();

    const wmf_status& get_status() const { return status_; }
    bool is_writing() const;
    /// Time of the next sample, in 100-nanosecond units.
    std::int64_t get_next_sample_time() const { return next_sample_time_; }
    std::int32_t get_rate_control_mode() const { return rate_control_mode_; }
    std::int32_t get_quality() const { return quality_; }
    std::int32_t get_key_frame_interval() const { return key_frame_interval_; }
    /// The x264 constant rate factor that stands for the quality (0 .. 51).
    static double crf_of_quality(std::int32_t quality);

private:
    struct writer;

    wmf_status status_;
    mp4_encoding_parameters types_; ///< the output and input types (sizes, rate, aspect, subtype)
    bool types_set_ = false;
    std::unique_ptr<writer> writer_;
    std::int64_t next_sample_time_ = 0;
    std::int32_t rate_control_mode_ = 3; ///< quality-based variable bit rate
    std::int32_t quality_ = 80;
    std::int32_t key_frame_interval_ = 1;
    std::string output_path_;
};

} // namespace kesa::video
