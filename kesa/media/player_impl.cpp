// The media player: decoder choice by file type, forwarders and the frame
// update that blends consecutive frames.
#include "kesa/media/player.h"

#include <GL/glew.h>

#include <cctype>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/audio/wmf_audio_file_decoder.h"
#include "kesa/media/media_file_type.h"
#include "kesa/system/directory_operations.h"
#include "kesa/system/file_structure.h"
#include "kesa/video/image_media_file_decoder.h"
#include "kesa/video/image_sequence_media_file_decoder.h"
#include "kesa/video/vc4_media_file_decoder.h"
#include "kesa/video/vci_media_file_decoder.h"
#include "kesa/video/wmf_media_file_decoder.h"

namespace kesa::media {

namespace {

/// Block video has no code in the file-type table that the library and the
/// views share: the player recognises it by its own extension.
bool is_vc4_path(const std::string& path)
{
    if (path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".vc4";
}

} // namespace

player::player(bool with_textures) : with_textures_(with_textures)
{
    if (!with_textures_)
        return;
    textures_[0] = std::make_unique<gl::texture_rectangle>(true);
    textures_[1] = std::make_unique<gl::texture_rectangle>(true);
    framebuffer_ = std::make_unique<gl::framebuffer>();
}

player::~player()
{
    close();
    framebuffer_.reset();
    textures_[0].reset();
    textures_[1].reset();
}

bool player::open(std::string path, bool keep_full_size, bool read_ahead, bool persistent_pbo)
{
    close();
    path_ = path;
    const bool folder = system::is_directory(path);
    if (!folder && system::get_file_size(path) == 0)
        return false;

    bool result = false;
    if (folder) {
        auto decoder = std::make_shared<video::image_sequence_media_file_decoder>();
        result = decoder->open(path);
        media_file_decoder_ = decoder;
    } else if (is_vc4_path(path)) {
        auto decoder = std::make_shared<video::vc4_media_file_decoder>();
        result = decoder->open(path);
        media_file_decoder_ = decoder;
    } else {
        switch (media_file_type_of_path(path)) {
        case 1: {
            auto decoder = std::make_shared<video::vci_media_file_decoder>();
            result = decoder->open_read_file(path, read_ahead, persistent_pbo);
            media_file_decoder_ = decoder;
            break;
        }
        case 13: case 14: case 15: case 16: case 17: {
            auto decoder = std::make_shared<video::image_media_file_decoder>();
            result = decoder->load_image(path, keep_full_size, false);
            media_file_decoder_ = decoder;
            break;
        }
        case 3: case 4: case 5: case 7: case 8: case 9: case 10: case 11: {
            auto decoder = std::make_shared<video::wmf_media_file_decoder>();
            result = decoder->open(path);
            media_file_decoder_ = decoder;
            break;
        }
        case 22: case 23: case 25: {
            // Installed before it opens, so that the player already holds it.
            auto decoder = std::make_shared<audio::wmf_audio_file_decoder>();
            media_file_decoder_ = decoder;
            result = decoder->open(path);
            break;
        }
        default:
            // 6 (".m4v") and 24 (".aiff") are known to the table and refused here.
            close();
            return false;
        }
    }
    if (!result) {
        close();
        return false;
    }
    decoder_opened();
    return true;
}

void player::decoder_option(std::int32_t value)
{
    decoder_option_ = value;
    if (media_file_decoder_)
        media_file_decoder_->set_decoder_option(value);
}

void player::decoder_opened()
{
    if (media_file_decoder_ && decoder_option_ != -1)
        media_file_decoder_->set_decoder_option(decoder_option_);
}

void player::close()
{
    media_file_decoder_.reset();
    reset_ = true;
    frame_rate_override_ = -1.0;
    path_.clear();
    if (with_textures_)
        clear_textures();
}

void player::clear_textures()
{
    for (int i = 0; i < 2; ++i) {
        if (textures_[i])
            textures_[i]->reset();
        texture_frames_[i] = -1;
    }
}

std::string player::get_path(bool full) const
{
    if (full)
        return path_;
    const std::size_t sep = path_.find_last_of("/\\");
    return sep == std::string::npos ? path_ : path_.substr(sep + 1);
}

bool player::is_open() const { return media_file_decoder_ && media_file_decoder_->is_open(); }
bool player::is_playing() const { return media_file_decoder_ && media_file_decoder_->is_playing(); }
double player::get_speed() const { return media_file_decoder_ ? media_file_decoder_->get_speed() : 0.0; }
std::int64_t player::get_frame(bool raw) const { return media_file_decoder_ ? media_file_decoder_->get_frame(raw) : 0; }
std::int32_t player::get_width() const { return media_file_decoder_ ? media_file_decoder_->get_width() : 0; }
std::int32_t player::get_height() const { return media_file_decoder_ ? media_file_decoder_->get_height() : 0; }
media_region player::get_region() const { return media_file_decoder_ ? media_file_decoder_->get_region() : media_region{}; }
bool player::has_region() const { return media_file_decoder_ && media_file_decoder_->has_region(); }
double player::get_volume() const { return media_file_decoder_ ? media_file_decoder_->get_volume() : 0.0; }
std::int32_t player::get_media_kind() const { return media_file_decoder_ ? media_file_decoder_->get_media_kind() : -1; }
bool player::has_video() const { return media_file_decoder_ && media_file_decoder_->has_video(); }

std::int32_t player::get_sequence_start() const
{
    return media_file_decoder_ ? media_file_decoder_->get_sequence_start() : 0;
}

void player::play()
{
    if (media_file_decoder_)
        media_file_decoder_->play();
}

void player::pause()
{
    if (media_file_decoder_)
        media_file_decoder_->pause();
}

void player::set_speed(double speed)
{
    if (media_file_decoder_)
        media_file_decoder_->set_speed(speed);
}

void player::set_frame(std::int64_t frame, bool raw)
{
    if (media_file_decoder_)
        media_file_decoder_->set_frame(frame, raw);
}

void player::set_region(double x0, double y0, double x1, double y1)
{
    if (media_file_decoder_)
        media_file_decoder_->set_region(x0, y0, x1, y1);
}

void player::set_volume(double volume)
{
    if (media_file_decoder_)
        media_file_decoder_->set_volume(volume);
}

void player::set_channel_map(const channel_map& map)
{
    if (media_file_decoder_)
        media_file_decoder_->set_channel_map(map);
}

void player::set_audio_sync_tolerance(double seconds)
{
    if (media_file_decoder_)
        media_file_decoder_->set_audio_sync_tolerance(seconds);
}

void player::set_loop_start(std::int32_t frame)
{
    if (media_file_decoder_)
        media_file_decoder_->set_loop_start(frame);
}

void player::set_loop_end(std::int32_t frame)
{
    if (media_file_decoder_)
        media_file_decoder_->set_loop_end(frame);
}

void player::set_loop_mode(std::int32_t mode)
{
    if (media_file_decoder_)
        media_file_decoder_->set_loop_mode(mode);
}

void player::set_video_format(std::int32_t code)
{
    if (media_file_decoder_)
        media_file_decoder_->set_video_format(code);
}

void player::set_read_ahead(bool read_ahead)
{
    if (media_file_decoder_)
        media_file_decoder_->set_read_ahead(read_ahead);
}

double player::get_frame_rate() const
{
    if (!media_file_decoder_)
        return 0.0;
    if (frame_rate_override_ > 0.0)
        return frame_rate_override_;
    return media_file_decoder_->get_frame_rate();
}

void player::set_blend(bool blend)
{
    if (blend != blend_)
        reset_ = true;
    blend_ = blend;
}

bool player::render_current_frame(gl::texture& texture)
{
    if (!media_file_decoder_)
        return false;
    const double phase = media_file_decoder_->get_frame_phase();
    return update(texture, media_file_decoder_->get_frame(true), phase);
}

bool player::get_texture(gl::texture& texture, std::int32_t frame, bool current)
{
    if (!with_textures_ || !is_open())
        return false;
    if (current)
        return media_file_decoder_->get_current_texture(texture);
    return media_file_decoder_->get_texture(texture, frame, false);
}

bool player::update(gl::texture& texture, std::int64_t frame, double phase)
{
    if (!media_file_decoder_)
        return false;
    if (!with_textures_)
        return media_file_decoder_->get_texture(texture, static_cast<std::int32_t>(frame), false);
    if (reset_) {
        clear_textures();
        reset_ = false;
    }
    // The texture that already holds the frame asked for stays; the other
    // one takes the frame after it.
    if (texture_frames_[0] != frame && texture_frames_[1] == frame) {
        std::swap(textures_[0], textures_[1]);
        std::swap(texture_frames_[0], texture_frames_[1]);
    }
    if (texture_frames_[0] != frame) {
        if (!media_file_decoder_->get_texture(*textures_[0], static_cast<std::int32_t>(frame), false))
            return false;
        texture_frames_[0] = frame;
    }
    if (!blend_ || phase <= 0.0) {
        texture.assign(*textures_[0]);
        last_phase_ = 0.0;
        return texture.is_valid();
    }
    const std::int64_t count = media_file_decoder_->get_frame_count();
    const std::int64_t next = count > 0 ? (frame + 1) % count : frame;
    if (texture_frames_[1] != next) {
        if (!media_file_decoder_->get_texture(*textures_[1], static_cast<std::int32_t>(next), false)) {
            texture.assign(*textures_[0]);
            return texture.is_valid();
        }
        texture_frames_[1] = next;
    }
    last_phase_ = phase;
    return blend_into(texture, phase);
}

bool player::blend_into(gl::texture& texture, double phase)
{
    const gl::texture_rectangle& a = *textures_[0];
    const gl::texture_rectangle& b = *textures_[1];
    if (!a.is_valid() || !b.is_valid())
        return false;
    const std::int32_t w = a.get_width();
    const std::int32_t h = a.get_height();
    if (w <= 0 || h <= 0)
        return false;
    // Drawing into a texture that is one of the two sources would read and
    // write one image: the caller's handle gets a record of its own first.
    if (texture.get_shared() == a.get_shared() || texture.get_shared() == b.get_shared())
        texture.reset();
    texture.ensure_size(w, h, a.get_format());
    framebuffer_->bind();
    framebuffer_->attach(texture);
    framebuffer_->push_viewport(0, 0, w, h);
    const GLboolean blend_on = glIsEnabled(GL_BLEND);
    const GLboolean depth_on = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColor4f(1.f, 1.f, 1.f, 1.f);
    gl::texture_rectangle first = a;
    first.draw(0.f, 0.f, 1.f, 1.f, true, false, false);
    glEnable(GL_BLEND);
    glBlendColor(0.f, 0.f, 0.f, static_cast<float>(phase));
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
    gl::texture_rectangle second = b;
    second.draw(0.f, 0.f, 1.f, 1.f, true, false, false);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!blend_on)
        glDisable(GL_BLEND);
    if (depth_on)
        glEnable(GL_DEPTH_TEST);
    framebuffer_->pop_viewport();
    framebuffer_->unbind();
    texture.set_flipped(false);
    last_blend_ = phase;
    return true;
}

bool player::async_upload(std::int32_t frame)
{
    if (get_media_kind() != media_kind_vci || !has_video())
        return false;
    return media_file_decoder_->async_upload(frame);
}

bool player::async_upload_current()
{
    if (get_media_kind() != media_kind_vci || !has_video())
        return false;
    return media_file_decoder_->async_upload(static_cast<std::int32_t>(media_file_decoder_->get_frame(false)));
}

bool player::get_texture_async(gl::texture& texture)
{
    if (get_media_kind() != media_kind_vci)
        return false;
    return media_file_decoder_->get_texture_async(texture);
}

} // namespace kesa::media
