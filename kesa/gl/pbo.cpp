#include "kesa/gl/pbo.h"

#include <GL/glew.h>

#include <cstdint>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_profile.h"
#include "kesa/gl/pbo_buffers.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"

namespace kesa::gl {

namespace {

constexpr const char* channel = "texture_pbo";

bool check(bool condition, const char* expression, unsigned line, const char* message = nullptr)
{
    return report_assertion(condition, expression, __FILE__, line, message);
}

// A byte offset into the bound pixel-unpack buffer, as GL takes it.
const void* buffer_offset(std::uint32_t offset)
{
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(offset));
}

} // namespace

// ---------------------------------------------------------------------------
// pbo

pbo::pbo() = default;

pbo::~pbo()
{
    destroy();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pbo_buffers_.reset();
    textures_.clear();
}

bool pbo::init(std::int32_t width, std::int32_t height, std::int32_t buffer_size, std::uint32_t internal_format)
{
    gl_profile_scope section("pbo::init");
    if (!check(buffer_size > 0, "buffer_size > 0", __LINE__))
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!check(!is_write_buffer_locked(), "!is_write_buffer_locked()", __LINE__)) {
        // Its mapping would outlive the buffers about to be replaced and be
        // handed out again as a dangling pointer.
        release_write_buffer();
    }
    if (is_valid())
        destroy();
    tex_manager* manager = tex_manager::get_if_alive();
    if (!manager)
        return false;
    {
        gl_profile_scope pool_section("pbo::pbo_init");
        pbo_buffers_ = manager->allocate_pbo(buffer_size, config_singleton::instance().get_gpu_pbo_num_buffers());
    }
    const auto n = static_cast<std::size_t>(pbo_buffers_->count());
    while (textures_.size() > n)
        textures_.pop_back();
    while (textures_.size() < n)
        textures_.push_back(std::make_unique<texture_rectangle>(true));
    if (current_buffer_ >= static_cast<std::int32_t>(n))
        current_buffer_ = 0;
    if (previous_buffer_ >= static_cast<std::int32_t>(n))
        previous_buffer_ = 0;
    for (auto& t : textures_) {
        gl_profile_scope texture_section("pbo::tex_init");
        if (!(t->is_valid() && t->get_width() == width && t->get_height() == height &&
              t->get_format() == internal_format))
            t->put_data(width, height, nullptr, GL_RGB, internal_format, GL_UNSIGNED_BYTE, false);
    }
    if (async_.load()) {
        gl_profile_scope context_section("pbo::async_ctx_init");
        manager->create_async_context();
    }
    return true;
}

bool pbo::is_valid() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!pbo_buffers_)
        return false;
    bool valid = true;
    for (std::int32_t i = 0; i < pbo_buffers_->count(); ++i)
        valid = pbo_buffers_->buffer_id(i) != 0 && valid;
    return valid;
}

bool pbo::swap()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!is_valid())
        return false;
    previous_buffer_ = current_buffer_;
    current_buffer_ = (current_buffer_ + 1) % pbo_buffers_->count();
    return true;
}

void* pbo::get_write_buffer()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    gl_profile_scope section("pbo::swap/get_write_buffer");
    if (pbo_buffers_ && pbo_buffers_->persistent_) {
        swap();
        // Waits only when the GPU has not finished reading this buffer
        // since the ring last came round.
        pbo_buffers_->wait(current_buffer_);
        const bool in_range =
            current_buffer_ >= 0 && static_cast<std::size_t>(current_buffer_) < pbo_buffers_->buffer_ptrs_.size();
        write_buffer_ = check(in_range, "idx >= 0 && idx < buffer_ptrs_.size()", __LINE__)
                            ? pbo_buffers_->buffer_ptrs_[static_cast<std::size_t>(current_buffer_)]
                            : nullptr;
        has_data_ = true;
    } else if (!check(write_buffer_ == nullptr, "write_buffer_ == 0", __LINE__)) {
        // Never released: the same buffer again, without advancing.
        write_buffer_locked_ = true;
    } else if (!check(static_cast<bool>(pbo_buffers_), "(bool)pbo_buffers_", __LINE__)) {
        log_error(channel) << "get_write_buffer - failed, pbo not initialized.";
        write_ready_.release(); // the producer wakes and finds no buffer
        return nullptr;
    } else {
        swap();
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_buffers_->buffer_id(current_buffer_));
        if (config_singleton::instance().get_gpu_pbo_num_buffers() < 3) {
            // Fresh storage instead of waiting for the GPU to finish the old.
            glBufferData(GL_PIXEL_UNPACK_BUFFER, pbo_buffers_->size_, nullptr, GL_STREAM_DRAW);
        }
        void* p = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        if (!check(p != nullptr, "pPixelsPBO != 0", __LINE__)) {
            log_error(channel) << "get_write_buffer - failed, unable to map pbo buffer.";
            write_ready_.release(); // the producer wakes and finds no buffer
            return nullptr;
        }
        write_buffer_ = p;
        write_buffer_locked_ = true;
    }
    data_offset_ = 0;
    write_ready_.release(); // beyond its maximum of 1 the release is refused
    return write_buffer_;
}

void* pbo::wait_for_write_buffer()
{
    write_ready_.acquire();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return write_buffer_;
}

void pbo::set_data_offset(std::uint32_t offset)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    data_offset_ = offset;
}

std::uint32_t pbo::get_data_offset() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return data_offset_;
}

bool pbo::is_write_buffer_locked() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return write_buffer_locked_;
}

void pbo::release_write_buffer()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    gl_profile_scope section("pbo::release_write_buffer");
    if (!write_buffer_locked_ || !write_buffer_)
        return;
    write_buffer_locked_ = false;
    write_buffer_ = nullptr;
    has_data_ = true;
    if (!pbo_buffers_ || pbo_buffers_->persistent_)
        return;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_buffers_->buffer_id(current_buffer_));
    if (!glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER))
        log_error(channel) << "release_write_buffer - failed, Couldn't unmap pixel buffer object.";
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

void pbo::put_data(std::int32_t width, std::int32_t height, const void*, std::uint32_t format,
                   std::uint32_t internal_format, std::uint32_t type)
{
    const bool async = async_.load();
    bool hand_off = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        gl_profile_scope section("pbo::put_data");
        if (!check(static_cast<bool>(pbo_buffers_), "(bool)pbo_buffers_", __LINE__)) {
            log_error(channel) << "put_data - failed, pbo_buffer not initialized.";
        } else if (!check(pbo_buffers_->buffer_id(current_buffer_) != 0,
                          "pbo_buffers_->buffer_id( current_buffer_ ) != 0", __LINE__)) {
            log_error(channel) << "put_data - failed, current buffer invalid.";
        } else {
            const bool valid = is_valid();
            check(valid, "is_valid()", __LINE__, "texture_pbo::put_data : PBO not valid");
            if (async) {
                hand_off = valid;
            } else if (valid && has_data_) {
                if (!check(!write_buffer_locked_, "!write_buffer_locked_", __LINE__)) {
                    log_error(channel) << "put_data - failed, write_buffer_locked.";
                    return;
                }
                texture_rectangle& target = *textures_[static_cast<std::size_t>(current_buffer_)];
                target.bind();
                glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pbo_buffers_->buffer_id(current_buffer_));
                target.put_data(width, height, buffer_offset(data_offset_), format, internal_format, type, true);
                glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            }
        }
    }
    if (!async)
        return;
    // Outside the ring's mutex: the upload thread takes it.
    tex_manager* manager = hand_off ? tex_manager::get_if_alive() : nullptr;
    if (!manager || !manager->upload(*this, width, height, format, internal_format, type))
        release_producer(); // nothing will hand out the next buffer: never leave the producer blocked
}

texture_rectangle* pbo::put_data_at(std::int32_t index, std::uint32_t data_offset, std::int32_t width,
                                    std::int32_t height, std::uint32_t format, std::uint32_t internal_format,
                                    std::uint32_t type)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    gl_profile_scope section("pbo::put_data_at");
    if (async_.load() || !pbo_buffers_ || index < 0 || index >= pbo_buffers_->count() ||
        static_cast<std::size_t>(index) >= textures_.size()) {
        log_error(channel) << "put_data_at - failed, no buffer " << index << " to upload.";
        return nullptr;
    }
    // The buffer handed out is being written (a mapped one may not be a
    // source of GL commands at all).
    if (index == current_buffer_ && write_buffer_ != nullptr) {
        log_error(channel) << "put_data_at - failed, buffer " << index << " is being written.";
        return nullptr;
    }
    const GLuint name = pbo_buffers_->buffer_id(index);
    if (name == 0)
        return nullptr;
    texture_rectangle& target = *textures_[static_cast<std::size_t>(index)];
    target.bind();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name);
    target.put_data(width, height, buffer_offset(data_offset), format, internal_format, type, true);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (pbo_buffers_->persistent_) {
        // A fence from an earlier copy of this buffer would not cover this
        // one: it gives way to a fresh one.
        gl_fence_sync& f = pbo_buffers_->fences_[static_cast<std::size_t>(index)];
        if (f.is_pending())
            f.wait();
        f.insert();
    }
    return &target;
}

bool pbo::fence()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!pbo_buffers_ || !pbo_buffers_->persistent_)
        return true;
    if (current_buffer_ < 0 || current_buffer_ >= pbo_buffers_->count())
        return false;
    gl_fence_sync& f = pbo_buffers_->fences_[static_cast<std::size_t>(current_buffer_)];
    const bool was_pending = f.is_pending();
    f.insert(); // with one pending: reported, the old fence stays
    return !was_pending && f.is_pending();
}

texture_rectangle* pbo::texture_at(std::int32_t index, bool wait_for_upload)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= textures_.size())
        return nullptr;
    texture_rectangle* t = textures_[static_cast<std::size_t>(index)].get();
    if (wait_for_upload)
        t->sync_wait();
    return t;
}

texture_rectangle* pbo::get_texture()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return texture_at(current_buffer_, async_.load());
}

texture_rectangle* pbo::get_previous_texture()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return texture_at(previous_buffer_, async_.load());
}

void pbo::destroy()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    gl_profile_scope section("pbo::destroy");
    if (!check(!write_buffer_locked_, "!write_buffer_locked_", __LINE__))
        return;
    write_buffer_ = nullptr;
    data_offset_ = 0;
    write_buffer_locked_ = false;
    has_data_ = false;
    tex_manager* manager = tex_manager::get_if_alive();
    if (manager && manager->is_recycling() && pbo_buffers_)
        manager->release_pbo(pbo_buffers_); // a persistent set stays mapped in the pool
    pbo_buffers_.reset();
    for (auto& t : textures_)
        t->reset();
}

std::int32_t pbo::get_current_index() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return current_buffer_;
}

std::int32_t pbo::get_previous_index() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return previous_buffer_;
}

bool pbo::has_data() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return has_data_;
}

std::shared_ptr<pbo_buffers> pbo::get_buffers() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return pbo_buffers_;
}

// ---------------------------------------------------------------------------
// gl_pbo

struct gl_pbo::impl {
    GLuint names[2] = {0, 0};
    std::int32_t current = 0;
    std::int32_t size = 0;
    GLenum target = GL_PIXEL_PACK_BUFFER;
    GLenum usage = GL_STREAM_READ;
    void* mapped = nullptr;
};

gl_pbo::gl_pbo(std::unique_ptr<impl> implementation) : impl_(std::move(implementation)) {}

std::shared_ptr<gl_pbo> gl_pbo::create(std::int32_t size, std::uint32_t usage, std::uint32_t target,
                                       const void* data)
{
    auto d = std::make_unique<impl>();
    d->size = size;
    d->target = target;
    d->usage = usage;
    glGenBuffers(2, d->names);
    for (GLuint name : d->names) {
        glBindBuffer(target, name);
        glBufferData(target, size, data, usage);
        glBindBuffer(target, 0);
    }
    return std::shared_ptr<gl_pbo>(new gl_pbo(std::move(d)));
}

gl_pbo::~gl_pbo()
{
    if (!platform::gl_platform::current_context()) {
        // The mappings end with the buffers.
        if (auto* manager = tex_manager::get_if_alive())
            manager->defer_delete_buffers({impl_->names[0], impl_->names[1]});
        return;
    }
    unmap();
    glDeleteBuffers(2, impl_->names);
}

void gl_pbo::bind()
{
    glBindBuffer(impl_->target, impl_->names[impl_->current]);
}

void gl_pbo::unbind()
{
    glBindBuffer(impl_->target, 0);
}

void gl_pbo::swap()
{
    impl_->current = (impl_->current + 1) % 2;
}

std::int32_t gl_pbo::size() const
{
    return impl_->size;
}

void* gl_pbo::map(std::uint32_t access)
{
    monitoring::profile_scope section("gl_pbo:: map");
    if (!impl_->mapped) {
        glBindBuffer(impl_->target, impl_->names[impl_->current]);
        if (impl_->target != GL_PIXEL_PACK_BUFFER) {
            monitoring::profile_scope orphan_section("gl_pbo::orphaning");
            glBufferData(impl_->target, impl_->size, nullptr, impl_->usage);
        }
        impl_->mapped = glMapBuffer(impl_->target, access);
        glBindBuffer(impl_->target, 0);
    }
    return impl_->mapped;
}

void gl_pbo::unmap()
{
    if (!impl_->mapped)
        return;
    glBindBuffer(impl_->target, impl_->names[impl_->current]);
    glUnmapBuffer(impl_->target);
    impl_->mapped = nullptr;
    glBindBuffer(impl_->target, 0);
}

std::int32_t gl_pbo::current_index() const
{
    return impl_->current;
}

std::uint32_t gl_pbo::buffer_name(std::int32_t index) const
{
    return index == 0 || index == 1 ? impl_->names[index] : 0;
}

} // namespace kesa::gl
