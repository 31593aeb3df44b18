// Every video file that is not one of the server's own containers (MP4,
// QuickTime, MPEG, Matroska ...), read one sample at a time on the caller's
// thread through FFmpeg's demuxer: QuickTime uncompressed and Animation
// samples are unpacked here, ProRes samples go to the own ProRes decoder,
// everything else through FFmpeg's decoders into a layout that the YUV
// converter takes as it is. The frame is decoded inside
// `get_current_texture` (or `step_forward`); messages go to the console.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kesa/media/media_file_decoder.h"
#include "kesa/picture.h"

namespace kesa::prores {
struct prores_decoder_handle;
}
namespace kesa::audio {
class wmf_audio_reader_module;
}

namespace kesa::video {

class yuv_hw_converter;

/// How samples become pictures.
enum wmf_decode_path : std::int32_t {
    path_none = 0,
    path_uncompressed = 1, ///< QuickTime 'raw '
    path_animation = 2,    ///< QuickTime 'rle '
    path_prores = 3,
    path_converted = 4, ///< decoded by FFmpeg
    path_cineform = 5,
};

/// Media kind 4. No lock and no thread: used from one thread (with its GL
/// context current for the texture calls, and for construction and
/// destruction, which own a converter).
class wmf_media_file_decoder : public media::media_file_decoder {
public:
    wmf_media_file_decoder();
    ~wmf_media_file_decoder() override;

    std::int32_t get_media_kind() const override { return media::media_kind_frames; }
    bool open(const std::string& path) override;
    bool is_open() const override;
    bool is_playing() const override;
    void step_forward(std::int32_t count) override;
    /// Any rate is accepted; not 0 means playing.
    void set_speed(double speed) override;
    double get_speed() const override { return speed_; }
    /// Seeks so that the next frame read is `frame` (the raw flag is ignored).
    void set_frame(std::int64_t frame, bool raw) override;
    std::int64_t get_frame(bool raw) const override;
    double get_frame_rate() const override;
    std::int32_t get_frame_count() const override;
    double get_duration() const override { return duration_; }
    bool has_video() const override { return true; }
    bool has_alpha() const override;
    std::int32_t get_width() const override;
    std::int32_t get_height() const override;
    std::int32_t get_codec() const override;
    std::int32_t get_video_format() const override { return video_format_; }
    bool has_audio() const override { return audio_reader_ != nullptr; }
    double get_volume() const override { return volume_; }
    void set_volume(double volume) override { volume_ = volume; }
    bool extract_audio(const std::string& aci_path, const std::string& acd_path,
                       media::conversion_progress& progress) override;
    bool get_current_texture(gl::texture& texture) override;
    using media::media_file_decoder::get_picture;
    /// The frame, bottom row first; YUV frames converted to BGRA.
    bool get_picture(media::picture_rgba8& picture) override;
    /// 34 is reported as 1 and 35 as 9.
    bool get_picture(media::picture_rgb8& picture, std::int32_t& format) override;
    /// The frame, bottom row first; YUV frames converted to BGR.
    bool get_picture(media::picture_rgb8& picture) override;

    /// Returns to the state after construction.
    void close_media();

    /// The decode path chosen for the open file.
    wmf_decode_path get_decode_path() const { return decode_path_; }
    /// The four characters of the source's codec, most significant first.
    const std::string& get_fourcc() const { return fourcc_; }
    /// The 8-bit 4:2:0 frame as the converter takes it (format 2, YV12: the
    /// Y plane, then V, then U, top row first); empty for other layouts.
    const picture<std::uint8_t, 1>& get_planar_picture() const { return planar_picture_; }
    /// The P016 (format 33) frame's bytes, or the 3-byte pixels of the other paths.
    const picture<std::uint8_t, 3>& get_rgb_picture() const { return rgb_picture_; }
    /// The 4-byte pixels (BGRA, BGR32, ARGB by the format).
    const picture<std::uint8_t, 4>& get_rgba_picture() const { return rgba_picture_; }
    /// The ProRes frame as decoded: 16-bit ARGB, big-endian samples, rows
    /// as wide as the decoder's row bytes.
    const picture<std::uint16_t, 4>& get_rgba16_picture() const { return rgba16_picture_; }

    /// Reads and decodes the next sample into the pictures; true when a
    /// sample was read or the stream had none.
    bool process_next_frame();

private:
    struct source;
    bool open_file(const std::string& path);
    int configure_decoder();
    double get_duration_sec() const;
    /// One sample of the own paths, or one frame of FFmpeg's decoder.
    int read_sample(bool& end_of_stream, bool decode);
    bool decode_packet(const std::uint8_t* data, std::int64_t length);
    bool take_decoded_frame();
    void prepare_prores_buffer();
    /// After a seek: decodes forward from the key frame before the target,
    /// dropping the frames before it.
    bool decode_to_seek_target();
    bool any_picture() const;

    std::unique_ptr<yuv_hw_converter> converter_;
    picture<std::uint8_t, 4> rgba_picture_;
    picture<std::uint8_t, 3> rgb_picture_;
    picture<std::uint16_t, 4> rgba16_picture_;
    picture<std::uint8_t, 1> planar_picture_;
    std::string fourcc_;
    prores::prores_decoder_handle* prores_decoder_ = nullptr;
    std::string file_path_;
    mutable double frame_rate_ = 0.0;
    double duration_ = 0.0;
    double current_time_ = 0.0;
    double speed_ = 0.0;
    std::int32_t video_format_ = 9;
    std::int32_t bits_per_pixel_ = 32;
    wmf_decode_path decode_path_ = path_none;
    bool has_alpha_ = false;
    bool is_playing_ = false;
    bool seek_pending_ = false;
    bool prores_swapped_ = false;
    double seek_target_ = -1.0;
    std::uint32_t frame_width_ = 0;
    std::uint32_t frame_height_ = 0;
    double volume_ = 0.0;
    std::unique_ptr<audio::wmf_audio_reader_module> audio_reader_;
    std::unique_ptr<source> source_;
};

} // namespace kesa::video
