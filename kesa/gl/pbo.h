// Pixel-buffer rings: the road of decoded and captured frames to GL
// textures. A ring holds N pixel-unpack buffers (one set from the texture
// manager) and one rectangle texture per buffer; the producer writes frame
// k into one buffer while the GPU still copies earlier ones into their
// textures. Synchronous rings run every step on one thread with a GL
// context; asynchronous rings let a producer without a context write into
// mapped memory and hand each upload to the texture manager's upload
// thread. Beside them, `gl_pbo` reads rendered frames back one frame late.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/threading/semaphore.h"

namespace kesa::gl {

class pbo_buffers;
class texture_rectangle;

/// A ring of N pixel-unpack buffers with one texture each. Construct,
/// destroy and call the operations marked GL on a thread with a context.
class pbo : private noncopyable {
public:
    pbo();
    /// `destroy`, then drops the buffers and the textures (GL).
    ~pbo();

    /// Set before `init`, then left.
    void set_async(bool async) { async_.store(async); }
    bool is_async() const { return async_.load(); }
    /// N = `gpu_pbo_num_buffers` buffers of `buffer_size` bytes (pooled ones
    /// when there are) and N textures of this shape; an asynchronous ring
    /// also makes the upload thread's context. False for a size of 0 (GL).
    bool init(std::int32_t width, std::int32_t height, std::int32_t buffer_size, std::uint32_t internal_format);
    /// Every buffer of the set has a GL name.
    bool is_valid() const;
    /// Advances the ring; false, changing nothing, when it is not valid.
    bool swap();
    /// Advances the ring and hands out the memory to write the next frame
    /// into (the same one again while a non-persistent buffer is locked);
    /// null on failure. Wakes a producer waiting in `wait_for_write_buffer`
    /// also on failure, so that none is left blocked (GL).
    void* get_write_buffer();
    /// Waits until a write buffer has been handed out, then returns it
    /// (null when handing it out failed). For producers of asynchronous rings.
    void* wait_for_write_buffer();
    /// Where the frame starts in the buffer (after an alignment gap).
    void set_data_offset(std::uint32_t offset);
    std::uint32_t get_data_offset() const;
    bool is_write_buffer_locked() const;
    /// Unmaps the buffer of a non-persistent ring (no effect in a persistent one) (GL).
    void release_write_buffer();
    /// Copies the current buffer, from the data offset, into the current
    /// texture; `pixels` is not used. Synchronous rings do it here (GL);
    /// asynchronous ones hand it to the upload thread and wait for it.
    void put_data(std::int32_t width, std::int32_t height, const void* pixels, std::uint32_t format,
                  std::uint32_t internal_format, std::uint32_t type);
    /// Copies buffer `index`, from `data_offset`, into that buffer's own
    /// texture while another buffer may be handed out for writing: the upload
    /// of one frame goes on while the next is read into the following buffer.
    /// A persistent ring fences the buffer, so that its next hand-out waits
    /// for the copy. Null, copying nothing, for an index outside the ring,
    /// the buffer handed out and not yet released, or an asynchronous ring;
    /// else the texture (GL).
    texture_rectangle* put_data_at(std::int32_t index, std::uint32_t data_offset, std::int32_t width,
                                   std::int32_t height, std::uint32_t format, std::uint32_t internal_format,
                                   std::uint32_t type);
    /// Fences the current buffer of a persistent ring once the commands
    /// reading it are issued; its next hand-out waits for the fence (GL).
    bool fence();
    /// The texture of the current (or previous) buffer; an asynchronous ring
    /// first makes the calling context wait for the upload (GL). Valid until
    /// an `init` changes N or the ring is deleted; null before `init`.
    texture_rectangle* get_texture();
    texture_rectangle* get_previous_texture();
    /// Gives the buffers back (to the pool when recycling) and resets the
    /// textures; nothing while a buffer is locked (GL).
    void destroy();

    std::int32_t get_current_index() const;
    std::int32_t get_previous_index() const;
    bool has_data() const;
    std::shared_ptr<pbo_buffers> get_buffers() const;
    /// Guards every field; the upload thread takes it too.
    std::recursive_mutex& mutex() const { return mutex_; }

private:
    friend class tex_manager;
    texture_rectangle* texture_at(std::int32_t index, bool wait_for_upload);
    /// Wakes the producer when an asynchronous upload could not be made.
    void release_producer() { write_ready_.release(); }

    std::vector<std::unique_ptr<texture_rectangle>> textures_;
    mutable std::recursive_mutex mutex_;
    std::shared_ptr<pbo_buffers> pbo_buffers_;
    std::int32_t current_buffer_ = 0;
    std::int32_t previous_buffer_ = 0;
    void* write_buffer_ = nullptr;
    std::uint32_t data_offset_ = 0;
    bool write_buffer_locked_ = false;
    std::atomic<bool> async_{false};
    threading::semaphore write_ready_{0, 1};
    bool has_data_ = false;
};

/// Two GL buffers used in turn to read rendered frames back to the CPU
/// one frame late. All operations need a GL context.
class gl_pbo : private noncopyable {
public:
    /// Two buffers of `size` bytes on `target` (GL_PIXEL_PACK_BUFFER for
    /// read-back) with `usage`, filled with `data` when given.
    static std::shared_ptr<gl_pbo> create(std::int32_t size, std::uint32_t usage, std::uint32_t target,
                                          const void* data);
    /// Unmaps, then deletes both buffers (queued for the texture manager
    /// where no context is current).
    ~gl_pbo();

    void bind();
    void unbind();
    /// The other buffer becomes current.
    void swap();
    std::int32_t size() const;
    /// Maps the current buffer (once; a second call gives the same pointer).
    void* map(std::uint32_t access);
    void unmap();

    std::int32_t current_index() const;
    std::uint32_t buffer_name(std::int32_t index) const;

private:
    struct impl;
    explicit gl_pbo(std::unique_ptr<impl> implementation);
    std::unique_ptr<impl> impl_;
};

} // namespace kesa::gl
