// The hardware H.264 decoder interface that the GL layer's decoder pool keeps,
// and the NVIDIA decoder object with its decoding thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "kesa/gl/cuda/cuda_utils.h"
#include "kesa/gl/texture.h"
#include "kesa/noncopyable.h"
#include "kesa/threading/semaphore.h"

namespace kesa::video {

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
};

/// The NVIDIA hardware decoder. Construction stores the parameters and starts
/// the decoding thread; the NVDEC decoder, its surfaces and textures are
/// built when the first picture is asked for.
class h264_hw_decoder_nvidia final : public h264_hw_decoder {
public:
    /// Throws std::system_error when the thread cannot be started.
    explicit h264_hw_decoder_nvidia(const h264_hw_decoder_params& params);
    ~h264_hw_decoder_nvidia() override;

    bool matches(const h264_hw_decoder_params& params) const override;
    void reset_request() override;
    std::uint64_t get_memory_size() const override;

    const h264_hw_decoder_params& get_params() const { return params_; }
    std::int64_t get_requested_position() const;

private:
    /// One of the two frames in flight: the NV12 copy target registered with
    /// CUDA, the alpha plane and the converted picture. Empty until the first
    /// picture sizes them.
    struct frame_slot {
        gl::texture_rectangle cuda_tex{true};
        gl::texture_rectangle alpha_tex{true};
        gl::texture_rectangle rgb_tex{true};
        std::unique_ptr<gl::cuda::cuda_gl_resource> resource;

        /// The registration goes first, then the textures.
        ~frame_slot();
    };

    void execute_decoding_thread();
    /// Releases the NVDEC decoder and the slots' CUDA registrations.
    void destroy_hw_decoder();

    const h264_hw_decoder_params params_;
    mutable std::recursive_mutex mutex_;
    threading::semaphore request_semaphore_{0, 1024};
    threading::semaphore done_semaphore_{0, 1024};
    std::atomic<bool> running_{false};
    // Guarded by mutex_.
    std::int64_t requested_position_ = -1;
    std::uint64_t memory_estimate_ = 0; ///< coded width x coded height x 30 while the NVDEC decoder exists
    bool hw_decoder_ = false;           ///< the NVDEC decoder exists
    std::array<frame_slot, 2> slots_;
    std::thread thread_;
};

} // namespace kesa::video
