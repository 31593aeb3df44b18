// A set of pixel-unpack buffers of one size, pooled by the texture manager
// and fed by the upload rings. A persistent set is mapped once for its whole
// life and its fences protect a buffer the GPU may still be reading; a set
// that is not persistent is mapped around every frame by its user.
#pragma once

#include <cstdint>
#include <vector>

#include "kesa/gl/gl_fence_sync.h"
#include "kesa/noncopyable.h"

namespace kesa::gl {

/// N buffers of `size_` bytes each; N is fixed at construction. Always held
/// by a shared pointer. GL operations need a context current.
class pbo_buffers : private noncopyable {
public:
    /// N zero names, null mappings, empty fences; not valid until the
    /// texture manager creates the buffers.
    explicit pbo_buffers(std::int32_t count);
    /// Deletes the buffers (handed to the texture manager where the calling
    /// thread has no context).
    ~pbo_buffers();

    /// The GL name of buffer `index`; 0, with an assertion report, for an
    /// invalid set or index.
    std::uint32_t buffer_id(std::int32_t index) const;
    /// Waits on the CPU until the GPU has passed fence `index`, dropping it
    /// once signalled; true only when it had to wait and the fence was then
    /// signalled.
    bool wait(std::int32_t index);

    std::int32_t count() const { return static_cast<std::int32_t>(buffer_ids_.size()); }
    /// Steps the ring to its next buffer, after the last back to the first;
    /// an empty ring stays at 0.
    void advance();
    /// count x size.
    std::uint64_t total_bytes() const;

    std::int32_t size_ = 0; ///< bytes of each buffer
    std::vector<std::uint32_t> buffer_ids_;
    std::vector<void*> buffer_ptrs_; ///< the persistent mappings (null otherwise)
    std::vector<gl_fence_sync> fences_;
    /// The ring's current buffer.
    std::int32_t index_ = 0;
    bool valid_ = false;
    bool persistent_ = false;
};

} // namespace kesa::gl
