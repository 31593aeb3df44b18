#include "kesa/sg/render/shadow_blender.h"

#include <GL/glew.h>

#include <string>

#include "kesa/gl/texture_drawing.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/sg/object.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/view_control.h"

namespace kesa::sg::render {

namespace {

// One step of spreading: a blocker texel restarts at distance 0 with this
// frame's stamp; any other takes the freshest of its four neighbours one
// texel further on, so each frame carries the shadow one texel outwards.
// Texels are addressed by fragment position, the viewport being the
// texture's size.
const char* const diffusion_text = R"(#version 450 compatibility
layout(location = 0) uniform sampler2DRect prev_tex;
layout(location = 1) uniform sampler2DRect update_tex;
layout(location = 2) uniform vec2 tex_ratio;
layout(location = 3) uniform float frame_count;
layout(location = 0) out vec4 colour;
void main()
{
    vec2 t = gl_FragCoord.xy;
    vec4 prev = texture(prev_tex, t);
    vec4 update = texture(update_tex, t);
    if (update.x > 0.5) {
        colour = vec4(0.0, 0.0, frame_count, 1.0);
        return;
    }
    vec4 result = prev;
    const vec2 steps[4] = vec2[4](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0));
    for (int i = 0; i < 4; ++i) {
        vec2 at = t + steps[i];
        if (at.x < 0.0 || at.y < 0.0 || at.x >= tex_ratio.x || at.y >= tex_ratio.y)
            continue;
        vec4 neighbour = texture(prev_tex, at);
        if (prev.z < neighbour.z) {
            prev.z = neighbour.z;
            result = neighbour + (i < 2 ? vec4(1.0, 0.0, 0.99, 1.0) : vec4(0.0, 1.0, 0.99, 1.0));
        }
    }
    colour = result;
}
)";

enum diffusion_parameter : GLint { prev_tex = 0, update_tex = 1, tex_ratio = 2, frame_count = 3 };

/// A rectangle texture of the size and format, (re)allocated when either
/// differs; `clear` fills a new one (four floats per texel).
void size_texture(GLuint& name, std::int32_t& w, std::int32_t& h, std::int32_t width, std::int32_t height,
                  GLenum internal_format, const float* clear)
{
    if (name && w == width && h == height)
        return;
    if (!name)
        glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, static_cast<GLint>(internal_format), width, height, 0, GL_RGBA, GL_FLOAT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    if (clear)
        glClearTexImage(name, 0, GL_RGBA, GL_FLOAT, clear);
    w = width;
    h = height;
}

/// Saves the framebuffer binding and viewport, restores them on leaving.
class target_scope {
public:
    target_scope()
    {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
        glGetIntegerv(GL_VIEWPORT, viewport_);
    }
    ~target_scope()
    {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    }
    target_scope(const target_scope&) = delete;
    target_scope& operator=(const target_scope&) = delete;

private:
    GLint draw_ = 0, read_ = 0;
    GLint viewport_[4] = {0, 0, 0, 0};
};

} // namespace

shadow_blender::shadow_blender() = default;

shadow_blender::~shadow_blender()
{
    // Without a context (a renderer never used for an output) there is
    // nothing to delete.
    for (auto& [id, r] : records_) {
        (void)id;
        glDeleteTextures(1, &r.mask);
        glDeleteTextures(2, r.distance);
    }
    if (atlas_)
        glDeleteTextures(1, &atlas_);
    if (depth_)
        glDeleteRenderbuffers(1, &depth_);
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    if (program_)
        glDeleteProgram(program_);
}

std::int32_t shadow_blender::index_of(std::int32_t projector_id) const
{
    const auto it = indices_.find(projector_id);
    return it == indices_.end() ? -1 : it->second;
}

std::uint32_t shadow_blender::distance_texture(std::int32_t projector_id) const
{
    const auto it = records_.find(projector_id);
    return it == records_.end() ? 0 : it->second.distance[it->second.counter % 2];
}

bool shadow_blender::ensure_program()
{
    if (program_ || program_failed_)
        return program_ != 0;
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &diffusion_text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = 0;
    if (ok) {
        program = glCreateProgram();
        glAttachShader(program, shader);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
    }
    if (!ok) {
        std::string text(1024, '\0');
        GLsizei length = 0;
        if (program)
            glGetProgramInfoLog(program, 1024, &length, text.data());
        else
            glGetShaderInfoLog(shader, 1024, &length, text.data());
        text.resize(static_cast<std::size_t>(length));
        log_error() << "shadow_diffusion_fp does not build: " << text;
        if (program)
            glDeleteProgram(program);
        program = 0;
        program_failed_ = true;
    }
    glDeleteShader(shader);
    program_ = program;
    return program_ != 0;
}

void shadow_blender::size_record(record& r)
{
    // Fresh fields hold no shadow and the oldest possible stamp, so the
    // first spreading that reaches a texel is taken.
    static const float empty[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    if (r.width != width_ || r.height != height_) {
        std::int32_t w = 0, h = 0;
        for (GLuint& d : r.distance) {
            if (d)
                glDeleteTextures(1, &d);
            d = 0;
            size_texture(d, w, h, width_, height_, GL_RGBA32F, empty);
            w = h = 0;
        }
        if (r.mask)
            glDeleteTextures(1, &r.mask);
        r.mask = 0;
        size_texture(r.mask, w, h, width_, height_, GL_RGB8, nullptr);
        r.width = width_;
        r.height = height_;
    }
    if (!framebuffer_)
        glGenFramebuffers(1, &framebuffer_);
    if (!depth_ || depth_width_ != width_ || depth_height_ != height_) {
        if (!depth_)
            glGenRenderbuffers(1, &depth_);
        glBindRenderbuffer(GL_RENDERBUFFER, depth_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        depth_width_ = width_;
        depth_height_ = height_;
    }
}

void shadow_blender::render_mask(record& r, const std::vector<primitive*>& primitives, const affine3x4& world,
                                 view_control& view)
{
    target_scope target;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_POLYGON_BIT | GL_TEXTURE_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, r.mask, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glViewport(0, 0, width_, height_);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glBlendFunc(GL_ONE, GL_ZERO);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor4d(1.0, 1.0, 1.0, 1.0);
    view.push_view(world, static_cast<double>(width_) / static_cast<double>(height_), matrix4{});
    render_params params;
    params.colour = {1.0, 1.0, 1.0, 1.0};
    params.opacity = 1.0;
    for (primitive* p : primitives) {
        const auto* o = p ? dynamic_cast<const object*>(p) : nullptr;
        if (!o || !(p->get_opacity() > 0.0) || o->blend_mode_ != 5)
            continue;
        p->render(&params);
    }
    view.pop_view();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, 0, 0);
    glPopAttrib();
}

void shadow_blender::diffuse(record& r)
{
    if (!ensure_program())
        return;
    const GLuint previous = r.distance[r.counter % 2];
    ++r.counter;
    const GLuint output = r.distance[r.counter % 2];
    target_scope target;
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, output, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    glViewport(0, 0, width_, height_);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_RECTANGLE, previous);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_RECTANGLE, r.mask);
    glUseProgram(program_);
    glUniform1i(prev_tex, 0);
    glUniform1i(update_tex, 1);
    glUniform2f(tex_ratio, static_cast<float>(r.width), static_cast<float>(r.height));
    glUniform1f(frame_count, static_cast<float>(r.frame));
    gl::draw_unit_quad(0.0f, 0.0f, 1.0f, 1.0f, GL_TRIANGLE_FAN, true, false);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glActiveTexture(static_cast<GLenum>(active));
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, 0, 0);
    glPopAttrib();
}

void shadow_blender::step(std::int32_t projector_id, const std::vector<primitive*>& primitives,
                          const affine3x4& world, view_control& view, std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0) {
        log_error() << "Shadow blender: projector " << projector_id << " has no resolution (" << width << " x "
                    << height << ").";
        return;
    }
    if (indices_.find(projector_id) == indices_.end())
        indices_.emplace(projector_id, static_cast<std::int32_t>(indices_.size()));
    width_ = width;
    height_ = height;
    record& r = records_[projector_id];
    size_record(r);
    render_mask(r, primitives, world, view);
    diffuse(r);
    copy_to_atlas(projector_id, indices_[projector_id], r.distance[r.counter % 2]);
    ++r.frame;
}

void shadow_blender::copy_to_atlas(std::int32_t projector_id, std::int32_t index, std::uint32_t texture)
{
    (void)projector_id;
    const std::int32_t count = this->count();
    if (count == 0)
        return;
    const std::int32_t pj_idx = index;
    if (!KESA_ASSERT(pj_idx >= 0 && pj_idx < count))
        return;
    // A new projector or another resolution reallocates the atlas; the
    // other slices are empty until their projectors step again.
    size_texture(atlas_, atlas_width_, atlas_height_, count * width_, height_, GL_RGBA32F, nullptr);
    glCopyImageSubData(texture, GL_TEXTURE_RECTANGLE, 0, 0, 0, 0, atlas_, GL_TEXTURE_RECTANGLE, 0, index * width_, 0,
                       0, width_, height_, 1);
}

} // namespace kesa::sg::render
