#include "kesa/gl/render_group.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "kesa/gl/program.h"
#include "kesa/kesa_utils.h"

namespace kesa::gl {

namespace {

GLenum gl_mode(primitive_t type)
{
    switch (type) {
    case primitive_t::points:
        return GL_POINTS;
    case primitive_t::lines:
        return GL_LINES;
    case primitive_t::line_strip:
        return GL_LINE_STRIP;
    case primitive_t::line_loop:
        return GL_LINE_LOOP;
    case primitive_t::triangles:
        return GL_TRIANGLES;
    case primitive_t::triangle_fan:
        return GL_TRIANGLE_FAN;
    case primitive_t::triangle_strip:
        return GL_TRIANGLE_STRIP;
    default:
        KESA_ASSERT(false);
        return GL_TRIANGLES;
    }
}

bool is_line_type(primitive_t type)
{
    return type == primitive_t::lines || type == primitive_t::line_strip || type == primitive_t::line_loop;
}

} // namespace

// ---- quad ----------------------------------------------------------------

void render_group::quad::reset()
{
    static constexpr float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        vertex& v = v_[i];
        v.position[0] = corners[i][0];
        v.position[1] = corners[i][1];
        v.position[2] = 0.0f;
        std::fill(std::begin(v.color), std::end(v.color), 1.0f);
        v.tex_coord[0] = corners[i][0];
        v.tex_coord[1] = corners[i][1];
    }
}

namespace {

void swap_attributes(render_group::vertex& a, render_group::vertex& b)
{
    std::swap(a.color, b.color);
    std::swap(a.tex_coord, b.tex_coord);
}

} // namespace

void render_group::quad::flip_horizontal()
{
    swap_attributes(v_[0], v_[1]);
    swap_attributes(v_[2], v_[3]);
}

void render_group::quad::flip_vertical()
{
    swap_attributes(v_[0], v_[3]);
    swap_attributes(v_[1], v_[2]);
}

void render_group::quad::transpose()
{
    std::swap(v_[1], v_[3]);
    for (int i = 0; i < 4; ++i)
        std::swap(v_[i].position[0], v_[i].position[1]);
}

// ---- render_group --------------------------------------------------------

render_group::~render_group() { release(); }

render_group::layer& render_group::add_layer(const char* name)
{
    layer l;
    l.name = name ? name : "";
    if (!layers_.empty()) {
        const layer& previous = layers_.back();
        l.first_vertex = previous.first_vertex + previous.vertex_count;
        l.first_index = previous.first_index + previous.index_count;
    }
    layers_.push_back(std::move(l));
    return layers_.back();
}

render_group::quad render_group::add_quad()
{
    if (layers_.empty())
        add_layer("");
    layer& l = layers_.back();
    KESA_ASSERT(l.prim_type == primitive_t::triangles || l.prim_type == primitive_t::undefined,
                "Cannot switch primitive type.");
    l.prim_type = primitive_t::triangles;

    // 32-bit indices: a group may hold more than 65536 vertices.
    const auto c = static_cast<std::uint32_t>(vertices_.size());
    for (std::uint32_t i : {c, c + 3, c + 2, c, c + 2, c + 1})
        indices_.push_back(i);
    l.index_count += 6;
    indices_dirty_ = true;

    vertex zero;
    std::memset(&zero, 0, sizeof zero);
    vertices_.insert(vertices_.end(), 4, zero);
    l.vertex_count += 4;
    vertices_dirty_ = true;
    return quad(vertices_.data() + c);
}

bool render_group::grow_store(unsigned& buffer, std::size_t& capacity, std::size_t bytes, bool& dirty,
                              bool index_store)
{
    if (bytes <= capacity)
        return true;
    // Stores are immutable: a larger array needs a new buffer. The first
    // store fits the array exactly; later ones leave room to grow.
    const std::size_t size = capacity == 0 ? bytes : std::max(bytes, capacity * 2);
    GLuint fresh = 0;
    glCreateBuffers(1, &fresh);
    glNamedBufferStorage(fresh, static_cast<GLsizeiptr>(size), nullptr, GL_DYNAMIC_STORAGE_BIT);
    if (index_store)
        glVertexArrayElementBuffer(vao_, fresh);
    else
        glVertexArrayVertexBuffer(vao_, 0, fresh, 0, sizeof(vertex));
    if (buffer)
        glDeleteBuffers(1, &buffer);
    buffer = fresh;
    capacity = size;
    dirty = true; // the new store holds nothing yet
    return glGetError() == GL_NO_ERROR;
}

bool render_group::prepare()
{
    bool ok = true;
    if (vao_ == 0) {
        release();
        glCreateVertexArrays(1, &vao_);
        const struct {
            GLuint location;
            GLint count;
            GLboolean normalized;
            GLuint offset;
        } attributes[] = {
            {position_location_, 3, GL_FALSE, 0},
            {color_location_, 4, GL_TRUE, 12},
            {tex_coord_location_, 2, GL_FALSE, 28},
        };
        for (const auto& a : attributes) {
            glEnableVertexArrayAttrib(vao_, a.location);
            glVertexArrayAttribFormat(vao_, a.location, a.count, GL_FLOAT, a.normalized, a.offset);
            glVertexArrayAttribBinding(vao_, a.location, 0);
        }
        ok = glGetError() == GL_NO_ERROR;
    }
    const std::size_t index_bytes = indices_.size() * sizeof(std::uint32_t);
    const std::size_t vertex_bytes = vertices_.size() * sizeof(vertex);
    ok = grow_store(index_buffer_, index_capacity_, index_bytes, indices_dirty_, true) && ok;
    ok = grow_store(vertex_buffer_, vertex_capacity_, vertex_bytes, vertices_dirty_, false) && ok;
    if (indices_dirty_ && index_bytes) {
        glNamedBufferSubData(index_buffer_, 0, static_cast<GLsizeiptr>(index_bytes), indices_.data());
        indices_dirty_ = false;
        ok = glGetError() == GL_NO_ERROR && ok;
    }
    if (vertices_dirty_ && vertex_bytes) {
        glNamedBufferSubData(vertex_buffer_, 0, static_cast<GLsizeiptr>(vertex_bytes), vertices_.data());
        vertices_dirty_ = false;
        ok = glGetError() == GL_NO_ERROR && ok;
    }
    return ok;
}

bool render_group::draw(const layer& l)
{
    if (l.index_count == 0)
        return true;
    const bool ok = prepare();
    const bool use_program = l.program && l.program->is_valid();
    if (use_program)
        l.program->enable();
    if (l.primitive_restart) {
        glEnable(GL_PRIMITIVE_RESTART);
        glPrimitiveRestartIndex(restart_index);
    }
    GLfloat saved_size = -1.0f;
    const bool points = l.prim_type == primitive_t::points;
    const bool lines = is_line_type(l.prim_type);
    if (l.size >= 0.0f) {
        if (points) {
            glGetFloatv(GL_POINT_SIZE, &saved_size);
            glPointSize(l.size);
        } else if (lines) {
            glGetFloatv(GL_LINE_WIDTH, &saved_size);
            glLineWidth(l.size);
        }
    }
    glBindVertexArray(vao_);
    glDrawElements(gl_mode(l.prim_type), static_cast<GLsizei>(l.index_count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(l.first_index) * sizeof(std::uint32_t)));
    const GLenum e = glGetError();
    glBindVertexArray(0);
    if (l.size >= 0.0f) {
        if (points)
            glPointSize(saved_size);
        else if (lines)
            glLineWidth(saved_size);
    }
    if (l.primitive_restart)
        glDisable(GL_PRIMITIVE_RESTART);
    if (use_program)
        l.program->disable();
    return ok && e == GL_NO_ERROR;
}

bool render_group::draw(const char* name)
{
    const std::string_view wanted = name ? name : "";
    for (const layer& l : layers_) {
        if (l.name == wanted)
            return draw(l);
    }
    return false;
}

bool render_group::release()
{
    bool ok = true;
    if (vao_) {
        glDeleteVertexArrays(1, &vao_);
        vao_ = 0;
        ok = glGetError() == GL_NO_ERROR && ok;
    }
    for (unsigned* buffer : {&index_buffer_, &vertex_buffer_}) {
        if (*buffer) {
            glDeleteBuffers(1, buffer);
            *buffer = 0;
            ok = glGetError() == GL_NO_ERROR && ok;
        }
    }
    index_capacity_ = 0;
    vertex_capacity_ = 0;
    return ok;
}

void render_group::use_legacy_locations()
{
    position_location_ = 0;
    color_location_ = 3;
    tex_coord_location_ = 8;
    release();
}

} // namespace kesa::gl
