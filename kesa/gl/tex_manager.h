// The texture manager: one process-wide object that keeps GPU storage of
// the shapes asked for every frame alive instead of deleting and making it
// again. It pools released texture storage, render-target framebuffers and
// pixel-buffer sets, each pool within a byte budget (oldest evicted first),
// defers the deletion of GL names to one point of the frame (`GC`, on a
// thread with a context), tracks the live managed handles and owns the
// shared context of the upload thread, which copies the frames of
// asynchronous pixel-buffer rings into their textures.
//
// Locking: the manager's mutex is innermost. While it is held no other lock
// of the GL layer is taken, no GL object is made or deleted and nothing
// waits on the GPU; pool entries leaving the pools are dropped after it is
// released.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_fence_sync.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"
#include "kesa/threading/semaphore.h"

namespace kesa::gl {

class framebuffer;
class gl_context;
class pbo;
class pbo_buffers;
class shared_texture;
class texture;

class tex_manager final : public singleton<tex_manager>, public texture_cache_target, private noncopyable {
public:
    /// The manager while it may be used (made on first use); null once it
    /// has been destroyed, until `instance` is asked for again.
    static tex_manager* get_if_alive();
    /// True from the start of the manager's destruction until a new one is made.
    static bool is_destroyed();
    /// Guards the pools, the tracked set and the deletion lists.
    static std::recursive_mutex& get_mutex();

    /// A framebuffer whose colour texture (a managed rectangle, colour
    /// attachment 0) has this size and internal format: from the pool while
    /// "Render Target Recycler" is on, else made on the current context.
    std::shared_ptr<framebuffer> allocate_FB(std::int32_t width, std::int32_t height, std::uint32_t internal_format);
    /// Pools a framebuffer that has colour storage and empties `fb`; after
    /// the manager's destruction `fb` is left as it is.
    void release_FB(std::shared_ptr<framebuffer>& fb);
    /// `count` buffers of `size` bytes ready to be written: a pooled set of
    /// that shape (once the GPU has passed its fences) or a new one whose
    /// persistence follows `gpu_persistent_mapped_pbo`.
    std::shared_ptr<pbo_buffers> allocate_pbo(std::int32_t size, std::int32_t count);
    /// Pools a set (with its buffers, mappings and fences).
    void release_pbo(std::shared_ptr<pbo_buffers> set);

    /// Takes the oldest pooled record of exactly this shape out of the pool;
    /// empty when none matches.
    std::shared_ptr<shared_texture> get_recycled(std::int32_t width, std::int32_t height, std::int32_t depth,
                                                 std::uint32_t internal_format, std::uint32_t target);
    /// Takes over the GL name (and fence) of a record being released into
    /// the texture pool, then evicts the oldest entries beyond the limit.
    void recycle(shared_texture& record);
    /// Queues a texture name for deletion by `GC` (once).
    void defer_delete(std::uint32_t name);
    /// Queues a fence dropped where no context is current.
    void defer_delete(gl_fence_sync&& fence);
    /// Queues buffer names dropped where no context is current.
    void defer_delete_buffers(const std::vector<std::uint32_t>& names);

    /// Tracks and forgets live managed handles (diagnostics only).
    void add_texture(const texture* tex);
    void remove_texture(const texture* tex);
    std::size_t tracked_count() const;
    /// Calls `visit` for each tracked handle under the manager's mutex.
    void visit_tracked(const std::function<void(const texture&)>& visit) const;

    /// Deletes the queued names on the calling thread's context; with the
    /// recycling switch off also empties the three pools (their names then
    /// go at the next call). Without a current context nothing is deleted.
    void GC();
    /// Empties the texture and framebuffer pools.
    void clear_pools();
    /// The fullest pool as a share of its limit (0 for empty pools).
    double fullness() const;

    /// Makes the upload thread's shared context once (not made current here).
    void create_async_context();
    gl_context* get_async_context() const { return async_pbo_context_.get(); }
    /// Has the upload thread copy `ring`'s current buffer into its texture
    /// and hand out the next buffer, and waits for it: one upload in flight
    /// in the whole process. The thread starts with the first upload. False
    /// when nothing was uploaded (no upload context, the thread could not
    /// run, or no answer within `upload_timeout_ms`); that is logged.
    bool upload(pbo& ring, std::int32_t width, std::int32_t height, std::uint32_t format,
                std::uint32_t internal_format, std::uint32_t type);
    /// How long `upload` waits for the thread at the most.
    static constexpr std::int32_t upload_timeout_ms = 10000;

    bool is_recycling() const { return recycling_.load(); }
    std::uint64_t get_cache_limit() const { return cache_limit_.load(); }
    std::uint64_t get_pbo_limit() const { return pbo_limit_.load(); }
    std::size_t texture_pool_count() const;
    std::uint64_t texture_pool_bytes() const { return texture_pool_bytes_.load(); }
    std::size_t framebuffer_pool_count() const;
    std::uint64_t framebuffer_pool_bytes() const { return framebuffer_pool_bytes_.load(); }
    std::size_t pbo_pool_count() const;
    std::uint64_t pbo_pool_bytes() const { return pbo_pool_bytes_.load(); }
    /// Texture names waiting for `GC`.
    std::size_t pending_deletions() const;

    void set_cache_enabled(bool enabled) override { recycling_.store(enabled); }
    void set_cache_limit_bytes(std::uint64_t bytes) override { cache_limit_.exchange(bytes); }

private:
    friend class singleton<tex_manager>;
    tex_manager();
    ~tex_manager();

    /// One upload for the thread: the ring, the frame's shape and where it
    /// starts in the buffer.
    struct upload_job {
        pbo* ring = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint32_t offset = 0;
        std::uint32_t format = 0;
        std::uint32_t internal_format = 0;
        std::uint32_t type = 0;
    };
    /// Starts the thread unless it runs (under the upload mutex).
    bool start_upload_thread();
    void upload_thread();
    void run_upload_job(const upload_job& job);
    void stop_upload_thread();

    std::set<const texture*> tracked_;
    std::vector<std::uint32_t> names_to_delete_;
    std::vector<std::uint32_t> buffers_to_delete_;
    std::vector<gl_fence_sync> fences_to_delete_;
    std::atomic<bool> recycling_{true};
    std::list<std::shared_ptr<shared_texture>> texture_pool_;
    std::atomic<std::uint64_t> cache_limit_{std::uint64_t(1) << 31};
    std::atomic<std::uint64_t> texture_pool_bytes_{0};
    std::list<std::shared_ptr<framebuffer>> framebuffer_pool_;
    std::atomic<std::uint64_t> framebuffer_pool_bytes_{0};
    std::list<std::shared_ptr<pbo_buffers>> pbo_pool_;
    std::atomic<std::uint64_t> pbo_limit_{std::uint64_t(1) << 31};
    std::atomic<std::uint64_t> pbo_pool_bytes_{0};
    std::unique_ptr<gl_context> async_pbo_context_;

    std::mutex upload_mutex_; // one upload in flight; taken before the job mutex
    std::mutex job_mutex_;
    upload_job job_;                                  // under the job mutex
    std::unique_ptr<threading::semaphore> job_ready_; // wakes the thread
    std::unique_ptr<threading::semaphore> job_done_;  // wakes the uploader
    std::atomic<bool> stop_{false};
    std::atomic<bool> upload_thread_running_{false};
    std::atomic<bool> job_completed_{false};
    bool job_in_flight_ = false; // an upload gave up waiting; its end is still due
    std::unique_ptr<std::thread> upload_thread_;
};

} // namespace kesa::gl
