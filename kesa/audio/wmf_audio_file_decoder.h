// Audio files outside the own container (MP3, M4A, WAV): reports their
// rate, channels and length and converts their sound into an .aci/.acd pair,
// from which it is then played. It makes no sound itself: its thread is
// never started.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/media/media_file_decoder.h"
#include "kesa/threading/thread.h"

namespace kesa::audio {

class audio_buffer_queue;
class wmf_audio_reader_module;

/// Media kind 5. Every operation holds the decoder's recursive mutex.
class wmf_audio_file_decoder : public media::media_file_decoder, public threading::thread {
public:
    wmf_audio_file_decoder();
    ~wmf_audio_file_decoder() override;

    std::int32_t get_media_kind() const override { return media::media_kind_wmf_audio; }
    void close() override;
    bool open(const std::string& path) override;
    bool is_open() const override;
    bool is_playing() const override;
    void play() override;
    void pause() override;
    void stop() override;
    void set_speed(double speed) override;
    double get_speed() const override;
    /// Acts only while the device is active, which never happens here.
    void set_position(double fraction) override;
    double get_position() const override;
    void set_time(double seconds) override;
    double get_time() const override;
    void set_frame(std::int64_t frame, bool raw) override;
    std::int64_t get_frame(bool raw) const override;
    double get_frame_rate() const override;
    std::int32_t get_frame_count() const override;
    double get_duration() const override;
    bool has_audio() const override { return true; }
    std::int32_t get_channel_count() const override;
    double get_volume() const override;
    void set_volume(double volume) override;
    /// Holds the decoder mutex for the whole extraction.
    bool extract_audio(const std::string& aci_path, const std::string& acd_path,
                       media::conversion_progress& progress) override;

    /// The source's duration in 100-nanosecond units.
    std::int64_t get_source_duration() const;

protected:
    void on_start() override {}
    void run(void* argument) override { (void)argument; }

private:
    void close_locked();

    mutable std::recursive_mutex mutex_;
    double volume_ = 1.0;
    double speed_ = 1.0;
    bool playing_ = false;
    std::unique_ptr<audio_buffer_queue> queue_;
    std::int64_t position_ = 0;
    std::int32_t sample_byte_offset_ = 0;
    bool device_active_ = false;
    bool thread_running_ = false;
    bool stop_request_ = false;
    std::unique_ptr<wmf_audio_reader_module> module_;
};

} // namespace kesa::audio
