// Drawing texture handles as quads, copying one texture into another through
// a framebuffer, the unit quad, and the read-backs from the framebuffer bound
// for reading.
#include <GL/glew.h>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_profile.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/texture_drawing.h"
#include "kesa/gl/vertex_array.h"
#include "kesa/kesa_utils.h"

namespace kesa::gl {

namespace {

constexpr double megabyte = 1024.0 * 1024.0;

/// A projection of the unit square (and an identity modelview) for the
/// lifetime of the scope; the modelview is the current matrix after.
class unit_ortho {
public:
    explicit unit_ortho(bool on) : on_(on)
    {
        if (on_)
            GFX::instance().push_ortho(0, 1, 0, 1, -1, 1);
    }
    ~unit_ortho()
    {
        if (on_)
            pop_matrices();
    }
    unit_ortho(const unit_ortho&) = delete;
    unit_ortho& operator=(const unit_ortho&) = delete;

private:
    bool on_;
};

/// Client-memory arrays are read only while no buffer or vertex array
/// object is bound: those bindings are set aside for the scope.
class unbound_arrays {
public:
    unbound_arrays()
    {
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array_);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer_);
        if (vertex_array_)
            glBindVertexArray(0);
        if (array_buffer_)
            glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    ~unbound_arrays()
    {
        if (array_buffer_)
            glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer_));
        if (vertex_array_)
            glBindVertexArray(static_cast<GLuint>(vertex_array_));
    }
    unbound_arrays(const unbound_arrays&) = delete;
    unbound_arrays& operator=(const unbound_arrays&) = delete;

private:
    GLint vertex_array_ = 0;
    GLint array_buffer_ = 0;
};

/// Client-side position and texture-coordinate arrays for one draw.
class client_arrays {
public:
    client_arrays(const float* positions, const float* tex_coords)
    {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, positions);
        glTexCoordPointer(2, GL_FLOAT, 0, tex_coords);
    }
    ~client_arrays()
    {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
    client_arrays(const client_arrays&) = delete;
    client_arrays& operator=(const client_arrays&) = delete;

private:
    unbound_arrays unbound_;
};

/// The vertex array object of the rectangle draw that feeds the generic
/// attributes 0 (position) and 1 (texture coordinate) from two small
/// buffers; its VAO exists once per context, the buffers once.
struct rectangle_vao {
    rectangle_vao()
    {
        positions = gl_vbo::create(32, GL_STREAM_DRAW, nullptr);
        tex_coords = gl_vbo::create(32, GL_STREAM_DRAW, nullptr);
        gl_vbo::unbind();
        if (!positions || !tex_coords)
            return;
        vao.vertex_buffer(0) = {positions->get_id(), 0, 8};
        vao.vertex_buffer(1) = {tex_coords->get_id(), 0, 8};
        vao.attribute(0) = {0, 2, GL_FLOAT, false, 0};
        vao.attribute(1) = {1, 2, GL_FLOAT, false, 0};
    }
    std::shared_ptr<gl_vbo> positions;
    std::shared_ptr<gl_vbo> tex_coords;
    vertex_array vao;
};

bool gl_ok() { return KESA_ASSERT(glGetError() == GL_NO_ERROR, "glGetError() == 0"); }

constexpr GLubyte strip_indices[4] = {0, 1, 2, 3};

enum corner { a, b, c, d }; // (x, y), (x + w, y), (x, y + h), (x + w, y + h)
constexpr corner corner_order[4] = {a, c, b, d};
constexpr corner corner_order_flipped[4] = {c, a, d, b};

/// Positions and texture coordinates of four corners in the given order.
struct quad {
    float positions[8];
    float tex_coords[8];
};

quad make_quad(float x, float y, float width, float height, bool flipped, bool rotate, float s_scale, float t_scale,
               const corner (&order)[4])
{
    const float corner_x[4] = {x, x + width, x, x + width};
    const float corner_y[4] = {y, y, y + height, y + height};
    const float corner_s[4] = {0, 1, 0, 1};
    const float corner_t[4] = {0, 0, 1, 1};
    quad q{};
    for (int i = 0; i < 4; ++i) {
        const int k = order[i];
        float s = corner_s[k];
        float t = flipped ? 1 - corner_t[k] : corner_t[k];
        if (rotate)
            std::swap(s, t);
        q.positions[2 * i] = corner_x[k];
        q.positions[2 * i + 1] = corner_y[k];
        q.tex_coords[2 * i] = s * s_scale;
        q.tex_coords[2 * i + 1] = t * t_scale;
    }
    return q;
}

bool drawable(const texture& t) { return t.get_shared() && t.is_valid(); }

/// The steps both copies share: a framebuffer of their own with `target`
/// attached, the source drawn over its whole size.
template <class Attach>
void draw_into(const texture& source, Attach attach)
{
    framebuffer fb(0, true);
    fb.bind();
    attach(fb);
    fb.push_viewport(0, 0, source.get_width(), source.get_height());
    glColor4f(1, 1, 1, 1);
    // draw is not const: it binds the shared name, as any holder may.
    std::unique_ptr<texture> drawn = source.clone();
    if (drawn)
        drawn->draw(0, 0, 1, 1, true, false, false);
    fb.pop_viewport();
    fb.unbind();
}

/// Channels of client pixel data in `format`; 0 for the formats the picture
/// read-backs do not serve.
int channel_count(std::uint32_t format)
{
    switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_DEPTH_COMPONENT:
    case GL_STENCIL_INDEX:
        return 1;
    case GL_RG:
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    default:
        return 0;
    }
}

template <class Picture>
void read_into_picture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, Picture& destination,
                       std::uint32_t format)
{
    if (!KESA_ASSERT(width > 0 && height > 0, "width_ > 0 && height_ > 0"))
        return;
    // A format of more channels than the picture has would write past its buffer.
    if (!KESA_ASSERT(channel_count(format) == Picture::channels, "channels of format == channels of picture"))
        return;
    destination.resize(width, height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, destination.data());
    transfer_statistics::add(transfer_statistics::read,
                             static_cast<double>(width) * height * bytes_per_pixel(format, GL_UNSIGNED_BYTE) / megabyte);
}

} // namespace

void texture::draw(float, float, float, float, bool, bool, bool) {}

void texture::cpy_from_tex(const texture&) {}

void texture_2d::draw(float x, float y, float width, float height, bool ortho, bool, bool rotate)
{
    if (!drawable(*this))
        return;
    // One array per drawing thread: output windows draw on threads of their own.
    thread_local gl_vertex_array<gl_vertex_t2f_v2f> quad_array;
    if (quad_array.count() != 4)
        quad_array.init(4, GL_STREAM_DRAW);
    unit_ortho projection(ortho);
    enable();
    bind();
    const quad q = make_quad(x, y, width, height, flipped_, rotate, 1, 1, corner_order);
    if (gl_vertex_t2f_v2f* vertices = quad_array.map_buffer()) {
        for (int i = 0; i < 4; ++i)
            vertices[i] = {{q.tex_coords[2 * i], q.tex_coords[2 * i + 1]}, {q.positions[2 * i], q.positions[2 * i + 1]}};
        quad_array.unmap_buffer();
        unbound_arrays unbound;
        quad_array.draw_arrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    unbind();
}

void texture_rectangle::draw(float x, float y, float width, float height, bool ortho, bool, bool rotate)
{
    if (!drawable(*this))
        return;
    KESA_ASSERT(this->width() > 0 && this->height() > 0, "width() > 0 && height() > 0");
    unit_ortho projection(ortho);
    enable();
    bind();
    const quad q = make_quad(x, y, width, height, flipped_, rotate, static_cast<float>(this->width()),
                             static_cast<float>(this->height()), flipped_ ? corner_order_flipped : corner_order);
    if (use_vao_) {
        static rectangle_vao shared_vao;
        rectangle_vao* shared = &shared_vao;
        if (shared->positions && shared->tex_coords) {
            glNamedBufferData(shared->positions->get_id(), sizeof q.positions, q.positions, GL_STREAM_DRAW);
            gl_ok();
            glNamedBufferData(shared->tex_coords->get_id(), sizeof q.tex_coords, q.tex_coords, GL_STREAM_DRAW);
            gl_ok();
            shared->vao.bind();
            gl_ok();
            // The vertices are already in strip order: the indices 0 to 3.
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            gl_ok();
            shared->vao.unbind();
            gl_ok();
        }
    } else {
        client_arrays arrays(q.positions, q.tex_coords);
        glDrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_BYTE, strip_indices);
    }
    unbind();
}

void texture_2d::cpy_from_tex(const texture& source)
{
    gl_profile_scope section("texture_rectangle::cpy_from_tex");
    if (!drawable(source) || source.get_shared() == shared_)
        return;
    put_data(source.get_width(), source.get_height(), nullptr, GL_RGB, source.get_format(), GL_UNSIGNED_BYTE, false);
    draw_into(source, [this](framebuffer& fb) { fb.attach_texture(*this); });
}

void texture_rectangle::cpy_from_tex(const texture& source)
{
    gl_profile_scope section("texture_rectangle::cpy_from_tex");
    if (!drawable(source) || source.get_shared() == shared_)
        return;
    if (!is_valid() || get_width() != source.get_width() || get_height() != source.get_height() ||
        get_format() != source.get_format())
        put_data(source.get_width(), source.get_height(), nullptr, GL_RGB, source.get_format(), GL_UNSIGNED_BYTE,
                 false);
    draw_into(source, [this](framebuffer& fb) { fb.attach(*this); });
}

void texture_rectangle::read_gl_buffer(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                       std::uint32_t internal_format, std::uint32_t format, std::uint32_t type)
{
    gl_profile_scope section("texture_rectangle::read_gl_buffer");
    allocate_memory(width, height, 1, format, internal_format, type, nullptr, false);
    if (!is_valid())
        return;
    enable();
    bind();
    glCopyTexSubImage2D(target_, 0, 0, 0, x, y, get_width(), get_height());
    unbind();
    transfer_statistics::add(transfer_statistics::copy, static_cast<double>(width) * height *
                                                            bytes_per_pixel(internal_format, GL_UNSIGNED_BYTE) /
                                                            megabyte);
}

void draw_unit_quad(float x, float y, float width, float height, std::uint32_t primitive_mode, bool ortho,
                    bool mirrored)
{
    unit_ortho projection(ortho);
    const float positions[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
    const float s0 = mirrored ? 1.0f : 0.0f;
    const float s1 = 1.0f - s0;
    const float tex_coords[8] = {s0, 0, s1, 0, s1, 1, s0, 1};
    client_arrays arrays(positions, tex_coords);
    glDrawElements(primitive_mode, 4, GL_UNSIGNED_BYTE, strip_indices);
}

void read_pixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, picture_grey8& destination,
                 std::uint32_t format)
{
    read_into_picture(x, y, width, height, destination, format);
}

void read_pixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, picture_rgb8& destination,
                 std::uint32_t format)
{
    read_into_picture(x, y, width, height, destination, format);
}

void read_pixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, void* destination,
                 std::uint32_t format, std::uint32_t type)
{
    if (!KESA_ASSERT(width > 0 && height > 0, "width_ > 0 && height_ > 0"))
        return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, format, type, destination);
    transfer_statistics::add(transfer_statistics::read,
                             static_cast<double>(width) * height * bits_per_pixel(format, type) / 8 / megabyte);
}

} // namespace kesa::gl
