#include "kesa/gl/tex_manager.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <system_error>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_profile.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/pbo_buffers.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/timing/measurement.h"

namespace kesa::gl {

namespace {

std::atomic<bool> destroyed{false};

constexpr double bytes_per_gigabyte = 1073741824.0;

double share_of(std::uint64_t bytes, std::uint64_t limit)
{
    // An empty pool is empty whatever its limit (a limit of 0 is allowed).
    if (bytes == 0)
        return 0.0;
    return static_cast<double>(bytes) / static_cast<double>(limit);
}

std::uint64_t cache_option_bytes()
{
    const double bytes = config_singleton::instance().get_gpu_cache_max_size() * bytes_per_gigabyte;
    if (!(bytes > 0.0))
        return 0;
    if (bytes >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(bytes);
}

// Drops the oldest entries while the pool is over its limit, one log line
// each (`figure` gives the number in gigabytes). The entries are moved to
// `evicted`, for the caller to drop once the manager's mutex is released.
template <class Entry, class Bytes, class Figure>
void evict(std::list<Entry>& pool, std::atomic<std::uint64_t>& total, std::uint64_t limit, const char* line,
           Bytes bytes_of, Figure figure, std::vector<Entry>& evicted)
{
    while (total.load() > limit && !pool.empty()) {
        log_info() << line << figure() / bytes_per_gigabyte << " GB";
        auto& front = pool.front();
        total -= bytes_of(*front);
        evicted.push_back(std::move(front));
        pool.pop_front();
    }
}

std::uint64_t framebuffer_bytes(const framebuffer& fb)
{
    return fb.get_color_texture().memory_size();
}

} // namespace

tex_manager* tex_manager::get_if_alive()
{
    if (destroyed.load())
        return nullptr;
    return &instance();
}

bool tex_manager::is_destroyed()
{
    return destroyed.load();
}

std::recursive_mutex& tex_manager::get_mutex()
{
    static auto* m = new std::recursive_mutex();
    return *m;
}

tex_manager::tex_manager()
{
    destroyed.store(false);
    config_singleton::set_texture_cache_target(this);
}

tex_manager::~tex_manager()
{
    // First: the thread uses the manager (textures, pools) while it runs.
    stop_upload_thread();
    destroyed.store(true);
    config_singleton::set_texture_cache_target(nullptr);
    clear_pools();
    async_pbo_context_.reset();
    std::list<std::shared_ptr<pbo_buffers>> sets;
    {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        sets.swap(pbo_pool_);
        pbo_pool_bytes_ = 0;
        // The process is ending: names and buffers still queued are left to
        // the contexts' destruction, fences are forgotten without GL.
        for (auto& fence : fences_to_delete_)
            fence.abandon();
    }
}

std::shared_ptr<framebuffer> tex_manager::allocate_FB(std::int32_t width, std::int32_t height,
                                                      std::uint32_t internal_format)
{
    gl_profile_scope section("TM::allocate_FB");
    if (config_singleton::get_toggle(menu_cs_render_target_recycler)) {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        auto it = std::find_if(framebuffer_pool_.begin(), framebuffer_pool_.end(), [&](const auto& fb) {
            const texture& colour = fb->get_color_texture();
            return colour.get_width() == width && colour.get_height() == height &&
                   colour.get_format() == internal_format;
        });
        if (it != framebuffer_pool_.end()) {
            auto fb = std::move(*it);
            framebuffer_pool_.erase(it);
            framebuffer_pool_bytes_ -= framebuffer_bytes(*fb);
            return fb;
        }
    }
    // Made outside the manager's mutex: binding takes the context-data lock.
    auto fb = std::make_shared<framebuffer>();
    texture_rectangle colour(true);
    colour.put_data(width, height, nullptr, GL_RGB, internal_format, GL_UNSIGNED_BYTE, false);
    fb->bind();
    fb->attach(colour, 0, 0);
    fb->unbind();
    return fb;
}

void tex_manager::release_FB(std::shared_ptr<framebuffer>& fb)
{
    if (destroyed.load())
        return;
    std::shared_ptr<framebuffer> released = std::move(fb);
    fb.reset();
    std::vector<std::shared_ptr<framebuffer>> evicted;
    {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        if (released && released->get_color_texture().is_valid()) {
            framebuffer_pool_bytes_ += framebuffer_bytes(*released);
            framebuffer_pool_.push_back(std::move(released));
        }
        evict(framebuffer_pool_, framebuffer_pool_bytes_, cache_limit_.load(),
              "Framebuffer manager full, releasing framebuffer : ", framebuffer_bytes,
              [&] { return static_cast<double>(framebuffer_pool_bytes_.load()); }, evicted);
    }
    // `released` (not pooled) and the evicted ones are destroyed here.
}

std::shared_ptr<pbo_buffers> tex_manager::allocate_pbo(std::int32_t size, std::int32_t count)
{
    gl_profile_scope section("TM::allocate_pbo");
    const bool persistent = config_singleton::instance().get_gpu_persistent_mapped_pbo();
    std::shared_ptr<pbo_buffers> set;
    if (config_singleton::get_toggle(menu_cs_tex_cache_recycler)) {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        auto it = std::find_if(pbo_pool_.begin(), pbo_pool_.end(),
                               [&](const auto& p) { return p->count() == count && p->size_ == size; });
        if (it != pbo_pool_.end()) {
            set = std::move(*it);
            pbo_pool_.erase(it);
            pbo_pool_bytes_ -= set->total_bytes();
        }
    }
    if (set) {
        if (set->persistent_ == persistent) {
            // The GPU may still read a buffer of a pooled set: wait for it
            // here, with the manager's mutex released.
            for (auto& fence : set->fences_)
                fence.client_wait_for(GL_TIMEOUT_IGNORED);
            return set;
        }
        set.reset();
        log_info() << "PBO Persistence change detected!!!";
    }

    timing::scoped_duration duration("allocate pbo : ", 0);
    set = std::make_shared<pbo_buffers>(count);
    set->persistent_ = persistent;
    set->size_ = size;
    glGenBuffers(static_cast<GLsizei>(set->buffer_ids_.size()), set->buffer_ids_.data());
    for (std::size_t i = 0; i < set->buffer_ids_.size(); ++i) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, set->buffer_ids_[i]);
        if (persistent) {
            glBufferStorage(GL_PIXEL_UNPACK_BUFFER, size, nullptr,
                            GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT | GL_DYNAMIC_STORAGE_BIT);
            void* pbo_ptr = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, size,
                                             GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_PERSISTENT_BIT |
                                                 GL_MAP_COHERENT_BIT);
            KESA_ASSERT(pbo_ptr != 0);
            set->buffer_ptrs_[i] = pbo_ptr;
        } else {
            glBufferData(GL_PIXEL_UNPACK_BUFFER, size, nullptr, GL_STREAM_DRAW);
        }
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    set->valid_ = true;
    return set;
}

void tex_manager::release_pbo(std::shared_ptr<pbo_buffers> set)
{
    if (destroyed.load() || !set)
        return;
    std::vector<std::shared_ptr<pbo_buffers>> evicted;
    {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        pbo_limit_ = cache_option_bytes();
        pbo_pool_bytes_ += set->total_bytes();
        pbo_pool_.push_back(std::move(set));
        // The line gives the limit, as operators read it against the option.
        evict(pbo_pool_, pbo_pool_bytes_, pbo_limit_.load(), "Tex manager full, releasing pbos : ",
              [](const pbo_buffers& p) { return p.total_bytes(); },
              [&] { return static_cast<double>(pbo_limit_.load()); }, evicted);
    }
}

std::shared_ptr<shared_texture> tex_manager::get_recycled(std::int32_t width, std::int32_t height, std::int32_t depth,
                                                          std::uint32_t internal_format, std::uint32_t target)
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    auto it = std::find_if(texture_pool_.begin(), texture_pool_.end(), [&](const auto& r) {
        return r->width_ == width && r->height_ == height && r->depth_ == depth &&
               r->internal_format_ == internal_format && r->target_ == target;
    });
    if (it == texture_pool_.end())
        return nullptr;
    auto record = std::move(*it);
    texture_pool_.erase(it);
    texture_pool_bytes_ -= record->memory_size();
    return record;
}

void tex_manager::recycle(shared_texture& record)
{
    if (destroyed.load())
        return;
    auto pooled = std::make_shared<shared_texture>(record.target_, record.managed_);
    pooled->valid_ = record.valid_;
    pooled->external_ = record.external_;
    pooled->recyclable_ = record.recyclable_;
    pooled->internal_format_ = record.internal_format_;
    pooled->gl_id_ = record.gl_id_;
    pooled->width_ = record.width_;
    pooled->height_ = record.height_;
    pooled->depth_ = record.depth_;
    pooled->fence_ = std::move(record.fence_);
    const std::uint64_t bytes = pooled->memory_size();

    std::vector<std::shared_ptr<shared_texture>> evicted;
    {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        texture_pool_.push_back(std::move(pooled));
        texture_pool_bytes_ += bytes;
        evict(texture_pool_, texture_pool_bytes_, cache_limit_.load(), "Tex manager full, releasing textures : ",
              [](shared_texture& r) {
                  // Its release queues the name instead of recycling it again.
                  r.recyclable_ = false;
                  return r.memory_size();
              },
              [&] { return static_cast<double>(texture_pool_bytes_.load()); }, evicted);
    }
}

void tex_manager::defer_delete(std::uint32_t name)
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    if (std::find(names_to_delete_.begin(), names_to_delete_.end(), name) == names_to_delete_.end())
        names_to_delete_.push_back(name);
}

void tex_manager::defer_delete(gl_fence_sync&& fence)
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    fences_to_delete_.push_back(std::move(fence));
}

void tex_manager::defer_delete_buffers(const std::vector<std::uint32_t>& names)
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    for (std::uint32_t name : names)
        if (name != 0)
            buffers_to_delete_.push_back(name);
}

void tex_manager::add_texture(const texture* tex)
{
    if (!KESA_ASSERT(tex != 0))
        return;
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    tracked_.insert(tex);
}

void tex_manager::remove_texture(const texture* tex)
{
    if (!KESA_ASSERT(tex != 0))
        return;
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    tracked_.erase(tex);
}

std::size_t tex_manager::tracked_count() const
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    return tracked_.size();
}

void tex_manager::visit_tracked(const std::function<void(const texture&)>& visit) const
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    for (const texture* tex : tracked_)
        visit(*tex);
}

void tex_manager::GC()
{
    monitoring::profile_scope section("tex_manager::GC-release", true);
    const bool has_context = platform::gl_platform::current_context() != nullptr;
    std::vector<std::uint32_t> names;
    std::vector<std::uint32_t> buffers;
    std::vector<gl_fence_sync> fences;
    {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        if (has_context) {
            names.swap(names_to_delete_);
            buffers.swap(buffers_to_delete_);
            fences.swap(fences_to_delete_);
        }
    }
    if (!KESA_ASSERT(has_context, "tex_manager::GC needs a current GL context"))
        return;
    if (!names.empty())
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
    if (!buffers.empty())
        glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    fences.clear();
    if (!recycling_.load()) {
        clear_pools();
        std::list<std::shared_ptr<pbo_buffers>> sets;
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        sets.swap(pbo_pool_);
        pbo_pool_bytes_ = 0;
    }
}

void tex_manager::clear_pools()
{
    std::list<std::shared_ptr<shared_texture>> textures;
    std::list<std::shared_ptr<framebuffer>> framebuffers;
    {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        for (auto& record : texture_pool_)
            record->recyclable_ = false;
        textures.swap(texture_pool_);
        texture_pool_bytes_ = 0;
        framebuffers.swap(framebuffer_pool_);
        framebuffer_pool_bytes_ = 0;
    }
    // Dropped here, outside the mutex: each texture release queues its name,
    // each framebuffer releases its GL objects and its colour texture.
}

double tex_manager::fullness() const
{
    const std::uint64_t limit = cache_limit_.load();
    return std::max({share_of(texture_pool_bytes_.load(), limit), share_of(framebuffer_pool_bytes_.load(), limit),
                     share_of(pbo_pool_bytes_.load(), pbo_limit_.load())});
}

void tex_manager::create_async_context()
{
    if (async_pbo_context_)
        return;
    if (get_allow_console_output())
        std::cout << "tex_manager async_pbo_context creation" << std::endl;
    async_pbo_context_ = gl_context::create_shared(rgba8);
}

bool tex_manager::upload(pbo& ring, std::int32_t width, std::int32_t height, std::uint32_t format,
                         std::uint32_t internal_format, std::uint32_t type)
{
    monitoring::profile_scope section("tex-pbo-upload");
    std::lock_guard<std::mutex> upload_lock(upload_mutex_);
    if (!report_assertion(static_cast<bool>(async_pbo_context_), "(bool)async_pbo_context_", __FILE__, __LINE__))
        return false;
    if (!start_upload_thread())
        return false;
    const auto timeout = std::chrono::milliseconds(upload_timeout_ms);
    if (job_in_flight_) {
        // An earlier upload stopped waiting; the thread must finish it first.
        if (!job_done_->try_acquire_for(timeout)) {
            log_error("texture_pbo") << "upload - failed, the upload thread is still busy with an earlier frame.";
            return false;
        }
        job_in_flight_ = false;
    }
    {
        std::lock_guard<std::mutex> job_lock(job_mutex_);
        job_ = {&ring, width, height, ring.get_data_offset(), format, internal_format, type};
    }
    job_completed_.store(false);
    job_in_flight_ = true;
    job_ready_->release();
    monitoring::profile_scope wait_section("tex-pbo-upload - wait");
    if (!job_done_->try_acquire_for(timeout)) {
        log_error("texture_pbo") << "upload - failed, the upload thread did not answer within " << upload_timeout_ms
                                 << " ms.";
        return false;
    }
    job_in_flight_ = false;
    return job_completed_.load();
}

bool tex_manager::start_upload_thread()
{
    if (upload_thread_ && upload_thread_running_.load())
        return true;
    if (upload_thread_) {
        // It ended by itself (no context to make current): start it again.
        upload_thread_->join();
        upload_thread_.reset();
    }
    job_ready_ = std::make_unique<threading::semaphore>(0, 1);
    job_done_ = std::make_unique<threading::semaphore>(0, 1);
    stop_.store(false);
    job_in_flight_ = false;
    upload_thread_running_.store(true);
    try {
        upload_thread_ = std::make_unique<std::thread>([this] { upload_thread(); });
    } catch (const std::system_error& e) {
        upload_thread_running_.store(false);
        log_error("texture_pbo") << "upload - failed, could not start the upload thread: " << e.what();
        return false;
    }
    return true;
}

void tex_manager::upload_thread()
{
    // However the thread ends, a waiting uploader is released.
    struct on_exit {
        tex_manager& m;
        ~on_exit()
        {
            m.upload_thread_running_.store(false);
            m.job_done_->release();
        }
    } exit_guard{*this};

    if (!report_assertion(static_cast<bool>(async_pbo_context_), "(bool)async_pbo_context_", __FILE__, __LINE__))
        return;
    if (!async_pbo_context_->make_current()) {
        log_error("texture_pbo") << "upload thread - failed, could not make the upload context current.";
        return;
    }
    while (!stop_.load()) {
        {
            monitoring::profile_scope wait_section("tex_manager::upload-thread-wait", true);
            job_ready_->acquire();
        }
        monitoring::profile_scope upload_section("tex_manager::tex-upload", true);
        upload_job job;
        {
            std::lock_guard<std::mutex> job_lock(job_mutex_);
            job = job_;
            job_.ring = nullptr;
        }
        if (job.ring) {
            try {
                run_upload_job(job);
                job_completed_.store(true);
            } catch (const std::exception& e) {
                log_error("texture_pbo") << "upload thread - failed: " << e.what();
            }
        }
        job_done_->release();
    }
    report_assertion(static_cast<bool>(async_pbo_context_), "(bool)async_pbo_context_", __FILE__, __LINE__);
    async_pbo_context_->release_current();
}

void tex_manager::run_upload_job(const upload_job& job)
{
    pbo& ring = *job.ring;
    if (ring.is_write_buffer_locked()) {
        gl_profile_scope release_section("tex_manager::release_write_buffer");
        ring.release_write_buffer();
    }
    texture_rectangle* target = nullptr;
    {
        gl_profile_scope put_section("tex_manager_async_put_data");
        // A reader may still use the texture: its commands come first.
        target = ring.texture_at(ring.get_current_index(), ring.is_async());
    }
    GLuint buffer = 0;
    if (target) {
        target->bind();
        std::lock_guard<std::recursive_mutex> ring_lock(ring.mutex());
        if (ring.is_valid() && ring.has_data())
            buffer = ring.get_buffers()->buffer_id(ring.get_current_index());
    }
    if (buffer != 0) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
        target->put_data(job.width, job.height, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(job.offset)),
                         job.format, job.internal_format, job.type, true);
        target->insert_fence();
        // The buffer too: a persistent ring hands it out again only once
        // the GPU has read it.
        ring.fence();
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        // Readers on other contexts wait for these fences: they must reach the GPU.
        glFlush();
    }
    gl_profile_scope next_section("pbo::get_write_buffer");
    ring.get_write_buffer(); // advances; the uploaded buffer becomes the previous one
}

void tex_manager::stop_upload_thread()
{
    std::lock_guard<std::mutex> upload_lock(upload_mutex_);
    if (!upload_thread_)
        return;
    stop_.store(true);
    job_ready_->release();
    upload_thread_->join();
    upload_thread_.reset();
}

std::size_t tex_manager::texture_pool_count() const
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    return texture_pool_.size();
}

std::size_t tex_manager::framebuffer_pool_count() const
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    return framebuffer_pool_.size();
}

std::size_t tex_manager::pbo_pool_count() const
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    return pbo_pool_.size();
}

std::size_t tex_manager::pending_deletions() const
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    return names_to_delete_.size();
}

} // namespace kesa::gl
