#include "kesa/video/h264_hw_decoder.h"

#include <pthread.h>

#include "kesa/gl/gl_context.h"
#include "kesa/kesa_utils.h"

namespace kesa::video {

h264_hw_decoder_nvidia::h264_hw_decoder_nvidia(const h264_hw_decoder_params& params) : params_(params)
{
    running_.store(true);
    thread_ = std::thread([this] { execute_decoding_thread(); });
}

h264_hw_decoder_nvidia::~h264_hw_decoder_nvidia()
{
    running_.store(false);
    request_semaphore_.release();
    done_semaphore_.release();
    if (thread_.joinable())
        thread_.join();
    destroy_hw_decoder();
}

bool h264_hw_decoder_nvidia::matches(const h264_hw_decoder_params& params) const
{
    return params == params_;
}

void h264_hw_decoder_nvidia::reset_request()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    requested_position_ = -1;
}

std::int64_t h264_hw_decoder_nvidia::get_requested_position() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return requested_position_;
}

std::uint64_t h264_hw_decoder_nvidia::get_memory_size() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::uint64_t bytes = memory_estimate_;
    for (const frame_slot& slot : slots_)
        bytes += slot.cuda_tex.memory_size() + slot.alpha_tex.memory_size() + slot.rgb_tex.memory_size();
    return bytes;
}

h264_hw_decoder_nvidia::frame_slot::~frame_slot()
{
    resource.reset();
    rgb_tex.reset();
    alpha_tex.reset();
    cuda_tex.reset();
}

void h264_hw_decoder_nvidia::execute_decoding_thread()
{
    pthread_setname_np(pthread_self(), "h264_hw_decoder");
    while (running_.load()) {
        request_semaphore_.acquire();
        if (!running_.load())
            break;
        // Picture requests come from the .vci reader's frame delivery; the
        // render thread waits for this answer.
        done_semaphore_.release();
    }
    done_semaphore_.release();
}

void h264_hw_decoder_nvidia::destroy_hw_decoder()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!hw_decoder_)
        return;
    KESA_ASSERT(gl::gl_context::get_current_context() != nullptr);
    for (frame_slot& slot : slots_)
        slot.resource.reset();
    hw_decoder_ = false;
    memory_estimate_ = 0;
}

} // namespace kesa::video
