// The receiving end of a capture stream: the capture thread hands each
// sample in, the grabber copies it and holds that thread until the render
// thread has taken the frame (at most a second), and measures the sample
// rate. Also the table from capture pixel formats to video format codes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kesa::video {
class yuv_hw_converter;
}

namespace kesa {

/// Interface ids the grabber answers to.
enum class grabber_interface : std::int32_t { unknown = 0, sample_grabber_cb = 1, other = 2 };

/// Result codes of the grabber's callback interface.
enum grabber_result : std::int32_t { grabber_ok = 0, grabber_no_interface = -2147467262 };

/// One captured sample as the capture loop hands it in.
class media_sample {
public:
    virtual ~media_sample() = default;
    /// The sample's bytes; null when it carries none.
    virtual const std::uint8_t* get_pointer() const = 0;
    virtual std::int64_t get_size() const = 0;
};

/// A sample over a caller's bytes.
class media_sample_view final : public media_sample {
public:
    media_sample_view(const std::uint8_t* data, std::int64_t size) : data_(data), size_(size) {}
    const std::uint8_t* get_pointer() const override { return data_; }
    std::int64_t get_size() const override { return size_; }

private:
    const std::uint8_t* data_;
    std::int64_t size_;
};

/// The capture pixel format (a V4L2 FourCC) → video format code: UYVY 3,
/// HDYC 15, YUYV 4, YVYU 5, YUY2 6, YV12 2, YVU9 7, BGR3 1; any other logs
/// "Mediasubtype not supported" and gives -1.
std::int32_t video_format_from_media_subtype(std::uint32_t fourcc);

/// FourCC of four characters, first character in the lowest byte (V4L2's order).
constexpr std::uint32_t make_fourcc(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

/// The grabber. Fields below the mutex are guarded by it (the consumer
/// locks `mutex()` around its direct access); the rate counter belongs to
/// the capture thread.
class sample_grabber_callback {
public:
    sample_grabber_callback();
    ~sample_grabber_callback();
    sample_grabber_callback(const sample_grabber_callback&) = delete;
    sample_grabber_callback& operator=(const sample_grabber_callback&) = delete;

    // The callback interface, in slot order.
    /// Hands out this grabber for its own interface and `unknown`, leaving
    /// `out` unchanged otherwise.
    std::int32_t QueryInterface(grabber_interface iid, void** out);
    /// 2: the input device owns the grabber, not reference counting.
    std::uint32_t AddRef() { return 2; }
    /// Forgets the frame (size, sample, pending takes) without deleting; 1.
    std::uint32_t Release();
    /// Copies the sample and holds the calling thread until it was taken,
    /// the grabber is disabled or released, or 1000 ms passed.
    std::int32_t SampleCB(double sample_time, media_sample* sample);
    std::int32_t BufferCB(double, std::uint8_t*, std::int64_t) { return 0; }

    /// Sets the frame size; a new buffer of width x height x 3 bytes when both are > 0.
    void set_frame_size(std::int32_t width, std::int32_t height);

    std::recursive_mutex& mutex() { return mutex_; }
    // Direct access for the consumer, under `mutex()`.
    std::int32_t frame_width() const { return frame_width_; }
    std::int32_t frame_height() const { return frame_height_; }
    std::uint8_t* frame_data() { return frame_.empty() ? nullptr : frame_.data(); }
    std::size_t frame_bytes() const { return frame_.size(); }
    const std::uint8_t* sample_data() const { return sample_data_; }
    std::int64_t sample_size() const { return sample_size_; }
    bool new_frame_ = false;
    std::int32_t pending_deliveries_ = 0;
    std::int32_t thread_priority_ = 0;
    bool set_priority_ = false;
    bool enabled_ = false;
    /// Marks the frame taken: clears `new_frame_`, one delivery less.
    void frame_taken();
    /// The converter the consumer uploads with (made on first use, on the
    /// thread that holds the GL context).
    video::yuv_hw_converter& converter();

    /// Samples per second, measured over periods of one second.
    double get_sample_rate() const { return rate_; }
    /// The longest the capture thread is held for one sample.
    static constexpr std::int64_t hold_limit_ms = 1000;

private:
    void count_sample();

    std::recursive_mutex mutex_;
    std::int32_t frame_width_ = 0;
    std::int32_t frame_height_ = 0;
    std::vector<std::uint8_t> frame_;
    const std::uint8_t* sample_data_ = nullptr;
    std::int64_t sample_size_ = 0;
    std::unique_ptr<video::yuv_hw_converter> converter_;

    // Rate counter (capture thread only).
    std::string rate_label_ = "sample fps:";
    double rate_ = 0.0;
    std::int64_t rate_start_ms_ = 0;
    double rate_period_s_ = 1.0;
    std::int64_t rate_count_ = 0;
    bool rate_print_ = true;
};

} // namespace kesa
