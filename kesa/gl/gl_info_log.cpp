#include "kesa/gl/gl_info_log.h"

#include <GL/glew.h>

#include <cstring>

namespace kesa::gl {

namespace {

template <class GetLength, class GetLog>
std::string info_log(GLuint object, GetLength get_length, GetLog get_log)
{
    GLint length = 0;
    get_length(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    get_log(object, static_cast<GLsizei>(log.size()), nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    return log;
}

} // namespace

std::string shader_info_log(unsigned shader) { return info_log(shader, glGetShaderiv, glGetShaderInfoLog); }

std::string program_info_log(unsigned program) { return info_log(program, glGetProgramiv, glGetProgramInfoLog); }

} // namespace kesa::gl
