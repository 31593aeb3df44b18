// The playing side of the .vci reader: its clock, loop mapping, sound sync,
// bands, reading ahead and the ways a frame reaches a texture.
#include "kesa/video/vci_media_file_decoder.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

#include "kesa/gl/pbo.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/video/h264_hw_decoder.h"

using kesa::monitoring::profile_scope;
#include "kesa/picture.h"
#include "kesa/system/file_stream.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/measurement.h"
#include "kesa/video/yuv_hw_converter.h"

namespace kesa::video {

namespace {

std::int64_t sat_add(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

std::int64_t sat_mul(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return r;
}

/// `x` as a frame number of a 32-bit position (the caller wraps it first).
std::int32_t to_frame(std::int64_t x)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

/// How long `get_texture_async` waits for an upload before giving up.
constexpr std::chrono::milliseconds upload_deadline{5000};

} // namespace

// ------------------------------------------------------------------ clock

std::int64_t vci_media_file_decoder::clock_frame(std::int64_t now_ms) const
{
    const std::int64_t k = static_cast<std::int64_t>(std::trunc(-1000.0 * frame_rate_ * speed_));
    return clock_f0_ - sat_mul(now_ms - clock_t0_, k) / 1000000;
}

void vci_media_file_decoder::rebase_clock(std::int64_t frame)
{
    clock_t0_ = timing::get_precise_time_ms();
    clock_f0_ = frame;
}

bool vci_media_file_decoder::is_playing() const { return get_speed() != 0.0; }
void vci_media_file_decoder::play() { set_speed(1.0); }
void vci_media_file_decoder::pause() { set_speed(0.0); }

void vci_media_file_decoder::stop()
{
    set_speed(0.0);
    std::lock_guard lock(state_mutex_);
    position_ = 0;
    if (sound_open_)
        sound_.stop();
}

void vci_media_file_decoder::step_backward(std::int32_t count)
{
    std::lock_guard lock(state_mutex_);
    position_ = to_frame(static_cast<std::int64_t>(position_) - count);
    rebase_clock(position_);
}

void vci_media_file_decoder::step_forward(std::int32_t count)
{
    std::lock_guard lock(state_mutex_);
    position_ = to_frame(static_cast<std::int64_t>(position_) + count);
    rebase_clock(position_);
}

void vci_media_file_decoder::set_speed(double speed)
{
    std::lock_guard lock(state_mutex_);
    const double previous = speed_;
    speed_ = speed;
    if (speed < 0.0 && speed != previous && position_ == 0)
        position_ = -1;
    if (sound_open_)
        sound_.set_speed(speed);
    if (open_)
        set_frame(position_, true);
}

double vci_media_file_decoder::get_speed() const
{
    std::lock_guard lock(state_mutex_);
    return speed_;
}

void vci_media_file_decoder::set_position(double x)
{
    std::lock_guard lock(state_mutex_);
    KESA_ASSERT(x >= 0, "seek >= 0");
    KESA_ASSERT(x <= 1., "seek <= 1.");
    x = std::clamp(x, 0.0, 1.0);
    position_ = static_cast<std::int32_t>(std::floor((video_length_ - 1) * x));
    if (sound_open_)
        sound_.set_position(x);
    rebase_clock(position_);
}

double vci_media_file_decoder::get_position() const
{
    std::lock_guard lock(state_mutex_);
    return video_length_ < 2 ? 0.0 : static_cast<double>(position_) / (video_length_ - 1);
}

void vci_media_file_decoder::set_time(double seconds)
{
    const double d = get_duration();
    set_position(d > 0.0 ? std::clamp(seconds / d, 0.0, 1.0) : 0.0);
}

double vci_media_file_decoder::get_time() const { return get_duration() * get_position(); }

std::int64_t vci_media_file_decoder::get_frame(bool raw) const
{
    std::lock_guard lock(state_mutex_);
    const std::int64_t f = clock_frame(timing::get_precise_time_ms());
    return raw ? f : wrap_frame(f, false);
}

double vci_media_file_decoder::get_frame_phase() const
{
    std::lock_guard lock(state_mutex_);
    if (speed_ == 0.0)
        return 0.0;
    const std::int64_t k = static_cast<std::int64_t>(std::trunc(frame_rate_ * 1000.0 * speed_));
    const double e = static_cast<double>(sat_mul(timing::get_precise_time_ms() - clock_t0_, k)) / 1000000.0;
    const double a = std::fabs(e);
    return a - std::floor(a);
}

std::int64_t vci_media_file_decoder::wrap_frame(std::int64_t a, bool unfold) const
{
    std::lock_guard lock(state_mutex_);
    const std::int64_t L = video_length_, s = loop_start_, e = loop_end_;
    if (L <= 0)
        return std::max<std::int64_t>(a, 0);
    std::int64_t r = L - s;
    if (0 < e && e < L && s < e)
        r = e - s + 1;
    r = std::max<std::int64_t>(r, 1);
    switch (loop_mode_) {
    case 0:
        a = a >= 0 ? (a % r) + s : e - ((-(a + 1)) % r);
        break;
    case 2:
    case 3: {
        const bool negative = a < 0;
        std::int64_t n = negative ? -(a + 1) : a;
        if (!unfold) {
            const std::int64_t q = n / r, m = n % r;
            n = (q % 2) ? r - m - 1 : m;
        }
        a = negative ? e - n : sat_add(n, s);
        break;
    }
    case 1:
        a = a < 0 ? a + 1 + e : sat_add(a, s);
        a = std::clamp(a, std::min(s, e), std::max(s, e));
        break;
    default:
        break;
    }
    return std::clamp<std::int64_t>(a, 0, L - 1);
}

void vci_media_file_decoder::set_frame(std::int64_t a, bool raw)
{
    std::lock_guard lock(state_mutex_);
    if (!open_)
        return;
    if (!raw && video_length_ > 0)
        a = wrap_frame(a, false);
    const std::int64_t d = wrap_frame(a, true);
    if (frame_rate_ > 0.0)
        sync_audio(static_cast<double>(d) / frame_rate_);
    const std::int64_t g = std::llabs(sat_add(get_frame(raw), a == std::numeric_limits<std::int64_t>::min() ? a + 1 : -a));
    sync_history_->add(static_cast<std::int32_t>(std::min<std::int64_t>(g, std::numeric_limits<std::int32_t>::max())));
    if (speed_ == 0.0 || g > 2 || sync_history_->get_mean() >= 1) {
        for (int i = 0; i < 30; ++i)
            sync_history_->add(0, true);
        rebase_clock(a);
    }
}

void vci_media_file_decoder::sync_audio(double video_time)
{
    if (!sound_open_ || video_length_ <= 0 || frame_rate_ <= 0.0)
        return;
    if (std::fabs(video_time - sound_.get_time()) > audio_sync_tolerance_)
        sound_.set_time(video_time);
}

bool vci_media_file_decoder::is_looping() const
{
    std::lock_guard lock(state_mutex_);
    return loop_mode_ != 1;
}

void vci_media_file_decoder::set_looping(bool looping)
{
    std::lock_guard lock(state_mutex_);
    loop_mode_ = looping ? 0 : 1;
}

void vci_media_file_decoder::set_loop_start(std::int32_t n)
{
    std::lock_guard lock(state_mutex_);
    if (sound_open_ && frame_rate_ > 0.0) {
        const double f = n / frame_rate_ * sound_.get_frame_rate();
        sound_.set_loop_start(static_cast<std::uint32_t>(std::max(f, 0.0)), !has_video());
    }
    loop_start_ = n;
}

void vci_media_file_decoder::set_loop_end(std::int32_t n)
{
    std::lock_guard lock(state_mutex_);
    if (sound_open_ && frame_rate_ > 0.0) {
        const double f = n / frame_rate_ * sound_.get_frame_rate();
        sound_.set_loop_end(static_cast<std::uint32_t>(std::max(f, 0.0)), !has_video());
    }
    loop_end_ = n;
}

std::int32_t vci_media_file_decoder::get_loop_start() const
{
    std::lock_guard lock(state_mutex_);
    return loop_start_;
}

std::int32_t vci_media_file_decoder::get_loop_end() const
{
    std::lock_guard lock(state_mutex_);
    return loop_end_;
}

void vci_media_file_decoder::set_loop_mode(std::int32_t mode)
{
    std::lock_guard lock(state_mutex_);
    loop_mode_ = mode;
    sound_.set_loop_mode(mode);
}

std::int32_t vci_media_file_decoder::get_loop_mode() const
{
    std::lock_guard lock(state_mutex_);
    return loop_mode_;
}

// ------------------------------------------------------------------ sound

std::int32_t vci_media_file_decoder::get_channel_count() const { return sound_.get_channel_count(); }
media::channel_map vci_media_file_decoder::get_channel_map() const { return sound_.get_channel_map(); }
void vci_media_file_decoder::set_channel_map(const media::channel_map& map) { sound_.set_channel_map(map); }
media::channel_gains vci_media_file_decoder::get_channel_gains() const { return sound_.get_channel_gains(); }
void vci_media_file_decoder::set_channel_gains(const media::channel_gains& gains) { sound_.set_channel_gains(gains); }
double vci_media_file_decoder::get_audio_sync_tolerance() const { return audio_sync_tolerance_; }
void vci_media_file_decoder::set_audio_sync_tolerance(double seconds) { audio_sync_tolerance_ = seconds; }

double vci_media_file_decoder::get_volume() const
{
    std::lock_guard lock(state_mutex_);
    return sound_open_ ? sound_.get_volume() : 0.0;
}

void vci_media_file_decoder::set_volume(double v)
{
    std::string path;
    bool reopen = false, read_ahead = false, persistent = false;
    {
        std::lock_guard lock(state_mutex_);
        if (!((v > 0 && !sound_open_) || (v <= 0 && sound_open_))) {
            sound_.set_volume(v);
            return;
        }
        sound_wanted_ = v > 0;
        reopen = open_;
        path = info_path_;
        read_ahead = read_ahead_;
        persistent = persistent_pbo_;
    }
    if (reopen)
        open_read_file(path, read_ahead, persistent);
    sound_.set_volume(v);
}

// ------------------------------------------------------------------ bands

std::int32_t vci_media_file_decoder::get_width() const
{
    std::lock_guard lock(state_mutex_);
    if (video_format_ == 16 && height_ < width_)
        return static_cast<std::int32_t>(std::floor(width_ * band_size_));
    return width_;
}

std::int32_t vci_media_file_decoder::get_height() const
{
    std::lock_guard lock(state_mutex_);
    if (video_format_ == 16 && height_ < width_)
        return height_;
    if (is_band_format())
        return static_cast<std::int32_t>(std::floor(height_ * band_size_));
    return height_;
}

void vci_media_file_decoder::set_region(double x0, double y0, double x1, double y1)
{
    double g = 0.0, f = 1.0;
    {
        std::lock_guard lock(state_mutex_);
        if (std::fabs(x1 - x0) < 0.001 || std::fabs(y1 - y0) < 0.001) {
            f = 0.01;
            g = 0.5;
        } else if (video_format_ == 16 && height_ < width_) {
            g = (0 <= x0 && x0 < 1) ? x0 : 0.0;
            f = (x0 >= x1 || x1 >= 2) ? 1.0 : x1 - x0;
        } else if (is_band_format()) {
            if (0 <= y0 && y0 < 1)
                g = y0;
            if (y0 < y1 && y1 < 2)
                f = y1 - y0;
        }
    }
    apply_band(g, f);
}

void vci_media_file_decoder::apply_band(double a, double b)
{
    std::lock_guard lock(state_mutex_);
    const double d = (video_format_ == 16 && height_ < width_) ? width_ : height_;
    double size = b;
    if (split_present_) {
        a = 0.0;
        size = 1.0;
    } else if (video_format_ == 3) {
        a = 1.0 - (a + b);
    }
    if (std::floor(d * size) < 16) {
        if (d > 16) {
            size = std::min(16.0 / d, 1.0);
            if (a + size > 1.0)
                a = std::max(1.0 - size, 0.0);
        } else {
            a = 0.0;
            size = 1.0;
        }
    }
    if (a != band_start_ || size != band_size_) {
        wait_async_read();
        std::lock_guard io(io_mutex_);
        band_start_ = a;
        band_size_ = size;
        texture_frame_ = current_read_frame_ = last_delivered_frame_ = last_read_frame_ = -1;
        pool_.release_unlocked();
    }
    update_output_size();
}

bool vci_media_file_decoder::has_region() const
{
    std::lock_guard lock(state_mutex_);
    return split_present_ ||
           (is_band_format() && (std::fabs(band_start_) >= 0.001 || std::fabs(band_size_ - 1.0) >= 0.001));
}

media::media_region vci_media_file_decoder::get_region() const
{
    std::lock_guard lock(state_mutex_);
    media::media_region r;
    if (split_present_ || !has_region()) {
        r.source_width = split_[0];
        r.source_height = split_[1];
        r.region_width = split_[2];
        r.region_height = split_[3];
        r.x = split_[4];
        r.y = split_[5];
        return r;
    }
    r.source_width = width_;
    r.source_height = height_;
    if (video_format_ == 16 && height_ < width_) {
        r.region_width = static_cast<std::int32_t>(std::floor(width_ * band_size_));
        r.region_height = height_;
        r.x = static_cast<std::int32_t>(std::floor(width_ * band_start_));
    } else {
        r.region_width = width_;
        r.region_height = static_cast<std::int32_t>(std::floor(height_ * band_size_));
        const double start = video_format_ == 3 ? 1.0 - (band_start_ + band_size_) : band_start_;
        r.y = static_cast<std::int32_t>(std::floor(height_ * start));
    }
    return r;
}

bool vci_media_file_decoder::is_read_ahead() const
{
    std::lock_guard lock(state_mutex_);
    return read_ahead_;
}

void vci_media_file_decoder::set_read_ahead(bool read_ahead)
{
    std::string path;
    bool persistent = false;
    {
        std::lock_guard lock(state_mutex_);
        if (read_ahead == read_ahead_)
            return;
        read_ahead_ = read_ahead;
        path = info_path_;
        persistent = persistent_pbo_;
    }
    close();
    if (!path.empty())
        open_read_file(path, read_ahead, persistent);
    else {
        std::lock_guard lock(state_mutex_);
        read_ahead_ = read_ahead;
    }
}

// ------------------------------------------------------------ read-ahead

void vci_media_file_decoder::on_start()
{
    std::lock_guard io(io_mutex_);
    thread_stopped_ = false;
}

void vci_media_file_decoder::run(void*)
{
    if (get_codec() == 1)
        read_ahead_loop();
    std::lock_guard io(io_mutex_);
    thread_stopped_ = true;
}

void vci_media_file_decoder::read_ahead_loop()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        wait_async_read();
        std::this_thread::yield();
        {
            std::lock_guard io(io_mutex_);
            if (stop_request_)
                return;
        }
        std::lock_guard lock(state_mutex_);
        if (!read_ahead_ || !open_)
            return;
        read_ahead_once();
    }
}

void vci_media_file_decoder::read_ahead_once()
{
    std::lock_guard lock(state_mutex_);
    pool_.release_far_frames(position_, loop_start_, loop_end_, speed_);
    const std::int64_t L = video_length_, s = loop_start_, e = loop_end_;
    std::int64_t r = L - s;
    if (0 < e && e < L && s < e)
        r = e - s;
    const std::int32_t n = pool_.count();
    for (std::int32_t i = 0; i < n - 1; ++i) {
        std::int64_t c = position_;
        if (speed_ > 0.0 && speed_ <= 1.0)
            c = static_cast<std::int64_t>(position_) + i;
        else if (speed_ < 0.0 && speed_ >= -1.0)
            c = static_cast<std::int64_t>(position_) - i;
        else if (speed_ == 0.0)
            c = static_cast<std::int64_t>(position_) + 1;
        if (loop_mode_ == 0) {
            if (c >= e)
                c -= r;
            else if (c < s)
                c += r;
        } else {
            c = std::clamp(c, s, e);
        }
        if (c < 0 || c >= L || pool_.contains(static_cast<std::int32_t>(c)))
            continue;
        read_frame(c);
        break;
    }
}

// --------------------------------------------------------------- delivery

mem_buffer* vci_media_file_decoder::get_mem_frame(std::int64_t frame)
{
    std::lock_guard lock(state_mutex_);
    const std::int32_t a = to_frame(frame);
    mem_buffer* b = nullptr;
    if (read_ahead_) {
        b = pool_.lock_frame(a);
        if (!b) {
            std::lock_guard io(io_mutex_);
            wait_async_read();
            b = pool_.lock_frame(a);
            if (!b) {
                pool_.release_far_frames(position_, loop_start_, loop_end_, speed_);
                read_frame(a);
                wait_async_read();
                b = pool_.lock_frame(a);
            }
        }
        // The next frame is on its way while the caller uploads or copies
        // this one, instead of after the read-ahead thread's next turn. The
        // I/O lock is busy while that thread collects a read: nothing to do.
        std::unique_lock io(io_mutex_, std::try_to_lock);
        if (b && io.owns_lock() && !picture_update_)
            read_ahead_once();
        return b;
    }
    std::lock_guard io(io_mutex_);
    if (picture_update_ && wait_async_read() == 0 && picture_update_)
        return nullptr;
    b = pool_.lock_frame(a);
    if (b) {
        if (speed_ > 0.0 && speed_ <= 1.0 && video_length_ > 0)
            read_frame((static_cast<std::int64_t>(a) + 1) % video_length_);
    } else if (current_buffer_ && current_buffer_->frame_ >= 0) {
        // One frame late instead of a synchronous read: the frame read last
        // is shown and the one asked for arrives for the next call.
        const std::int32_t last = current_buffer_->frame_;
        pool_.unlock_frame(last);
        b = pool_.lock_frame(last);
        read_frame(a);
    } else {
        read_frame(a);
        wait_async_read();
        b = pool_.lock_frame(a);
        if (!b)
            log_info() << "VCI frame not available (" << info_path_ << ") - " << a;
    }
    if (video_length_ > 0)
        pool_.release_frames_outside(a, video_length_);
    return b;
}

bool vci_media_file_decoder::get_texture(gl::texture& texture, std::int32_t frame, bool force)
{
    std::lock_guard lock(state_mutex_);
    if (!open_)
        return false;
    const std::int64_t d = wrap_frame(frame, false);
    if (d == last_delivered_frame_ && texture.is_valid() && !force && !use_pbo())
        return false;
    position_ = to_frame(d);
    sync_audio(get_time());
    bool ok = false;
    if (vci_type_ == 1)
        ok = get_texture_uncompressed(texture, d, force);
    else if (vci_type_ == 2 || vci_type_ == 3)
        ok = get_texture_h264(texture, d);
    if (ok)
        last_delivered_frame_ = to_frame(d);
    return ok;
}

bool vci_media_file_decoder::get_current_texture(gl::texture& texture)
{
    if (!is_open())
        return false;
    // Wrapped in 64 bits before it becomes a 32-bit frame number.
    return get_texture(texture, to_frame(wrap_frame(get_frame(true), false)), false);
}

bool vci_media_file_decoder::get_texture_at_position(gl::texture& texture, double x)
{
    std::int32_t frame = 0;
    {
        std::lock_guard lock(state_mutex_);
        if (!open_)
            return false;
        frame = static_cast<std::int32_t>(std::floor((video_length_ - 1) * std::clamp(x, 0.0, 1.0)));
    }
    return get_texture(texture, frame, false);
}

bool vci_media_file_decoder::get_texture_uncompressed(gl::texture& texture, std::int64_t d, bool force)
{
    profile_scope section("get_texture_uncompressed");
    if (use_pbo())
        return get_using_pbo(texture, d, force);
    if (ring_ && ring_->is_valid()) {
        std::lock_guard io(io_mutex_);
        wait_async_read();
        destroy_ring();
    }
    mem_buffer* b = get_mem_frame(d);
    if (!b)
        return false;
    if (!converter_)
        converter_ = std::make_unique<yuv_hw_converter>();
    converter_->upload_convert(texture, b->frame_data(), output_width_, output_height_, video_format_, 0,
                               color_correction::find_standard_primaries(color_info), column_);
    std::lock_guard pool_lock(pool_.mutex());
    b->locked_ = false;
    return true;
}

void vci_media_file_decoder::pbo_upload_convert(gl::texture& texture)
{
    std::lock_guard io(io_mutex_);
    profile_scope section("VCI - pbo upload/tex-convert");
    converter_->pbo_upload_convert(texture, *ring_, output_width_, output_height_, video_format_, 0,
                                   color_correction::find_standard_primaries(color_info), column_);
    texture_frame_ = current_read_frame_;
    ring_->fence();
}

void vci_media_file_decoder::upload_while_reading(gl::texture& texture, std::int64_t next)
{
    std::lock_guard io(io_mutex_);
    if (async_target_ || ring_->is_async()) {
        // The upload thread owns the buffer handed out: one step after the other.
        pbo_upload_convert(texture);
        read_frame(next);
        return;
    }
    // The frame just read stays in its buffer: the next frame is read into
    // the following buffer by the stream's I/O worker while this thread
    // copies the first to its texture. Collected by the next request.
    const std::int32_t index = ring_->get_current_index();
    const std::uint32_t offset = ring_->get_data_offset();
    const std::int32_t frame = current_read_frame_;
    overlap_read_ = true;
    read_frame(next);
    overlap_read_ = false;
    profile_scope section("VCI - pbo upload/tex-convert");
    converter_->pbo_upload_convert(texture, *ring_, output_width_, output_height_, video_format_, 0,
                                   color_correction::find_standard_primaries(color_info), column_, index, offset);
    texture_frame_ = frame;
}

bool vci_media_file_decoder::get_using_pbo(gl::texture& texture, std::int64_t d, bool force)
{
    if (!KESA_ASSERT(use_pbo(), "get_using_pbo()"))
        return false;
    std::lock_guard io(io_mutex_);
    if (!converter_)
        converter_ = std::make_unique<yuv_hw_converter>();
    if (!ring_)
        ring_ = std::make_unique<gl::pbo>();
    // A read still in flight writes into a mapped buffer: collected before
    // anything could remake the ring.
    wait_async_read();
    converter_->pbo_init(*ring_, output_width_, output_height_, video_format_, column_);
    if (read_ahead_) {
        const std::int64_t t = texture_frame_;
        const bool needed = !texture.is_valid() || force || (current_read_frame_ != d && t != d);
        const std::int64_t next = d - t >= 1 ? wrap_frame(d + 1 - loop_start_, false) : wrap_frame(d - 1 - loop_start_, false);
        if (needed) {
            if (current_read_frame_ >= 0)
                pbo_upload_convert(texture);
            read_frame(d);
            wait_async_read();
            if (open_ && KESA_ASSERT(current_read_frame_ == d, "current_read_frame() == frame_number")) {
                upload_while_reading(texture, next);
                return true;
            }
        } else {
            if (t == d)
                return false;
            if (current_read_frame_ == d) {
                upload_while_reading(texture, next);
                return true;
            }
        }
        read_frame(next);
        return true;
    }
    wait_async_read();
    if (!ring_->is_write_buffer_locked()) {
        if ((current_read_frame_ >= 0 && current_read_frame_ != texture_frame_) || !ring_->is_valid())
            pbo_upload_convert(texture);
        if (d != last_read_frame_ || force) {
            read_frame(d);
            last_read_frame_ = to_frame(d);
            if (force) {
                wait_async_read();
                pbo_upload_convert(texture);
            }
        }
    }
    return false;
}

bool vci_media_file_decoder::get_texture_h264(gl::texture& texture, std::int64_t d)
{
    profile_scope section("get_texture_h264");
    if (d == texture_frame_ || !h264_decoder_)
        return false;
    std::lock_guard io(io_mutex_);
    const std::int64_t t = texture_frame_;
    const std::int64_t n = d - t >= 1 ? wrap_frame(d + 1 - loop_start_, false) : wrap_frame(d - 1 - loop_start_, false);
    auto offset = [this](std::int64_t frame) -> std::int64_t {
        if (frame < 0 || frame >= static_cast<std::int64_t>(frame_offsets_.size()))
            return 0;
        return static_cast<std::int64_t>(frame_offsets_[static_cast<std::size_t>(frame)]);
    };
    if (h264_decoder_->get_texture(texture, h264_stream_.get(), offset(d), offset(n))) {
        texture_frame_ = to_frame(d);
        return texture.is_valid();
    }
    log_info() << "H264 VCI get_texture not ready";
    return false;
}

bool vci_media_file_decoder::get_picture(media::picture_rgba8& picture) { return get_picture(picture, std::int64_t{-1}); }
bool vci_media_file_decoder::get_picture(media::picture_rgb8& picture) { return get_picture(picture, std::int64_t{-1}); }

template <class Picture>
bool vci_media_file_decoder::copy_picture(Picture& picture, std::int64_t frame, bool format_fits, std::size_t channels)
{
    std::lock_guard lock(state_mutex_);
    if (!open_ || use_pbo())
        return false;
    if (frame < 0)
        frame = get_frame(true);
    mem_buffer* b = get_mem_frame(wrap_frame(frame, false));
    if (!b)
        return false;
    bool ok = false;
    if (format_fits) {
        picture.resize(width_, height_);
        if (KESA_ASSERT(picture.data() != nullptr, "picture_data != 0")) {
            std::memcpy(picture.data(), b->frame_data(), static_cast<std::size_t>(width_) * height_ * channels);
            ok = true;
        }
    }
    std::lock_guard pool_lock(pool_.mutex());
    b->locked_ = false;
    return ok;
}

bool vci_media_file_decoder::get_picture(media::picture_rgba8& picture, std::int64_t frame)
{
    const std::int32_t format = get_video_format();
    return copy_picture(picture, frame, format == 8 || format == 12, 4);
}

bool vci_media_file_decoder::get_picture(media::picture_rgb8& picture, std::int64_t frame)
{
    return copy_picture(picture, frame, get_video_format() == 1, 3);
}

bool vci_media_file_decoder::get_frame_data(std::int64_t frame, std::vector<std::uint8_t>& out)
{
    std::lock_guard lock(state_mutex_);
    if (!open_ || use_pbo() || vci_type_ != 1)
        return false;
    position_ = to_frame(wrap_frame(frame, false));
    mem_buffer* b = get_mem_frame(position_);
    if (!b)
        return false;
    double s = band_start_, z = band_size_;
    if (s + z > 1.0)
        z = s + z - 1.0;
    const std::uint64_t bytes = is_band_format() && z < 1.0 ? band_bytes(z) : frame_size();
    out.assign(b->frame_data(), b->frame_data() + bytes);
    std::lock_guard pool_lock(pool_.mutex());
    b->locked_ = false;
    return true;
}

// ------------------------------------------------------ asynchronous path

void vci_media_file_decoder::pbo_async_init()
{
    std::lock_guard io(io_mutex_);
    profile_scope section("VCI - pbo_async_init");
    if (!converter_)
        converter_ = std::make_unique<yuv_hw_converter>();
    if (!ring_)
        ring_ = std::make_unique<gl::pbo>();
    converter_->pbo_init(*ring_, output_width_, output_height_, video_format_, column_);
    // The upload thread has no GL context: the buffer it reads into is
    // mapped here, on the render thread, and unmapped where it is collected.
    if (!async_target_ && ring_->is_valid())
        async_target_ = ring_->get_write_buffer();
}

bool vci_media_file_decoder::async_upload(std::int32_t frame)
{
    std::lock_guard lock(state_mutex_);
    profile_scope section("VCI - async_upload");
    if (!open_ || !use_pbo())
        return false;
    const std::int32_t c = to_frame(wrap_frame(frame, false));
    std::lock_guard io(io_mutex_);
    // A read in flight is collected before the ring is set up for the thread.
    wait_async_read();
    pbo_async_init();
    if (!upload_thread_.joinable()) {
        request_semaphore_ = std::make_unique<threading::semaphore>(0, 1024);
        done_semaphore_ = std::make_unique<threading::semaphore>(0, 1024);
        stale_uploads_.store(0);
        upload_stop_.store(false);
        upload_thread_ = std::thread([this] { pbo_async_upload(); });
    }
    if (c == current_read_frame_ || c == async_frame_.load()) {
        // A request already made becomes one nobody collects.
        if (async_frame_.exchange(-1) >= 0)
            stale_uploads_.fetch_add(1);
    } else {
        if (async_frame_.exchange(c) >= 0)
            stale_uploads_.fetch_add(1);
        request_semaphore_->release();
    }
    return true;
}

void vci_media_file_decoder::pbo_async_upload()
{
    pthread_setname_np(pthread_self(), "vci_upload");
    for (;;) {
        request_semaphore_->acquire();
        if (upload_stop_.load())
            return;
        const std::int32_t frame = async_frame_.load();
        if (frame >= 0) {
            profile_scope read("read");
            std::lock_guard lock(state_mutex_);
            if (async_target_) {
                read_frame(frame);
                wait_async_read();
            }
        }
        done_semaphore_->release();
    }
}

bool vci_media_file_decoder::get_texture_async(gl::texture& texture)
{
    profile_scope section("VCI - pbo async_texture");
    const std::int32_t frame = async_frame_.load();
    if (frame < 0)
        return false;
    {
        std::lock_guard lock(state_mutex_);
        position_ = frame;
    }
    {
        profile_scope wait("sema read-upload complete");
        // The results of cancelled requests are consumed first, so that the
        // upload handed out is the one asked for; the wait has a deadline in
        // case the upload thread has stopped.
        const auto deadline = std::chrono::steady_clock::now() + upload_deadline;
        std::int32_t needed = stale_uploads_.exchange(0) + 1;
        while (needed > 0) {
            if (!upload_thread_.joinable() || upload_stop_.load() || std::chrono::steady_clock::now() >= deadline) {
                log_info() << "VCI async upload not complete for frame " << frame;
                async_frame_.store(-1);
                return false;
            }
            if (done_semaphore_->try_acquire_for(std::chrono::milliseconds(50)))
                --needed;
        }
    }
    async_frame_.store(-1);
    std::lock_guard lock(state_mutex_);
    std::lock_guard io(io_mutex_);
    if (!ring_ || !async_target_ || current_read_frame_ != frame)
        return false;
    ring_->release_write_buffer();
    async_target_ = nullptr;
    profile_scope convert("yuv_convert ");
    pbo_upload_convert(texture);
    return true;
}

} // namespace kesa::video
