#include "kesa/media/media_file_decoder.h"

#include "kesa/media/video_format.h"

namespace kesa::media {

media_file_decoder::media_file_decoder() : color_info(color_correction::primaries_chromaticities(0)) {}

media_file_decoder::~media_file_decoder() = default;

bool media_file_decoder::open(const std::string&) { return false; }
void media_file_decoder::step_backward(std::int32_t) {}
void media_file_decoder::step_forward(std::int32_t) {}
void media_file_decoder::set_speed(double) {}
void media_file_decoder::set_position(double) {}
void media_file_decoder::set_time(double) {}
void media_file_decoder::set_frame(std::int64_t, bool) {}
std::int64_t media_file_decoder::get_frame(bool) const { return 0; }
std::int64_t media_file_decoder::wrap_frame(std::int64_t, bool) const { return 0; }
void media_file_decoder::set_looping(bool) {}
void media_file_decoder::set_loop_start(std::int32_t) {}
void media_file_decoder::set_loop_end(std::int32_t) {}
void media_file_decoder::set_frame_rate(double) {}
void media_file_decoder::set_video_format(std::int32_t) {}
void media_file_decoder::set_loop_mode(std::int32_t) {}
void media_file_decoder::set_read_ahead(bool) {}
void media_file_decoder::set_region(double, double, double, double) {}
void media_file_decoder::set_detail_level(std::int32_t) {}
void media_file_decoder::set_volume(double) {}
void media_file_decoder::set_channel_map(const channel_map&) {}
void media_file_decoder::set_channel_gains(const channel_gains&) {}
void media_file_decoder::set_audio_sync_tolerance(double) {}

bool media_file_decoder::has_alpha() const { return video_format_has_alpha(get_video_format()); }

channel_map media_file_decoder::get_channel_map() const
{
    static const channel_map empty;
    return empty;
}

channel_gains media_file_decoder::get_channel_gains() const
{
    static const channel_gains empty;
    return empty;
}

bool media_file_decoder::extract_audio(const std::string&, const std::string&, conversion_progress&)
{
    return false;
}

bool media_file_decoder::read_audio_overview(const std::string&, std::int32_t, std::shared_ptr<audio::audio_buffer>&,
                                             bool&)
{
    return false;
}

bool media_file_decoder::get_texture(gl::texture& texture, std::int32_t, bool) { return get_current_texture(texture); }

bool media_file_decoder::get_texture_at_position(gl::texture& texture, double)
{
    return get_current_texture(texture);
}

bool media_file_decoder::get_current_texture(gl::texture&) { return false; }

bool media_file_decoder::get_picture(picture_rgba8& picture, std::int32_t& format)
{
    format = get_video_format();
    return get_picture(picture);
}

bool media_file_decoder::get_picture(picture_rgba8&) { return false; }

bool media_file_decoder::get_picture(picture_rgb8& picture, std::int32_t& format)
{
    format = get_video_format();
    return get_picture(picture);
}

bool media_file_decoder::get_picture(picture_rgb8&) { return false; }

bool media_file_decoder::async_upload(std::int32_t) { return false; }

bool media_file_decoder::get_texture_async(gl::texture&) { return false; }

} // namespace kesa::media
