// The object through which the server plays one media file: it owns at most
// one decoder, chosen by the file's type when a file is opened, forwards the
// playback calls to it and answers neutral values while none is open. A
// player made for display also owns two textures and a framebuffer, with
// which it shows the current frame blended with the next one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kesa/media/media_file_decoder.h"
#include "kesa/noncopyable.h"

namespace kesa::gl {
class framebuffer;
class texture_rectangle;
} // namespace kesa::gl

namespace kesa::media {

/// One media file being played. Not locked: used from the thread that owns
/// it; the decoders lock themselves.
class player : private noncopyable {
public:
    /// `with_textures`: the player owns the two textures of its frame update
    /// (construct and destroy such a player with a GL context current).
    explicit player(bool with_textures);
    /// `close`, then frees the framebuffer and both textures.
    ~player();

    /// Opens the file (or folder of numbered images) and keeps its decoder.
    /// A missing or empty file gives false and keeps the path; an unknown or
    /// refused type and a decoder that fails to open give false and leave
    /// the player closed.
    bool open(std::string path, bool keep_full_size, bool read_ahead, bool persistent_pbo);
    /// Drops the decoder, asks the next frame update to clear the textures,
    /// clears the frame-rate override and the path.
    void close();

    const std::shared_ptr<media_file_decoder>& get_decoder() const { return media_file_decoder_; }
    /// The path given to the last `open`; only its file name with `full` false.
    std::string get_path(bool full = true) const;

    // Forwarders: neutral values without a decoder.
    bool is_open() const;
    bool is_playing() const;
    void play();
    void pause();
    double get_speed() const;
    void set_speed(double speed);
    void set_frame(std::int64_t frame, bool raw);
    std::int64_t get_frame(bool raw) const;
    std::int32_t get_sequence_start() const;
    std::int32_t get_width() const;
    std::int32_t get_height() const;
    media_region get_region() const;
    void set_region(double x0, double y0, double x1, double y1);
    bool has_region() const;
    double get_volume() const;
    void set_volume(double volume);
    void set_channel_map(const channel_map& map);
    void set_audio_sync_tolerance(double seconds);
    void set_loop_start(std::int32_t frame);
    void set_loop_end(std::int32_t frame);
    void set_loop_mode(std::int32_t mode);
    void set_video_format(std::int32_t code);
    void set_read_ahead(bool read_ahead);
    /// -1 without a decoder.
    std::int32_t get_media_kind() const;
    bool has_video() const;

    /// 0 without a decoder; the override when above 0; else the decoder's rate.
    double get_frame_rate() const;
    /// Replaces the decoder's rate while above 0 (cleared by `close`).
    void set_frame_rate_override(double rate) { frame_rate_override_ = rate; }
    double get_frame_rate_override() const { return frame_rate_override_; }

    /// The blend flag: the frame update mixes consecutive frames by the
    /// phase. Changing it clears the textures at the next update.
    void set_blend(bool blend);
    bool get_blend() const { return blend_; }
    /// The decoder setting: kept by the player (open or not), handed to the
    /// open decoder at once and to each decoder a later `open` makes.
    void decoder_option(std::int32_t value);
    /// The kept setting; -1 while none was given.
    std::int32_t decoder_option() const { return decoder_option_; }

    /// Shows `frame` in the player's textures and puts it, blended with the
    /// following frame by `phase` when blending, into `texture`. Without the
    /// player's textures the decoder delivers straight into `texture` (GL).
    bool update(gl::texture& texture, std::int64_t frame, double phase);
    /// The frame update with the decoder's raw current frame and phase (GL).
    bool render_current_frame(gl::texture& texture);
    /// With the player's textures and an open decoder: the current frame
    /// (`current`) or `frame` into `texture` (GL).
    bool get_texture(gl::texture& texture, std::int32_t frame, bool current);

    /// The asynchronous upload path of the own video container (media kind 0).
    bool async_upload(std::int32_t frame);
    bool async_upload_current();
    bool get_texture_async(gl::texture& texture);

private:
    friend struct player_test_access;
    /// Hands the kept decoder setting to the decoder just opened.
    void decoder_opened();
    void clear_textures();
    bool blend_into(gl::texture& texture, double phase);

    std::shared_ptr<media_file_decoder> media_file_decoder_;
    std::string path_;
    std::unique_ptr<gl::texture_rectangle> textures_[2];
    bool blend_ = true;
    bool reset_ = true;
    std::int64_t texture_frames_[2] = {-1, -1};
    double last_phase_ = 0.0;
    double last_blend_ = 0.0;
    bool with_textures_;
    double frame_rate_override_ = -1.0;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    std::int32_t decoder_option_ = -1;
};

} // namespace kesa::media
