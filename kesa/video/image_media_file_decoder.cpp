#include "kesa/video/image_media_file_decoder.h"

#include <GL/glew.h>

#include "kesa/gl/gl_limits.h"
#include "kesa/gl/texture.h"
#include "kesa/media/media_file_type.h"
#include "kesa/media/video_format.h"
#include "kesa/picture/exr_file.h"
#include "kesa/picture/jpeg_file.h"
#include "kesa/picture/png_file.h"
#include "kesa/picture/tiff_file.h"
#include "kesa/timing/time.h"
#include "kesa/video/tga_file.h"

namespace kesa::video {

namespace {

/// Scales a picture larger than `limit` in either dimension down to it;
/// true when it did.
template <class P>
bool fit_to(P& picture, std::int32_t limit)
{
    if (limit <= 0 || (picture.width() <= limit && picture.height() <= limit))
        return false;
    picture.resample_centred(std::min(picture.width(), limit), std::min(picture.height(), limit));
    return true;
}

} // namespace

image_media_file_decoder::image_media_file_decoder() : texture_(std::make_unique<gl::texture_rectangle>(true)) {}

image_media_file_decoder::~image_media_file_decoder()
{
    if (texture_)
        texture_->reset();
}

bool image_media_file_decoder::open(const std::string& path) { return load_image(path, false, false); }

bool image_media_file_decoder::is_open() const
{
    return (float_ && !half_picture_.empty()) || !picture_.empty();
}

double image_media_file_decoder::get_frame_rate() const
{
    return static_cast<double>(timing::get_default_frame_rate()) / 1000.0;
}

double image_media_file_decoder::get_duration() const
{
    const double rate = get_frame_rate();
    return rate > 0.0 ? get_frame_count() / rate : 0.0;
}

std::int32_t image_media_file_decoder::get_width() const
{
    return float_ ? half_picture_.width() : picture_.width();
}

std::int32_t image_media_file_decoder::get_height() const
{
    return float_ ? half_picture_.height() : picture_.height();
}

std::int32_t image_media_file_decoder::loaded_format() const
{
    if (!alpha_)
        return media::pixel_format_RGB;
    return float_ ? media::pixel_format_RGBA64F : media::pixel_format_RGBA;
}

std::int32_t image_media_file_decoder::get_video_format() const { return loaded_format(); }

void image_media_file_decoder::release_image()
{
    picture_ = picture_rgba8();
    half_picture_ = picture_rgba16f();
    float_ = false;
    alpha_ = false;
    codec_ = -1;
    texture_->reset();
}

bool image_media_file_decoder::load_image(const std::string& path, bool keep_full_size, bool reuse_memory)
{
    if (reuse_memory)
        texture_->reset();
    else
        release_image();
    codec_ = -1;

    bool result = false;
    switch (media::media_file_type_of_path(path)) {
    case 13: {
        float_ = load_exr(path, half_picture_, color_info, 2);
        result = float_;
        alpha_ = true;
        texture_->set_flipped(true);
        break;
    }
    case 14: {
        picture_rgb8 rgb;
        alpha_ = false;
        float_ = false;
        if (load_jpeg(path, rgb) && !rgb.empty()) {
            picture_.resize(rgb.width(), rgb.height());
            const std::uint8_t* s = rgb.data();
            std::uint8_t* d = picture_.data();
            const std::int64_t n = static_cast<std::int64_t>(rgb.width()) * rgb.height();
            for (std::int64_t i = 0; i < n; ++i, s += 3, d += 4) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = 255;
            }
        } else {
            picture_ = picture_rgba8();
        }
        result = !picture_.empty();
        break;
    }
    case 15: {
        image_info info;
        alpha_ = read_png_info(path, info) && info.channels == 4;
        float_ = false;
        if (!load_png(path, picture_, true))
            picture_ = picture_rgba8();
        result = !picture_.empty();
        break;
    }
    case 16: {
        std::int32_t w = 0, h = 0, bpp = 0;
        alpha_ = read_tga_header(path, w, h, bpp) && bpp == 4;
        float_ = false;
        if (!load_tga(path, picture_))
            picture_ = picture_rgba8();
        result = !picture_.empty();
        break;
    }
    case 17:
        float_ = false;
        if (!load_tiff(path, picture_))
            picture_ = picture_rgba8();
        alpha_ = true;
        result = !picture_.empty();
        break;
    default:
        return false;
    }
    if (!result)
        return false;
    if (!keep_full_size) {
        const std::int32_t limit = gl::max_texture_width();
        if (!float_ || !fit_to(half_picture_, limit))
            fit_to(picture_, limit);
    }
    codec_ = 12;
    return true;
}

bool image_media_file_decoder::get_current_texture(gl::texture& texture)
{
    if (!is_open())
        return false;
    if (!texture_->is_valid()) {
        if (float_)
            texture_->put_data(half_picture_.width(), half_picture_.height(), half_picture_.data(), GL_RGBA,
                               GL_RGBA16F, GL_HALF_FLOAT, false);
        else
            texture_->put_data(picture_.width(), picture_.height(), picture_.data(), GL_RGBA, GL_RGBA,
                               GL_UNSIGNED_BYTE, false);
    }
    texture.assign(*texture_);
    return texture.is_valid();
}

bool image_media_file_decoder::get_picture(media::picture_rgba8& picture)
{
    if (picture_.empty())
        return false;
    picture = picture_;
    return true;
}

bool image_media_file_decoder::get_picture(media::picture_rgb8& picture)
{
    if (picture_.empty())
        return false;
    picture.resize(picture_.width(), picture_.height());
    const std::uint8_t* s = picture_.data();
    std::uint8_t* d = picture.data();
    const std::int64_t n = static_cast<std::int64_t>(picture_.width()) * picture_.height();
    for (std::int64_t i = 0; i < n; ++i, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
    return true;
}

} // namespace kesa::video
