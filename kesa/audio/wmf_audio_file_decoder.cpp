#include "kesa/audio/wmf_audio_file_decoder.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "kesa/audio/audio_buffer.h"
#include "kesa/audio/wmf_audio_reader_module.h"
#include "kesa/log_stream.h"
#include "kesa/system/directory_operations.h"

namespace kesa::audio {

wmf_audio_file_decoder::wmf_audio_file_decoder()
    : thread("wmf_audio_file_decoder"), queue_(std::make_unique<audio_buffer_queue>())
{
}

wmf_audio_file_decoder::~wmf_audio_file_decoder()
{
    std::lock_guard lock(mutex_);
    close_locked();
}

void wmf_audio_file_decoder::close_locked()
{
    // The thread never runs; the stop handshake is kept so that a later
    // player thread would end the same way.
    stop_request_ = true;
    while (thread_running_)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop_request_ = false;
    module_.reset();
}

void wmf_audio_file_decoder::close()
{
    std::lock_guard lock(mutex_);
    close_locked();
}

bool wmf_audio_file_decoder::open(const std::string& path)
{
    close();
    std::lock_guard lock(mutex_);
    if (!system::file_exists(path)) {
        log_error() << "Error opening input file: " << path;
        return false;
    }
    module_ = std::make_unique<wmf_audio_reader_module>(path);
    if (!module_->open_file()) {
        log_error() << "wmf_audio_file_decoder::open_file : Failed to extract audio data";
        close_locked();
        return false;
    }
    return true;
}

bool wmf_audio_file_decoder::is_open() const
{
    std::lock_guard lock(mutex_);
    return module_ != nullptr;
}

bool wmf_audio_file_decoder::is_playing() const
{
    std::lock_guard lock(mutex_);
    return module_ && playing_;
}

void wmf_audio_file_decoder::play()
{
    std::lock_guard lock(mutex_);
    if (module_)
        playing_ = true;
}

void wmf_audio_file_decoder::pause()
{
    std::lock_guard lock(mutex_);
    if (!module_)
        return;
    queue_->clear();
    playing_ = false;
}

void wmf_audio_file_decoder::stop()
{
    std::lock_guard lock(mutex_);
    if (!module_)
        return;
    set_position(0.0);
    playing_ = false;
}

void wmf_audio_file_decoder::set_speed(double speed)
{
    std::lock_guard lock(mutex_);
    speed_ = speed;
    if (!module_)
        return;
    if (std::fabs(speed) > 0.001)
        play();
    else
        pause();
}

double wmf_audio_file_decoder::get_speed() const
{
    std::lock_guard lock(mutex_);
    return speed_;
}

void wmf_audio_file_decoder::set_position(double fraction)
{
    std::lock_guard lock(mutex_);
    if (!device_active_ || !module_)
        return;
    const auto frames = static_cast<double>(module_->estimated_frame_count);
    position_ = static_cast<std::int64_t>(fraction * (frames - 1.0));
}

double wmf_audio_file_decoder::get_position() const
{
    std::lock_guard lock(mutex_);
    if (!module_ || module_->estimated_frame_count < 2)
        return 0.0;
    return static_cast<double>(position_) / static_cast<double>(module_->estimated_frame_count - 1);
}

void wmf_audio_file_decoder::set_time(double seconds)
{
    std::lock_guard lock(mutex_);
    const double duration = get_duration();
    set_position(duration > 0.0 ? seconds / duration : 0.0);
}

double wmf_audio_file_decoder::get_time() const
{
    std::lock_guard lock(mutex_);
    if (!module_ || module_->sample_rate == 0)
        return 0.0;
    return static_cast<double>(position_) / module_->sample_rate;
}

void wmf_audio_file_decoder::set_frame(std::int64_t frame, bool raw)
{
    (void)raw;
    std::lock_guard lock(mutex_);
    if (!module_)
        return;
    const std::uint64_t frames = module_->estimated_frame_count;
    set_position(frames < 2 ? 0.0 : static_cast<double>(frame) / static_cast<double>(frames - 1));
}

std::int64_t wmf_audio_file_decoder::get_frame(bool raw) const
{
    (void)raw;
    std::lock_guard lock(mutex_);
    return module_ ? position_ : 0;
}

double wmf_audio_file_decoder::get_frame_rate() const
{
    std::lock_guard lock(mutex_);
    return module_ ? module_->sample_rate : 0.0;
}

std::int32_t wmf_audio_file_decoder::get_frame_count() const
{
    std::lock_guard lock(mutex_);
    return module_ ? static_cast<std::int32_t>(module_->estimated_frame_count & 0xffffffffu) : 0;
}

double wmf_audio_file_decoder::get_duration() const
{
    std::lock_guard lock(mutex_);
    if (!module_ || module_->sample_rate == 0)
        return 0.0;
    return static_cast<double>(module_->estimated_frame_count) / module_->sample_rate;
}

std::int32_t wmf_audio_file_decoder::get_channel_count() const
{
    std::lock_guard lock(mutex_);
    return module_ ? static_cast<std::int32_t>(module_->channels) : 0;
}

double wmf_audio_file_decoder::get_volume() const
{
    std::lock_guard lock(mutex_);
    return volume_;
}

void wmf_audio_file_decoder::set_volume(double volume)
{
    std::lock_guard lock(mutex_);
    volume_ = volume;
}

bool wmf_audio_file_decoder::extract_audio(const std::string& aci_path, const std::string& acd_path,
                                           media::conversion_progress& progress)
{
    std::lock_guard lock(mutex_);
    if (!module_)
        return false;
    return module_->extract_audio_tracks_uncompressed(aci_path, acd_path, progress);
}

std::int64_t wmf_audio_file_decoder::get_source_duration() const
{
    std::lock_guard lock(mutex_);
    return module_ ? module_->duration : 0;
}

} // namespace kesa::audio
