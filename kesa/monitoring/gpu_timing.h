// GPU timing of sections: turns the GL timestamps issued by GPU-timed section
// records into durations, and measures the GPU frame time and queue latency,
// inside the buffer swap of the main GL context. The GL calls themselves go
// through `gpu_backend`, which the GL layer installs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::monitoring {

class profiler;

/// One GL timestamp query, keeping a GL query name per context.
class gpu_query {
public:
    virtual ~gpu_query() = default;
    /// Issues a timestamp (glQueryCounter with GL_TIMESTAMP) in the current context.
    virtual void query_counter() = 0;
    /// True once the query was issued in the current context (glIsQuery).
    virtual bool is_issued() = 0;
    /// Reads the result in nanoseconds. With `wait` it blocks until the GPU
    /// has it (GL_QUERY_RESULT); without, an unavailable result leaves
    /// `result_ns` unchanged (GL_QUERY_RESULT_NO_WAIT).
    virtual void get_result(std::uint64_t& result_ns, bool wait) = 0;
};

/// The GL operations and swap events the GPU timing relies on.
class gpu_backend {
public:
    /// GL events the timing hooks into, with the GL layer's event values.
    enum class gl_event : std::int32_t { before_swap = 2, after_swap = 3, context_release = 5 };

    virtual ~gpu_backend() = default;
    /// True when the calling thread has a current GL context and it is the
    /// main one (the context whose buffer swap ran last).
    virtual bool is_current_context_main() = 0;
    virtual std::unique_ptr<gpu_query> make_query() = 0;
    /// The GPU's current time in nanoseconds (glGetInteger64v, GL_TIMESTAMP).
    virtual std::uint64_t get_gpu_time_ns() = 0;
    virtual void push_debug_group(const char* name) = 0;
    virtual void pop_debug_group() = 0;
    /// Registers a callback for a GL event; returns its registration id.
    virtual std::uint64_t add_hook(gl_event event, std::function<void()> callback) = 0;
    /// Removes a registration; false when the id was not registered.
    virtual bool remove_hook(std::uint64_t id) = 0;
};

/// Process-wide GPU timing: every GPU-timed section record registers here;
/// the swap hooks of the main context read the queries two frames after they
/// were issued, so that the CPU waits for the GPU on one frame query only.
class gpu_query_manager : public singleton<gpu_query_manager>, private noncopyable {
public:
    /// Installs the GL layer's operations and moves the hooks to it. Without
    /// a backend no context is ever the main one: GPU-flagged sections are
    /// timed on the CPU only. Queries made by a previous backend are dropped.
    void set_backend(std::shared_ptr<gpu_backend> backend);
    std::shared_ptr<gpu_backend> get_backend() const;

    /// True when a backend is installed and the calling thread's context is
    /// the main one.
    bool is_current_context_main() const;

    /// Before SwapBuffers of a context: issues this frame's frame query.
    void on_before_swap();
    /// After SwapBuffers: reads the frame query of two frames ago (waiting)
    /// and every record's section queries of two frames ago (not waiting).
    void on_after_swap();
    /// Before a context is destroyed: drops the records' query slots.
    void on_context_destroyed();

    /// Called once by the application runner after the profiler manager is
    /// gone: drops every record's query slots and the frame queries.
    void shutdown();

    /// Milliseconds the latest pass waited for its frame query result.
    double get_wait_ms() const { return wait_ms_.load(std::memory_order_relaxed); }
    /// GPU time between the last two frame query results; 0 until two exist.
    double get_gpu_frame_ms() const { return gpu_frame_ms_.load(std::memory_order_relaxed); }
    /// GPU queue latency of the last frame read.
    double get_latency_ms() const { return latency_ms_.load(std::memory_order_relaxed); }

    void add_profiler(profiler* record);
    void remove_profiler(profiler* record);

private:
    friend class singleton<gpu_query_manager>;

    struct frame_query {
        std::unique_ptr<gpu_query> query;
        std::uint64_t result_ns = 0;
        std::uint64_t issue_ns = 0;
    };
    using hook_ids = std::vector<std::uint64_t>;

    gpu_query_manager() = default;
    ~gpu_query_manager();

    static hook_ids register_hooks(gpu_backend& backend);
    void release_all_query_slots();

    mutable std::recursive_mutex mutex_;
    std::vector<profiler*> profilers_;
    std::shared_ptr<gpu_backend> backend_;
    hook_ids hook_ids_;
    std::array<frame_query, 3> frame_queries_;
    std::uint64_t previous_result_ns_ = 0;
    std::atomic<double> wait_ms_{0.0};
    std::atomic<double> gpu_frame_ms_{0.0};
    std::atomic<double> latency_ms_{0.0};
};

namespace detail {

/// Rotates three query entries after a pass: entry 0 takes the read entry 2
/// for reuse, entry 1 the one issued this frame, entry 2 the one issued a
/// frame earlier (read at the next pass).
template <class T>
void rotate_queries(std::array<T, 3>& entries)
{
    using std::swap;
    swap(entries[0], entries[2]);
    swap(entries[1], entries[2]);
}

} // namespace detail

} // namespace kesa::monitoring
