#include "kesa/gl/gl_debug_options.h"

#include <GL/glew.h>

namespace kesa::gl {

namespace {

void set_bit(std::uint32_t& mask, std::uint32_t bit, bool on)
{
    if (on)
        mask |= bit;
    else
        mask &= ~bit;
}

} // namespace

void gl_debug_options::set_debug_output(bool on)
{
    debug_output_ = on;
    apply();
}

void gl_debug_options::set_source_bit(std::uint32_t bit, bool on)
{
    set_bit(source_mask_, bit, on);
    apply();
}

void gl_debug_options::set_type_bit(std::uint32_t bit, bool on)
{
    set_bit(type_mask_, bit, on);
    apply();
}

void gl_debug_options::set_severity_bit(std::uint32_t bit, bool on)
{
    set_bit(severity_mask_, bit, on);
    apply();
}

void gl_debug_options::apply() const
{
    if (!debug_context_ || __glewDebugMessageControl == nullptr)
        return;
    if (!debug_output_) {
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        return;
    }
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);

    static const GLenum sources[] = {GL_DEBUG_SOURCE_API,         GL_DEBUG_SOURCE_WINDOW_SYSTEM,
                                     GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_SOURCE_THIRD_PARTY,
                                     GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_SOURCE_OTHER};
    static const GLenum types[] = {GL_DEBUG_TYPE_ERROR,       GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR,
                                   GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DEBUG_TYPE_PORTABILITY,
                                   GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_TYPE_MARKER,
                                   GL_DEBUG_TYPE_PUSH_GROUP,  GL_DEBUG_TYPE_POP_GROUP,
                                   GL_DEBUG_TYPE_OTHER};
    static const GLenum severities[] = {GL_DEBUG_SEVERITY_HIGH, GL_DEBUG_SEVERITY_MEDIUM, GL_DEBUG_SEVERITY_LOW,
                                        GL_DEBUG_SEVERITY_NOTIFICATION};
    for (std::uint32_t i = 0; i < 6; ++i)
        if ((source_mask_ & (1u << i)) == 0)
            glDebugMessageControl(sources[i], GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    for (std::uint32_t i = 0; i < 9; ++i)
        if ((type_mask_ & (1u << i)) == 0)
            glDebugMessageControl(GL_DONT_CARE, types[i], GL_DONT_CARE, 0, nullptr, GL_FALSE);
    for (std::uint32_t i = 0; i < 4; ++i)
        if ((severity_mask_ & (1u << i)) == 0)
            glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, severities[i], 0, nullptr, GL_FALSE);
}

std::string gl_debug_options::title() const
{
    return "OpenGL (" + std::to_string(major_version_) + "." + std::to_string(minor_version_) +
           (debug_context_ ? " debug" : "") + ")";
}

} // namespace kesa::gl
