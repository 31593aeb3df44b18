// The hardware H.264 decoder interface that the GL layer's decoder pool keeps,
// and the NVIDIA decoder object with its decoding thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kesa/gl/cuda/cuda_utils.h"
#include "kesa/gl/texture.h"
#include "kesa/noncopyable.h"
#include "kesa/threading/semaphore.h"

namespace kesa::gl {
class fragment_program;
class framebuffer;
class gl_context;
} // namespace kesa::gl

namespace kesa::system {
class ifile_stream_base;
}

namespace kesa::video {

class h264_record_decoder;
struct h264_frame_record;
class yuv_hw_converter;

/// The six stream parameters a hardware decoder is built for; two decoders
/// are interchangeable only when all six are equal.
struct h264_hw_decoder_params {
    std::int32_t coded_width = 0;
    std::int32_t coded_height = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t codec = 0;
    bool has_alpha = false;

    bool operator==(const h264_hw_decoder_params&) const = default;
};

/// What the decoder pool relies on of a hardware decoder. The destructor
/// deletes GL objects: it runs with a GL context current.
class h264_hw_decoder : private noncopyable {
public:
    virtual ~h264_hw_decoder() = default;

    /// True when the decoder was built for exactly these parameters.
    virtual bool matches(const h264_hw_decoder_params& params) const = 0;
    /// Forgets the frame last requested, so that the next request decodes anew.
    virtual void reset_request() = 0;
    /// GPU memory the decoder holds, in bytes.
    virtual std::uint64_t get_memory_size() const = 0;
    /// Render thread: fills `texture` with the frame whose record starts at
    /// `position` of `stream` and starts decoding the one at `next_position`.
    /// True when a decoded frame was delivered. A decoder without a picture
    /// path delivers nothing.
    virtual bool get_texture(gl::texture& texture, system::ifile_stream_base* stream, std::int64_t position,
                             std::int64_t next_position)
    {
        (void)texture, (void)stream, (void)position, (void)next_position;
        return false;
    }
};

/// The decoder object of the .vci H.264 kinds. Construction stores the
/// parameters and starts the decoding thread; the picture decoder and the
/// textures are built when the first picture is asked for. The pictures are
/// decoded by FFmpeg's H.264 decoder on the decoding thread and uploaded as
/// NV12 into the slot's `cuda_tex`, where the NVDEC surface copy lands on the
/// NVIDIA driver; the name and the GL side are kept.
class h264_hw_decoder_nvidia final : public h264_hw_decoder {
public:
    /// Throws std::system_error when the thread cannot be started.
    explicit h264_hw_decoder_nvidia(const h264_hw_decoder_params& params);
    ~h264_hw_decoder_nvidia() override;

    bool matches(const h264_hw_decoder_params& params) const override;
    void reset_request() override;
    std::uint64_t get_memory_size() const override;

    bool get_texture(gl::texture& texture, system::ifile_stream_base* stream, std::int64_t position,
                     std::int64_t next_position) override;

    const h264_hw_decoder_params& get_params() const { return params_; }
    std::int64_t get_requested_position() const;
    /// How long the render thread waits for one decoded frame before it
    /// reports the frame not ready.
    void set_wait_timeout(std::chrono::milliseconds timeout) { wait_timeout_ = timeout; }

    /// Decode and conversion-pass results (0 success).
    static constexpr int result_invalid_device = 101; ///< no picture decoder
    static constexpr int result_decode_failed = 1;

private:
    /// One of the two frames in flight: the NV12 copy target registered with
    /// CUDA, the alpha plane and the converted picture. Empty until the first
    /// picture sizes them.
    struct frame_slot {
        gl::texture_rectangle cuda_tex{true};
        gl::texture_rectangle alpha_tex{true};
        gl::texture_rectangle rgb_tex{true};
        std::unique_ptr<gl::cuda::cuda_gl_resource> resource;
        bool decoded = false; ///< `cuda_tex` holds a picture

        /// The registration goes first, then the textures.
        ~frame_slot();
    };

    void execute_decoding_thread();
    /// Opens the picture decoder and sizes the slots' NV12 textures.
    bool init_hw_decoder();
    /// Releases the picture decoder and the slots' CUDA registrations.
    void destroy_hw_decoder();
    /// Reads the record at `position` and decodes it into `nv12_`; 0 or an error result.
    int decode_stream(system::ifile_stream_base& stream, std::int64_t position, std::string& error);
    /// Decodes the record into the slot's textures; 0 or an error result.
    int decode_h264_tex(frame_slot& slot, system::ifile_stream_base& stream, std::int64_t position);
    /// The conversion pass into the slot's `rgb_tex`.
    void convert_to_rgb(frame_slot& slot);
    /// Collects the worker's answers still owed; false when one did not come in time.
    bool wait_for_worker();
    /// Logs `text` as an error unless the same kind was logged in the last 60 s.
    void log_rate_limited(int kind, const std::string& text);

    const h264_hw_decoder_params params_;
    mutable std::recursive_mutex mutex_;
    threading::semaphore request_semaphore_{0, 1024};
    threading::semaphore done_semaphore_{0, 1024};
    std::atomic<bool> running_{false};
    std::atomic<bool> worker_failed_{false}; ///< the worker has no GL context and decodes nothing
    // Guarded by mutex_.
    void* request_fence_ = nullptr; ///< GLsync set by the render thread after a request
    void* ready_fence_ = nullptr;   ///< GLsync set by the worker after a frame
    bool initialised_ = false;
    bool frame_ready_ = false;
    bool float_target_ = false;
    std::int64_t requested_position_ = -1;
    system::ifile_stream_base* requested_stream_ = nullptr;
    std::int32_t current_slot_ = 0;
    std::uint64_t memory_estimate_ = 0; ///< coded width x coded height x 30 while the decoder exists
    std::unique_ptr<h264_record_decoder> picture_decoder_;
    std::unique_ptr<h264_frame_record> record_;
    std::vector<std::uint8_t> nv12_;
    std::array<frame_slot, 2> slots_;
    // A lock of its own: the render thread logs a wait that gave up while the
    // stalled worker may still hold mutex_.
    std::mutex log_mutex_;
    std::array<std::chrono::steady_clock::time_point, 4> last_logged_{}; ///< guarded by log_mutex_
    // Render thread only.
    std::int32_t owed_answers_ = 0;
    std::chrono::milliseconds wait_timeout_{10000};
    std::unique_ptr<yuv_hw_converter> converter_;
    // Decoding thread only (made and freed with its context).
    std::unique_ptr<gl::framebuffer> framebuffer_;
    std::unique_ptr<gl::fragment_program> program_;
    std::thread thread_;
};

} // namespace kesa::video
