#include "kesa/gl/gl_vertex.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "kesa/gl/gl_profile.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"

namespace kesa::gl {

namespace {

// What a layout holds: the client array of each member it has, in the
// order c, t, n, v, which is memory order in every layout.
template <class V>
struct layout {
    static constexpr bool has_colour = requires(V x) { x.c; };
    static constexpr bool has_texture = requires(V x) { x.t; };
    static constexpr bool has_normal = requires(V x) { x.n; };

    static void enable(const char* base)
    {
        constexpr GLsizei stride = sizeof(V);
        if constexpr (has_colour) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, stride, base + offsetof(V, c));
        }
        if constexpr (has_texture) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(static_cast<GLint>(sizeof(V::t) / sizeof(float)), GL_FLOAT, stride,
                              base + offsetof(V, t));
        }
        if constexpr (has_normal) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, stride, base + offsetof(V, n));
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(static_cast<GLint>(sizeof(V::v) / sizeof(float)), GL_FLOAT, stride, base + offsetof(V, v));
    }

    static void disable()
    {
        glDisableClientState(GL_VERTEX_ARRAY);
        if constexpr (has_texture)
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if constexpr (has_colour)
            glDisableClientState(GL_COLOR_ARRAY);
        if constexpr (has_normal)
            glDisableClientState(GL_NORMAL_ARRAY);
    }
};

void disable_client_states()
{
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

// Names of dropped buffers, deleted where a context is current.
struct pending_deletions {
    std::mutex mutex;
    std::vector<GLuint>* names = nullptr; // made on first use
};

pending_deletions& pending()
{
    static auto* p = new pending_deletions();
    return *p;
}

// Keeps the first error GL reports after a call (the flag is cleared).
void note_error(GLenum& first)
{
    const GLenum error = glGetError();
    if (first == GL_NO_ERROR)
        first = error;
}

} // namespace

// ---------------------------------------------------------------------------
// gl_vbo

std::shared_ptr<gl_vbo> gl_vbo::create(std::int64_t size, std::uint32_t usage, const void* data)
{
    // Clear what earlier calls left; an error of any call below fails the
    // creation (a buffer without storage is no buffer).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GLenum error = GL_NO_ERROR;
    GLuint id = 0;
    glGenBuffers(1, &id);
    note_error(error);
    glBindBuffer(GL_ARRAY_BUFFER, id);
    note_error(error);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), data, usage);
    note_error(error);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    note_error(error);
    if (error != GL_NO_ERROR) {
        log_error("gl") << "gl_vbo::create() failed.";
        glDeleteBuffers(1, &id);
        return nullptr;
    }
    return std::shared_ptr<gl_vbo>(new gl_vbo(id, size));
}

gl_vbo::~gl_vbo()
{
    if (id_ == 0)
        return;
    auto& p = pending();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (!p.names)
        p.names = new std::vector<GLuint>();
    p.names->push_back(id_);
}

void gl_vbo::bind() const
{
    glBindBuffer(GL_ARRAY_BUFFER, id_);
}

void gl_vbo::unbind()
{
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void* gl_vbo::map(std::uint32_t access) const
{
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    if (static_cast<GLuint>(bound) != id_)
        bind();
    return glMapBuffer(GL_ARRAY_BUFFER, access);
}

void gl_vbo::unmap()
{
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void gl_vbo::delete_pending()
{
    std::vector<GLuint> names;
    {
        auto& p = pending();
        std::lock_guard<std::mutex> lock(p.mutex);
        if (!p.names)
            return;
        names.swap(*p.names);
    }
    for (GLuint name : names)
        glDeleteBuffers(1, &name);
}

void gl_vbo::destroy_pending()
{
    std::vector<GLuint>* names = nullptr;
    {
        auto& p = pending();
        std::lock_guard<std::mutex> lock(p.mutex);
        names = p.names;
        p.names = nullptr;
    }
    if (!names)
        return;
    for (GLuint name : *names)
        glDeleteBuffers(1, &name);
    delete names;
}

// ---------------------------------------------------------------------------
// gl_vertex_array

template <class Vertex>
gl_vertex_array<Vertex>::gl_vertex_array(const gl_vertex_array& other) : use_vbo_(other.use_vbo_)
{
    init(static_cast<std::uint32_t>(other.count_), GL_STREAM_DRAW);
    if (!use_vbo_ && count_ == other.count_)
        for (std::int32_t i = 0; i < count_; ++i)
            vertices_[static_cast<std::size_t>(i)] = other.vertices_[static_cast<std::size_t>(i)];
}

template <class Vertex>
bool gl_vertex_array<Vertex>::init(std::uint32_t count, std::uint32_t usage)
{
    gl_profile_scope section("vbo_resize/init");
    if (!KESA_ASSERT(count <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()),
                     "gl_vertex_array::init : too many vertices")) {
        count_ = 0;
        return false;
    }
    count_ = static_cast<std::int32_t>(count);
    if (use_vbo_) {
        if (count > 0) {
            gl_profile_scope create_section("gl_vbo::create");
            vbo_ = gl_vbo::create(static_cast<std::int64_t>(count) * static_cast<std::int64_t>(sizeof(Vertex)), usage,
                                  nullptr);
            usage_ = usage;
            mapped_ = nullptr;
        }
        if (vbo_)
            return true;
        count_ = 0;
        return false;
    }
    gl_profile_scope section_memory("reallocate memory");
    try {
        vertices_.resize(count);
    } catch (const std::bad_alloc&) {
        log_error("gl") << "gl_vertex_array::init : could not allocate " << count << " vertices.";
        count_ = static_cast<std::int32_t>(vertices_.size());
        data_ = vertices_.empty() ? nullptr : vertices_.data();
        return false;
    }
    data_ = vertices_.empty() ? nullptr : vertices_.data();
    return true;
}

template <class Vertex>
void gl_vertex_array<Vertex>::update(const std::vector<Vertex>& vertices, std::uint32_t usage)
{
    if (vertices.empty())
        return;
    gl_profile_scope section("gl_vertex::update");
    if (vertices.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        KESA_ASSERT(false, "gl_vertex_array::update : too many vertices");
        return;
    }
    const auto n = static_cast<std::uint32_t>(vertices.size());
    if (static_cast<std::int32_t>(n) != count_ || usage != usage_) {
        monitoring::profile_scope init_section("init", true);
        if (!init(n, usage))
            return;
    }
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(Vertex);
    if (use_vbo_) {
        if (vbo_) {
            gl_profile_scope sub_data_section("buffer_sub_data");
            glNamedBufferSubData(vbo_->get_id(), 0, static_cast<GLsizeiptr>(bytes), vertices.data());
        }
        return;
    }
    Vertex* target = nullptr;
    {
        monitoring::profile_scope map_section("map_buffer", true);
        target = map_buffer();
    }
    {
        monitoring::profile_scope convert_section("convert buffer", true);
        if (target)
            std::memcpy(static_cast<void*>(target), vertices.data(), bytes);
    }
    monitoring::profile_scope unmap_section("unmap_buffer", true);
    unmap_buffer();
}

template <class Vertex>
Vertex* gl_vertex_array<Vertex>::map_buffer()
{
    gl_profile_scope section("gl_vertex::map_buffer");
    const bool was_mapped = buffer_mapped_;
    KESA_ASSERT(!buffer_mapped_, "gl_vertex_array::map_buffer : a buffer is already mapped");
    buffer_mapped_ = true;
    if (!use_vbo_)
        return data_;
    if (!vbo_)
        return nullptr;
    // A buffer mapped twice keeps its first mapping (GL refuses a second).
    if (!was_mapped || !mapped_)
        mapped_ = static_cast<Vertex*>(vbo_->map(GL_WRITE_ONLY));
    return mapped_;
}

template <class Vertex>
void gl_vertex_array<Vertex>::unmap_buffer()
{
    gl_profile_scope section("gl_vertex::unmap_buffer");
    KESA_ASSERT(buffer_mapped_, "gl_vertex_array::unmap_buffer : no buffer was mapped");
    buffer_mapped_ = false;
    if (use_vbo_ && vbo_ && mapped_) {
        vbo_->bind();
        gl_vbo::unmap();
    }
    mapped_ = nullptr;
}

template <class Vertex>
void gl_vertex_array<Vertex>::enable_pointers()
{
    gl_profile_scope section("gl_vertex::enable_pointers()");
    const char* base = nullptr; // a buffer array points at offsets in its buffer
    if (use_vbo_) {
        if (vbo_)
            vbo_->bind();
    } else {
        base = reinterpret_cast<const char*>(data_);
    }
    layout<Vertex>::enable(base);
}

template <class Vertex>
void gl_vertex_array<Vertex>::disable_pointers()
{
    layout<Vertex>::disable();
    if (use_vbo_ && vbo_)
        gl_vbo::unbind();
}

template <class Vertex>
void gl_vertex_array<Vertex>::draw(std::uint32_t mode)
{
    gl_profile_scope section("gl_vertex::draw");
    draw_arrays(mode, 0, static_cast<std::uint32_t>(count_));
}

template <class Vertex>
void gl_vertex_array<Vertex>::draw_arrays(std::uint32_t mode, std::uint32_t first, std::uint32_t count)
{
    gl_profile_scope section("gl_vertex::draw_arrays()");
    KESA_ASSERT(!buffer_mapped_, "gl_vertex_array::draw_arrays : buffer is still mapped");
    // In 64 bits: a range near the top of the unsigned range must not wrap.
    if (count == 0 || static_cast<std::uint64_t>(first) + count > static_cast<std::uint64_t>(count_))
        return;
    {
        gl_profile_scope step("disable_client_states");
        disable_client_states();
    }
    {
        gl_profile_scope step("enable_pointers");
        enable_pointers();
    }
    {
        // The array draws with whatever program the caller has bound.
        gl_profile_scope step("enable_shader");
    }
    {
        gl_profile_scope step("glDrawArrays");
        glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
    }
    {
        gl_profile_scope step("disable_shader");
    }
    gl_profile_scope step("disable_pointers");
    disable_pointers();
}

template <class Vertex>
void gl_vertex_array<Vertex>::draw_elements(std::uint32_t mode, const std::vector<std::uint32_t>& indices)
{
    gl_profile_scope section("gl_vertex::draw_elements()");
    KESA_ASSERT(!buffer_mapped_, "gl_vertex_array::draw_elements : buffer is still mapped");
    if (indices.empty())
        return;
    // An index past the vertices would make GL read outside the storage.
    for (std::uint32_t index : indices) {
        if (static_cast<std::uint64_t>(index) >= static_cast<std::uint64_t>(count_)) {
            KESA_ASSERT(false, "gl_vertex_array::draw_elements : index out of range");
            return;
        }
    }
    disable_client_states();
    enable_pointers();
    glDrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    disable_pointers();
}

template class gl_vertex_array<gl_vertex_v2f>;
template class gl_vertex_array<gl_vertex_v3f>;
template class gl_vertex_array<gl_vertex_c4f_v2f>;
template class gl_vertex_array<gl_vertex_c4f_v3f>;
template class gl_vertex_array<gl_vertex_t2f_v2f>;
template class gl_vertex_array<gl_vertex_t2f_v3f>;
template class gl_vertex_array<gl_vertex_t3f_v3f>;
template class gl_vertex_array<gl_vertex_c4f_n3f_v3f>;
template class gl_vertex_array<gl_vertex_c4f_t2f_v3f>;
template class gl_vertex_array<gl_vertex_t2f_n3f_v3f>;

} // namespace kesa::gl
