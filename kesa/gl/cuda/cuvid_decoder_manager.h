// The process-wide pool of idle hardware H.264 decoders: reused by stream
// parameters, trimmed to the memory budget every frame, emptied at shutdown.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"
#include "kesa/video/h264_hw_decoder.h"

namespace kesa::gl::cuda {

/// Keeps the decoders that closed files gave back, so that the next file with
/// the same stream parameters skips building a decoder. Decoders are destroyed
/// on the calling thread, which must have a GL context current.
class cuvid_decoder_manager : public singleton<cuvid_decoder_manager>, private noncopyable {
public:
    using decoder_ptr = std::unique_ptr<video::h264_hw_decoder>;
    /// Builds a decoder for a key (the NVIDIA decoder unless replaced).
    using decoder_factory = std::function<decoder_ptr(const video::h264_hw_decoder_params&)>;

    static constexpr std::uint64_t bytes_per_gb = 1073741824;

    /// The oldest idle decoder built for `params`, or a new one.
    decoder_ptr acquire(const video::h264_hw_decoder_params& params);
    /// Takes the decoder back into the idle list (destroys it after shutdown).
    void release(decoder_ptr decoder);
    /// Destroys idle decoders, oldest first, while they hold more than the
    /// option "H264 Decoder Max Size (GB)" allows.
    void trim();
    /// Destroys every idle decoder; decoders released later are destroyed at once.
    void destroy_all();

    /// Logs the pool's size and counts under `title` while toggle 44 is on.
    void log_state(const std::string& title);
    /// The memory estimates of the idle decoders, summed.
    std::uint64_t idle_bytes();

    std::uint64_t get_idle_count();
    std::uint64_t get_total_count();
    bool is_shut_down() const { return shut_down_.load(); }

    /// Replaces how decoders are built (null: the NVIDIA decoder).
    void set_decoder_factory(decoder_factory factory);

private:
    friend class singleton<cuvid_decoder_manager>;
    cuvid_decoder_manager() = default;
    ~cuvid_decoder_manager();

    std::recursive_mutex mutex_;
    // Guarded by mutex_.
    std::list<decoder_ptr> idle_; ///< oldest release first
    std::uint64_t idle_count_ = 0;
    std::uint64_t total_count_ = 0;
    decoder_factory factory_;
    std::atomic<bool> shut_down_{false};
};

} // namespace kesa::gl::cuda
