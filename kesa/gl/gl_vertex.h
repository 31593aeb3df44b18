// Vertex data for immediate drawing: ten fixed vertex layouts, arrays of one
// layout kept in client memory or in a GL buffer and drawn through the
// fixed-function client arrays, and the handle of one GL array buffer whose
// name is deleted later, on a thread with a context, so that handles may die
// anywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kesa/noncopyable.h"

namespace kesa::gl {

// The layouts: plain floats, tightly packed, members in memory order (c
// colour RGBA, n normal, t texture coordinates, v position). A
// default-made vertex is the one an array grows with.

struct gl_vertex_v2f {
    float v[2] = {0, 0};
};
struct gl_vertex_v3f {
    float v[3] = {0, 0, 0};
};
struct gl_vertex_c4f_v2f {
    float c[4] = {1, 1, 1, 1};
    float v[2] = {0, 0};
};
struct gl_vertex_c4f_v3f {
    float c[4] = {1, 1, 1, 1};
    float v[3] = {0, 0, 0};
};
struct gl_vertex_t2f_v2f {
    float t[2] = {0, 0};
    float v[2] = {0, 0};
};
struct gl_vertex_t2f_v3f {
    float t[2] = {0, 0};
    float v[3] = {0, 0, 0};
};
struct gl_vertex_t3f_v3f {
    float t[3] = {0, 0, 0};
    float v[3] = {0, 0, 0};
};
struct gl_vertex_c4f_n3f_v3f {
    float c[4] = {0, 0, 0, 1};
    float n[3] = {0, 0, 1};
    float v[3] = {0, 0, 0};
};
struct gl_vertex_c4f_t2f_v3f {
    float c[4] = {1, 1, 1, 1};
    float t[2] = {0, 0};
    float v[3] = {0, 0, 0};
};
struct gl_vertex_t2f_n3f_v3f {
    float t[2] = {0, 0};
    float n[3] = {0, 0, 1};
    float v[3] = {0, 0, 0};
};

static_assert(sizeof(gl_vertex_v2f) == 8 && sizeof(gl_vertex_v3f) == 12 && sizeof(gl_vertex_c4f_v2f) == 24 &&
              sizeof(gl_vertex_c4f_v3f) == 28 && sizeof(gl_vertex_t2f_v2f) == 16 && sizeof(gl_vertex_t2f_v3f) == 20 &&
              sizeof(gl_vertex_t3f_v3f) == 24 && sizeof(gl_vertex_c4f_n3f_v3f) == 40 &&
              sizeof(gl_vertex_c4f_t2f_v3f) == 36 && sizeof(gl_vertex_t2f_n3f_v3f) == 32);

/// One GL array buffer. Dropping the last reference makes no GL call: the
/// name waits on a process-wide list (locked: handles die on any thread)
/// until `delete_pending` runs where a context is current.
class gl_vbo : private noncopyable {
public:
    /// A new buffer of `size` bytes (with `data` when given); empty, after
    /// an ERROR "gl_vbo::create() failed." on "gl", when GL reports an error.
    static std::shared_ptr<gl_vbo> create(std::int64_t size, std::uint32_t usage, const void* data);
    /// Queues the name for `delete_pending`.
    ~gl_vbo();

    /// Binds to GL_ARRAY_BUFFER.
    void bind() const;
    static void unbind();
    /// Maps the buffer (bound to GL_ARRAY_BUFFER unless it already is).
    void* map(std::uint32_t access) const;
    /// Unmaps GL_ARRAY_BUFFER and unbinds it.
    static void unmap();

    std::uint32_t get_id() const { return id_; }
    std::int64_t get_size() const { return size_; }

    /// Deletes the queued names (once per frame, a context current).
    static void delete_pending();
    /// The same, then frees the list itself (at shutdown).
    static void destroy_pending();

private:
    gl_vbo(std::uint32_t id, std::int64_t size) : id_(id), size_(size) {}

    std::uint32_t id_;
    std::int64_t size_;
};

/// The vertices of one shape in one layout, drawn with glDrawArrays or
/// glDrawElements through the client arrays (glVertexPointer and its kin).
/// Not locked: one thread uses an array at a time. Drawing leaves every
/// client array disabled; colour, line width, textures and program are the
/// caller's. A client-memory array needs GL_ARRAY_BUFFER unbound to draw.
template <class Vertex>
class gl_vertex_array {
public:
    /// Client memory unless `use_vbo`; the choice never changes.
    explicit gl_vertex_array(bool use_vbo = false) : use_vbo_(use_vbo) {}
    /// Storage of the source's count; client memory copies its vertices, a
    /// buffer copy gets a new buffer with undefined contents.
    gl_vertex_array(const gl_vertex_array& other);
    gl_vertex_array& operator=(const gl_vertex_array&) = delete;
    ~gl_vertex_array() = default;

    /// Storage for `count` vertices: a new buffer (count > 0), or the client
    /// vector resized (kept vertices stay, new ones are the layout's
    /// default). False, with count 0, when no storage could be made.
    bool init(std::uint32_t count, std::uint32_t usage);
    /// Holds exactly `vertices` (nothing changes for an empty list); storage
    /// is made again only when the count or the usage changes.
    void update(const std::vector<Vertex>& vertices, std::uint32_t usage);
    /// Write access to the vertices until `unmap_buffer`; null for a buffer
    /// array without a buffer. Mapping twice is reported and gives the same
    /// pointer again.
    Vertex* map_buffer();
    void unmap_buffer();
    /// Binds the buffer (if any) and enables and points the layout's arrays.
    void enable_pointers();
    /// Draws all vertices.
    void draw(std::uint32_t mode);
    /// Draws `count` vertices from `first`; nothing when the range is empty
    /// or passes the end.
    void draw_arrays(std::uint32_t mode, std::uint32_t first, std::uint32_t count);
    /// Draws with a client-side list of 32-bit indices.
    void draw_elements(std::uint32_t mode, const std::vector<std::uint32_t>& indices);

    std::int32_t count() const { return count_; }
    bool uses_vbo() const { return use_vbo_; }
    bool is_mapped() const { return buffer_mapped_; }
    const std::shared_ptr<gl_vbo>& get_vbo() const { return vbo_; }

private:
    void disable_pointers();

    bool buffer_mapped_ = false;
    std::int32_t count_ = 0;
    bool use_vbo_;
    std::uint32_t usage_ = 0xFFFFFFFFu; // no real hint: the first update makes storage
    std::shared_ptr<gl_vbo> vbo_;
    Vertex* data_ = nullptr;
    std::vector<Vertex> vertices_;
    Vertex* mapped_ = nullptr; // the buffer's mapping while mapped
};

extern template class gl_vertex_array<gl_vertex_v2f>;
extern template class gl_vertex_array<gl_vertex_v3f>;
extern template class gl_vertex_array<gl_vertex_c4f_v2f>;
extern template class gl_vertex_array<gl_vertex_c4f_v3f>;
extern template class gl_vertex_array<gl_vertex_t2f_v2f>;
extern template class gl_vertex_array<gl_vertex_t2f_v3f>;
extern template class gl_vertex_array<gl_vertex_t3f_v3f>;
extern template class gl_vertex_array<gl_vertex_c4f_n3f_v3f>;
extern template class gl_vertex_array<gl_vertex_c4f_t2f_v3f>;
extern template class gl_vertex_array<gl_vertex_t2f_n3f_v3f>;

} // namespace kesa::gl
