// Sample hand-over between the capture thread and the render thread.
#include "kesa/video/sample_grabber_callback.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kesa/config_singleton.h"
#include "kesa/log_stream.h"
#include "kesa/media/video_format.h"
#include "kesa/timing/clock.h"
#include "kesa/video/yuv_hw_converter.h"

namespace kesa {

std::int32_t video_format_from_media_subtype(std::uint32_t fourcc)
{
    using namespace media;
    const struct {
        std::uint32_t fourcc;
        std::int32_t format;
    } table[] = {
        {make_fourcc('U', 'Y', 'V', 'Y'), pixel_format_UYVY},
        {make_fourcc('H', 'D', 'Y', 'C'), pixel_format_UYVY_709},
        {make_fourcc('Y', 'U', 'Y', 'V'), pixel_format_YUYV},
        {make_fourcc('Y', 'V', 'Y', 'U'), pixel_format_YVYU},
        {make_fourcc('Y', 'U', 'Y', '2'), pixel_format_YUY2},
        {make_fourcc('Y', 'V', '1', '2'), pixel_format_YV12},
        {make_fourcc('Y', 'V', 'U', '9'), pixel_format_YVU9},
        {make_fourcc('B', 'G', 'R', '3'), pixel_format_BGR}, // 24-bit, blue first
    };
    for (const auto& row : table)
        if (row.fourcc == fourcc)
            return row.format;
    log_error() << "YUV_hw_converter_v2\n" << "Mediasubtype not supported";
    return -1;
}

sample_grabber_callback::sample_grabber_callback() = default;
sample_grabber_callback::~sample_grabber_callback() = default;

std::int32_t sample_grabber_callback::QueryInterface(grabber_interface iid, void** out)
{
    if (iid != grabber_interface::sample_grabber_cb && iid != grabber_interface::unknown)
        return grabber_no_interface;
    if (out)
        *out = this;
    return grabber_ok;
}

std::uint32_t sample_grabber_callback::Release()
{
    std::lock_guard lock(mutex_);
    const bool enabled = enabled_;
    enabled_ = false;
    pending_deliveries_ = 0;
    frame_width_ = 0;
    frame_height_ = 0;
    sample_data_ = nullptr;
    enabled_ = enabled;
    return 1;
}

void sample_grabber_callback::set_frame_size(std::int32_t width, std::int32_t height)
{
    std::lock_guard lock(mutex_);
    frame_width_ = width;
    frame_height_ = height;
    if (width > 0 && height > 0)
        frame_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    sample_data_ = nullptr;
    new_frame_ = false;
    pending_deliveries_ = 0;
}

void sample_grabber_callback::frame_taken()
{
    std::lock_guard lock(mutex_);
    new_frame_ = false;
    if (pending_deliveries_ > 0)
        --pending_deliveries_;
}

video::yuv_hw_converter& sample_grabber_callback::converter()
{
    std::lock_guard lock(mutex_);
    if (!converter_)
        converter_ = std::make_unique<video::yuv_hw_converter>();
    return *converter_;
}

void sample_grabber_callback::count_sample()
{
    ++rate_count_;
    const std::int64_t now = timing::get_precise_time_ms();
    const std::int64_t elapsed = now - rate_start_ms_;
    if (elapsed < static_cast<std::int64_t>(rate_period_s_ * 1000.0))
        return;
    rate_ = static_cast<double>(rate_count_) / static_cast<double>(elapsed) * 1000.0;
    rate_count_ = 0;
    rate_start_ms_ = now;
    if (rate_print_ && get_allow_console_output())
        std::cout << rate_label_ << rate_ << std::endl;
}

std::int32_t sample_grabber_callback::SampleCB(double, media_sample* sample)
{
    const std::uint8_t* data = sample ? sample->get_pointer() : nullptr;
    {
        std::lock_guard lock(mutex_);
        if (frame_width_ > 0 && frame_height_ > 0 && sample) {
            sample_data_ = data;
            sample_size_ = sample->get_size();
            const std::size_t copy = std::min<std::size_t>(frame_.size(),
                                                           static_cast<std::size_t>(std::max<std::int64_t>(0, sample_size_)));
            if (data && copy > 0)
                std::memcpy(frame_.data(), data, copy);
            new_frame_ = true;
        }
        if (set_priority_) {
            // The capture thread's nice value stands for its priority.
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -thread_priority_);
            set_priority_ = false;
        }
        if (!((new_frame_ || pending_deliveries_ > 0) && enabled_ && data))
            data = nullptr;
    }
    count_sample();
    if (!data)
        return grabber_ok;

    const std::int64_t start = timing::get_precise_time_ms();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if ((!new_frame_ && pending_deliveries_ <= 0) || !enabled_ || !sample_data_ ||
                timing::get_precise_time_ms() - start > hold_limit_ms)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return grabber_ok;
}

} // namespace kesa
