#include "kesa/gl/tex_manager.h"

#include <GL/glew.h>

#include <algorithm>

#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"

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
    destroyed.store(true);
    config_singleton::set_texture_cache_target(nullptr);
    clear_pools();
    // The process is ending: names and buffers still queued are left to the
    // contexts' destruction, fences are forgotten without GL.
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    for (auto& fence : fences_to_delete_)
        fence.abandon();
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
        while (texture_pool_bytes_.load() > cache_limit_.load() && !texture_pool_.empty()) {
            log_info() << "Tex manager full, releasing textures : "
                       << static_cast<double>(texture_pool_bytes_.load()) / bytes_per_gigabyte << " GB";
            auto& front = texture_pool_.front();
            texture_pool_bytes_ -= front->memory_size();
            // Its release queues the name instead of recycling it again.
            front->recyclable_ = false;
            evicted.push_back(std::move(front));
            texture_pool_.pop_front();
        }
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
    if (!recycling_.load())
        clear_pools();
}

void tex_manager::clear_pools()
{
    std::list<std::shared_ptr<shared_texture>> textures;
    {
        std::lock_guard<std::recursive_mutex> lock(get_mutex());
        for (auto& record : texture_pool_)
            record->recyclable_ = false;
        textures.swap(texture_pool_);
        texture_pool_bytes_ = 0;
    }
    // Dropped here, outside the mutex: each release queues its name.
}

double tex_manager::fullness() const
{
    return share_of(texture_pool_bytes_.load(), cache_limit_.load());
}

std::size_t tex_manager::texture_pool_count() const
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    return texture_pool_.size();
}

std::size_t tex_manager::pending_deletions() const
{
    std::lock_guard<std::recursive_mutex> lock(get_mutex());
    return names_to_delete_.size();
}

} // namespace kesa::gl
