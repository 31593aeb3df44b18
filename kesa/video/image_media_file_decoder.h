// One still image as a clip: EXR, JPEG, PNG, TGA or TIFF loaded into main
// memory, uploaded once into a rectangle texture and handed out for every
// frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kesa/math/half.h"
#include "kesa/media/media_file_decoder.h"
#include "kesa/picture.h"

namespace kesa::gl {
class texture_rectangle;
}

namespace kesa::video {

/// The still-image decoder (media kind 4).
class image_media_file_decoder : public media::media_file_decoder {
public:
    image_media_file_decoder();
    /// Frees both pictures and the texture (with a GL context current when
    /// the texture was uploaded).
    ~image_media_file_decoder() override;

    std::int32_t get_media_kind() const override { return media::media_kind_frames; }
    bool open(const std::string& path) override;
    bool is_open() const override;
    bool is_playing() const override { return is_open(); }
    /// The default frame rate, in frames per second.
    double get_frame_rate() const override;
    std::int32_t get_frame_count() const override { return is_open() ? 1 : 0; }
    double get_duration() const override;
    bool has_video() const override { return true; }
    std::int32_t get_width() const override;
    std::int32_t get_height() const override;
    std::int32_t get_codec() const override { return codec_; }
    /// 9 without alpha, 12 with alpha, 37 for a half-float image.
    std::int32_t get_video_format() const override;
    /// Uploads the image on the first call after a load, then shares the texture (GL).
    bool get_current_texture(gl::texture& texture) override;
    bool get_picture(media::picture_rgba8& picture) override;
    bool get_picture(media::picture_rgb8& picture) override;
    using media::media_file_decoder::get_picture;

    /// Frees both pictures, clears the alpha flag and the codec, resets the texture.
    void release_image();
    /// Loads by the path's file type (13 to 17). Unless `keep_full_size`, an
    /// image larger than the GL maximum texture size is scaled down to it;
    /// with `reuse_memory` the pictures keep their buffers for the next image.
    bool load_image(const std::string& path, bool keep_full_size, bool reuse_memory);

protected:
    /// The video format code of what the pictures hold now.
    std::int32_t loaded_format() const;

    picture_rgba8 picture_;
    picture_rgba16f half_picture_;
    bool float_ = false;
    bool alpha_ = false;
    std::unique_ptr<gl::texture_rectangle> texture_;
    std::int32_t codec_ = -1;
};

} // namespace kesa::video
