// The one interface through which every media file reaches the show: a
// decoder opens one file, keeps its own position, speed and loop range, and
// hands out frames as GL textures or pictures and sound through its audio
// queue. The player picks the concrete class by file type; nobody else talks
// to a concrete decoder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kesa/color/colorspaces.h"

namespace kesa {
template <class T, int N>
class picture;
namespace gl {
class texture;
}
namespace audio {
class audio_buffer;
}
} // namespace kesa

namespace kesa::media {

struct conversion_progress;

/// Media kinds returned by `get_media_kind`.
enum media_kind : std::int32_t {
    media_kind_vci = 0,
    media_kind_aci = 1,
    media_kind_frames = 4, ///< frame-decoded video and still images
    media_kind_wmf_audio = 5,
    media_kind_vc4 = 8,
};

/// Loop modes.
enum loop_mode : std::int32_t {
    loop_mode_loop = 0,
    loop_mode_once = 1,
    loop_mode_ping_pong = 2,
};

/// The part of each stored frame that a decoder delivers, in pixels of the
/// stored frame.
struct media_region {
    std::int32_t source_width = 0;
    std::int32_t source_height = 0;
    std::int32_t region_width = 0;
    std::int32_t region_height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const media_region&) const = default;
};

using channel_map = std::map<int, int>;
using channel_gains = std::map<int, float>;
using picture_rgba8 = picture<std::uint8_t, 4>;
using picture_rgb8 = picture<std::uint8_t, 3>;

/// The decoder interface. Frames count from 0; times are seconds, rates
/// frames per second, positions fractions 0 .. 1 of the file. The base
/// answers neutral values; threaded decoders lock their own recursive mutex.
class media_file_decoder {
public:
    media_file_decoder();
    virtual ~media_file_decoder();
    media_file_decoder(const media_file_decoder&) = delete;
    media_file_decoder& operator=(const media_file_decoder&) = delete;

    virtual std::int32_t get_media_kind() const = 0;
    /// Closes the file and returns to the state after construction.
    virtual void close() {}
    /// Opens the file at `path`; true when it can be played.
    virtual bool open(const std::string& path);
    virtual bool is_open() const { return false; }
    /// The position advances by itself.
    virtual bool is_playing() const { return false; }
    virtual void play() {}
    virtual void pause() {}
    virtual void stop() {}
    virtual void step_backward(std::int32_t count);
    virtual void step_forward(std::int32_t count);
    virtual void set_speed(double speed);
    virtual double get_speed() const { return 0.0; }
    /// Seeks to fraction x (frame count - 1).
    virtual void set_position(double fraction);
    virtual double get_position() const { return 0.0; }
    virtual void set_time(double seconds);
    virtual double get_time() const { return 0.0; }
    /// Seeks to a frame; unless `raw` the frame is first mapped into the loop range.
    virtual void set_frame(std::int64_t frame, bool raw);
    virtual std::int64_t get_frame(bool raw) const;
    /// The fraction of the current frame's duration already passed while playing.
    virtual double get_frame_phase() const { return 0.0; }
    /// Maps any frame number into the loop range by the loop mode.
    virtual std::int64_t wrap_frame(std::int64_t frame, bool unfold) const;
    virtual bool is_looping() const { return false; }
    virtual void set_looping(bool looping);
    virtual void set_loop_start(std::int32_t frame);
    virtual void set_loop_end(std::int32_t frame);
    virtual std::int32_t get_loop_start() const { return 0; }
    virtual std::int32_t get_loop_end() const { return 0; }
    /// Number of the first frame of a numbered sequence.
    virtual std::int32_t get_sequence_start() const { return 0; }
    /// Opens every data file once; true when all opened.
    virtual bool touch_files() { return false; }
    virtual double get_frame_rate() const { return 0.0; }
    virtual void set_frame_rate(double rate);
    virtual std::int32_t get_frame_count() const { return 0; }
    virtual double get_duration() const { return 0.0; }
    virtual bool has_video() const { return false; }
    /// The video format has alpha.
    virtual bool has_alpha() const;
    virtual std::int32_t get_width() const { return 0; }
    virtual std::int32_t get_height() const { return 0; }
    virtual std::int32_t get_original_width() const { return get_width(); }
    virtual std::int32_t get_original_height() const { return get_height(); }
    virtual std::int32_t get_codec() const { return -1; }
    virtual void set_video_format(std::int32_t code);
    virtual std::int32_t get_video_format() const { return -1; }
    virtual void set_loop_mode(std::int32_t mode);
    virtual std::int32_t get_loop_mode() const { return -1; }
    virtual bool has_region() const { return false; }
    virtual media_region get_region() const { return {}; }
    virtual bool is_read_ahead() const { return false; }
    virtual void set_read_ahead(bool read_ahead);
    /// Selects the region to deliver, as fractions of the stored frame.
    virtual void set_region(double x0, double y0, double x1, double y1);
    virtual void set_detail_level(std::int32_t level);
    virtual std::int32_t get_detail_level() const { return 0; }
    virtual bool has_audio() const { return false; }
    virtual std::int32_t get_channel_count() const { return 0; }
    virtual double get_volume() const { return 0.0; }
    virtual void set_volume(double volume);
    virtual channel_map get_channel_map() const;
    virtual void set_channel_map(const channel_map& map);
    virtual channel_gains get_channel_gains() const;
    virtual void set_channel_gains(const channel_gains& gains);
    /// How far the sound may drift from the picture, in seconds.
    virtual double get_audio_sync_tolerance() const { return 0.0; }
    virtual void set_audio_sync_tolerance(double seconds);
    /// Writes the sound of the file to the own audio container.
    virtual bool extract_audio(const std::string& aci_path, const std::string& acd_path,
                               conversion_progress& progress);
    /// Decimated samples of the whole file for the time-line waveform.
    virtual bool read_audio_overview(const std::string& path, std::int32_t resolution,
                                     std::shared_ptr<audio::audio_buffer>& buffer, bool& is_float);
    /// Makes `texture` show `frame`; `force` re-delivers a frame it already shows.
    virtual bool get_texture(gl::texture& texture, std::int32_t frame, bool force);
    virtual bool get_texture_at_position(gl::texture& texture, double fraction);
    virtual bool get_current_texture(gl::texture& texture);
    /// Stores `get_video_format` into `format`, then copies the current frame.
    virtual bool get_picture(picture_rgba8& picture, std::int32_t& format);
    virtual bool get_picture(picture_rgba8& picture);
    virtual bool get_picture(picture_rgb8& picture, std::int32_t& format);
    virtual bool get_picture(picture_rgb8& picture);
    /// Starts reading and uploading a frame on the decoder's worker threads.
    virtual bool async_upload(std::int32_t frame);
    /// Waits for the frame requested last and puts it into the texture.
    virtual bool get_texture_async(gl::texture& texture);
    /// A decoder setting handed on by the player when a file is opened;
    /// decoders without such a setting ignore it.
    virtual void set_decoder_option(std::int32_t /*value*/) {}

    /// The colour primaries of the media (BT.709 until a reader finds others).
    chromaticities color_info;
};

} // namespace kesa::media
