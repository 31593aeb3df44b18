// MP4/H.264 recording of the rendered output: the front that the render-to-file
// module drives (path, rate, size fitting, configure/start/write/finish) and
// the parameter record it hands to the encoder behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace kesa::video {

class wmf_mp4_encoder;

/// Pixel layout of the frames handed to the recorder.
enum class mp4_input_subtype : std::int32_t {
    yv12 = 0,   ///< planar 4:2:0: Y, then Cr, then Cb (what `picture::to_yv12` writes)
    nv12 = 1,   ///< Y plane, then interleaved Cb Cr
    rgb32 = 2,  ///< four bytes per pixel, blue green red x
    argb32 = 3, ///< four bytes per pixel, blue green red alpha
};

/// Bytes per pixel of a subtype (1.5 for the 4:2:0 layouts), 0 for an unknown one.
double mp4_subtype_bytes_per_pixel(mp4_input_subtype subtype);

/// The recorder's encoding parameters.
struct mp4_encoding_parameters {
    std::int32_t output_width = 1920;
    std::int32_t output_height = 1080;
    std::int32_t input_width = 1920;
    std::int32_t input_height = 1080;
    std::int32_t frame_rate_numerator = 60;
    std::int32_t frame_rate_denominator = 1;
    std::int32_t pixel_aspect_numerator = 1;
    std::int32_t pixel_aspect_denominator = 1;
    std::int32_t interlace_mode = 2; ///< 2: progressive (the only mode recorded)
    std::int32_t average_bit_rate = 8000000;
    std::int32_t quality = 80; ///< 0 .. 100, higher is better
    /// Group-of-pictures size. One second at the default 60 Hz: every frame a
    /// key frame (the encoder's own start value) would triple the file size.
    std::int32_t key_frame_interval = 60;
    mp4_input_subtype input_subtype = mp4_input_subtype::yv12;

    std::pair<std::int32_t, std::int32_t> get_output_size() const { return {output_width, output_height}; }
    std::pair<std::int32_t, std::int32_t> get_input_size() const { return {input_width, input_height}; }
    std::pair<std::int32_t, std::int32_t> get_frame_rate() const
    {
        return {frame_rate_numerator, frame_rate_denominator};
    }
    void set_input_size(std::int32_t width, std::int32_t height)
    {
        input_width = width;
        input_height = height;
    }
    std::int32_t get_quality() const { return quality; }
};

/// The front of the MP4 recorder. No lock: the rendering thread drives it.
class mp4_media_file_encoder {
public:
    mp4_media_file_encoder();
    /// A recording still open is finished, so that its frames stay readable.
    ~mp4_media_file_encoder();
    mp4_media_file_encoder(const mp4_media_file_encoder&) = delete;
    mp4_media_file_encoder& operator=(const mp4_media_file_encoder&) = delete;

    void set_output_path(const std::string& path) { output_path_ = path; }
    const std::string& get_output_path() const { return output_path_; }

    /// Maps a render rate in hertz to the recorded fraction (60, 50, 30, 25,
    /// 24 as n*1000/1000; 59.94, 29.97, 23.976 as n000/1001). Any other rate
    /// is refused: the parameters keep their rate, and the next `configure`
    /// fails with the message instead of recording at the old rate.
    bool set_frame_rate(mp4_encoding_parameters& params, double fps);
    /// Sets the input size of `params`.
    void set_input_size(mp4_encoding_parameters& params, std::int32_t width, std::int32_t height);
    /// Fits a render size into 1920 x 1080 keeping its aspect, both sides
    /// rounded down to multiples of 8; stored as the output size.
    std::pair<std::int32_t, std::int32_t> fit_output_size(mp4_encoding_parameters& params, std::int32_t width,
                                                          std::int32_t height);

    /// Replaces the encoder by a new one for the output path and sets the
    /// media types; false (logged) on any failure or after a refused rate.
    bool configure(const mp4_encoding_parameters& params);
    /// Creates the file and starts writing; true without an encoder.
    bool start();
    /// Appends one frame of the input size and subtype; false (logged) when
    /// it could not be written.
    bool write_frame(std::int32_t width, std::int32_t height, const void* data);
    /// Writes the pending frames and the index; true without a recording.
    bool finish();

    /// The encoder, none before `configure`.
    wmf_mp4_encoder* get_encoder() { return encoder_.get(); }
    mp4_encoding_parameters& get_parameters() { return params_; }

private:
    std::unique_ptr<wmf_mp4_encoder> encoder_;
    std::string output_path_;
    mp4_encoding_parameters params_;
    std::string rate_error_; ///< the refusal of the last `set_frame_rate`, empty when it succeeded
};

} // namespace kesa::video
