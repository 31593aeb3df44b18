#include "kesa/gl/gl_options.h"

#include <GL/glew.h>

#include "kesa/config_singleton.h"

namespace kesa::gl {

namespace {

void set_bits(std::atomic<std::uint32_t>& mask, std::uint32_t bits, bool on)
{
    if (on)
        mask.fetch_or(bits);
    else
        mask.fetch_and(~bits);
}

} // namespace

gl_options& get_gl_options()
{
    return config_singleton::instance().get_gl_debug_options();
}

void gl_options::set_debug_context(bool on)
{
    debug_context_.store(on);
    apply_debug_filter();
}

void gl_options::set_debug_output(bool on)
{
    debug_output_.store(on);
    apply_debug_filter();
}

void gl_options::set_source(std::uint32_t bits, bool on)
{
    set_bits(source_mask_, bits, on);
    apply_debug_filter();
}

void gl_options::set_type(std::uint32_t bits, bool on)
{
    set_bits(type_mask_, bits, on);
    apply_debug_filter();
}

void gl_options::set_severity(std::uint32_t bits, bool on)
{
    set_bits(severity_mask_, bits, on);
    apply_debug_filter();
}

void gl_options::set_version(std::int32_t major, std::int32_t minor)
{
    major_version_.store(major);
    minor_version_.store(minor);
}

void gl_options::apply_debug_filter() const
{
    if (!debug_context_.load() || __glewDebugMessageControl == nullptr)
        return;
    if (!debug_output_.load()) {
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        return;
    }
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);

    static const GLenum sources[source_count] = {
        GL_DEBUG_SOURCE_API,         GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_SOURCE_SHADER_COMPILER,
        GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_SOURCE_APPLICATION,   GL_DEBUG_SOURCE_OTHER};
    static const GLenum types[type_count] = {
        GL_DEBUG_TYPE_ERROR,       GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR, GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR,
        GL_DEBUG_TYPE_PORTABILITY, GL_DEBUG_TYPE_PERFORMANCE,         GL_DEBUG_TYPE_MARKER,
        GL_DEBUG_TYPE_PUSH_GROUP,  GL_DEBUG_TYPE_POP_GROUP,           GL_DEBUG_TYPE_OTHER};
    static const GLenum severities[severity_count] = {GL_DEBUG_SEVERITY_HIGH, GL_DEBUG_SEVERITY_MEDIUM,
                                                      GL_DEBUG_SEVERITY_LOW, GL_DEBUG_SEVERITY_NOTIFICATION};
    const std::uint32_t source_mask = source_mask_.load();
    const std::uint32_t type_mask = type_mask_.load();
    const std::uint32_t severity_mask = severity_mask_.load();
    for (std::uint32_t i = 0; i < source_count; ++i)
        if ((source_mask & (1u << i)) == 0)
            glDebugMessageControl(sources[i], GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    for (std::uint32_t i = 0; i < type_count; ++i)
        if ((type_mask & (1u << i)) == 0)
            glDebugMessageControl(GL_DONT_CARE, types[i], GL_DONT_CARE, 0, nullptr, GL_FALSE);
    for (std::uint32_t i = 0; i < severity_count; ++i)
        if ((severity_mask & (1u << i)) == 0)
            glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, severities[i], 0, nullptr, GL_FALSE);
}

std::string gl_options::describe() const
{
    return "OpenGL (" + std::to_string(major_version_.load()) + "." + std::to_string(minor_version_.load()) +
           (debug_context_.load() ? " debug" : "") + ")";
}

} // namespace kesa::gl
