#include "kesa/gl/gl_tools.h"

#include <GL/glew.h>
#include <SDL2/SDL_messagebox.h>

#include <atomic>
#include <iostream>

#include "kesa/gl/gl_options.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

namespace {

std::atomic<bool> prompt_on_error{false};
std::atomic<bool> break_on_error{false};

const char* error_name(GLenum code)
{
    switch (code) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_CONTEXT_LOST: return "GL_CONTEXT_LOST";
    default: return nullptr;
    }
}

void line(const std::string& text)
{
    std::cout << text << std::endl;
}

char yes_no(bool b)
{
    return b ? 'y' : 'n';
}

GLint get_integer(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

double nvx_memory(GLenum name)
{
    // Without the extension the query is an invalid enum: do not issue it.
    if (!GLEW_NVX_gpu_memory_info)
        return 0.0;
    GLint kib = 0;
    glGetIntegerv(name, &kib);
    return static_cast<double>(kib);
}

} // namespace

void gl_debug_callback(std::uint32_t, std::uint32_t type, std::uint32_t, std::uint32_t severity, std::int32_t length,
                       const char* message, const void*)
{
    std::string text = "GL> ";
    if (message)
        text += length < 0 ? std::string(message) : std::string(message, static_cast<std::size_t>(length));
    if (type == GL_DEBUG_TYPE_PERFORMANCE || severity == GL_DEBUG_SEVERITY_LOW ||
        severity == GL_DEBUG_SEVERITY_NOTIFICATION) {
        log_verbose() << text;
        return;
    }
    log_error() << text;
    if (prompt_on_error.load())
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "OpenGL Error", "Waiting for debugger to attach", nullptr);
}

namespace gl_tools {

bool append_errors(std::string& text)
{
    bool appended = false;
    GLenum previous = GL_NO_ERROR;
    for (;;) {
        const GLenum code = glGetError();
        if (code == GL_NO_ERROR || code == previous)
            break;
        previous = code;
        if (!text.empty())
            text += ' ';
        const char* name = error_name(code);
        KESA_ASSERT(name != nullptr);
        text += std::to_string(code) + "=" + (name ? name : "UNKNOWN_GL_ERROR");
        appended = true;
    }
    return appended;
}

void dump_state()
{
    glPushAttrib(0xFFFFF);
    line("Current OpenGL state:");
    line("---------------------");
    line("8 texture units:");
    const GLenum targets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE};
    const GLenum bindings[] = {GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D,
                               GL_TEXTURE_BINDING_RECTANGLE};
    const char* labels[] = {" 1D=", " 2D=", " 3D=", " rect="};
    for (int unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        std::string text = "  unit#" + std::to_string(unit) + ":";
        for (int t = 0; t < 4; ++t)
            text += std::string(labels[t]) + yes_no(glIsEnabled(targets[t])) + "=" +
                    std::to_string(get_integer(bindings[t]));
        line(text);
    }
    glActiveTexture(GL_TEXTURE0);
    line("Fixed-function arrays:");
    line(std::string("  glVertexPointer(): ") + yes_no(glIsEnabled(GL_VERTEX_ARRAY)));
    line(std::string("  glColorPointer(): ") + yes_no(glIsEnabled(GL_COLOR_ARRAY)));
    line(std::string("  glSecondaryColorPointer(): ") + yes_no(glIsEnabled(GL_SECONDARY_COLOR_ARRAY)));
    line(std::string("  glTexCoordPointer(): ") + yes_no(glIsEnabled(GL_TEXTURE_COORD_ARRAY)));
    line(std::string("  glNormalPointer(): ") + yes_no(glIsEnabled(GL_NORMAL_ARRAY)));
    line(std::string("  glIndexPointer(): ") + yes_no(glIsEnabled(GL_INDEX_ARRAY)));
    line("Bound buffers:");
    line("  GL_ARRAY_BUFFER=" + std::to_string(get_integer(GL_ARRAY_BUFFER_BINDING)));
    line("  GL_ELEMENT_ARRAY_BUFFER=" + std::to_string(get_integer(GL_ELEMENT_ARRAY_BUFFER_BINDING)));
    line("  GL_DISPATCH_INDIRECT_BUFFER=" + std::to_string(get_integer(GL_DISPATCH_INDIRECT_BUFFER_BINDING)));
    line("  GL_PIXEL_PACK_BUFFER=" + std::to_string(get_integer(GL_PIXEL_PACK_BUFFER_BINDING)));
    line("  GL_PIXEL_UNPACK_BUFFER=" + std::to_string(get_integer(GL_PIXEL_UNPACK_BUFFER_BINDING)));
    line("  GL_RENDERBUFFER=" + std::to_string(get_integer(GL_RENDERBUFFER_BINDING)));
    line("  GL_UNIFORM_BUFFER=" + std::to_string(get_integer(GL_UNIFORM_BUFFER_BINDING)));
    line("Bound vertex array: " + std::to_string(get_integer(GL_VERTEX_ARRAY_BINDING)));
    line("Bound vertex buffers:");
    for (GLuint i = 0; i < 8; ++i) {
        GLint buffer = 0, offset = 0, stride = 0, divisor = 0;
        glGetIntegeri_v(GL_VERTEX_BINDING_BUFFER, i, &buffer);
        glGetIntegeri_v(GL_VERTEX_BINDING_OFFSET, i, &offset);
        glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, i, &stride);
        glGetIntegeri_v(GL_VERTEX_BINDING_DIVISOR, i, &divisor);
        line("  idx#" + std::to_string(i) + " id=" + std::to_string(buffer) + " offset=" + std::to_string(offset) +
             " stride=" + std::to_string(stride) + " divisor=" + std::to_string(divisor));
    }
    line("---------------------");
    glPopAttrib();
}

bool init_glew()
{
    static std::atomic<bool> may_initialise{true};
    if (!may_initialise.exchange(false))
        return false;
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Without a GLX display (a headless EGL context) the loader still loads
    // every GL entry point before it reports that it found no GLX display.
    if (result == GLEW_OK || result == GLEW_ERROR_NO_GLX_DISPLAY) {
        log_info() << "GLEW initialized successfully";
        return true;
    }
    log_error() << "GLEW initialization failed";
    return false;
}

void push_debug_group(const char* name, std::uint32_t id)
{
    if (get_gl_options().get_use_debug_groups() && glPushDebugGroup)
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, id, -1, name);
}

void pop_debug_group()
{
    if (get_gl_options().get_use_debug_groups() && glPopDebugGroup)
        glPopDebugGroup();
}

double get_available_video_memory()
{
    return nvx_memory(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX);
}

double get_total_video_memory()
{
    return nvx_memory(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX);
}

bool set_prompt_on_error(bool on)
{
    return prompt_on_error.exchange(on);
}

bool get_prompt_on_error()
{
    return prompt_on_error.load();
}

bool set_break_on_error(bool on)
{
    return break_on_error.exchange(on);
}

bool get_break_on_error()
{
    return break_on_error.load();
}

} // namespace gl_tools

debug_group_guard push_debug_group(const std::string& name, std::uint32_t id)
{
    gl_tools::push_debug_group(name.c_str(), id);
    return debug_group_guard();
}

} // namespace kesa::gl
