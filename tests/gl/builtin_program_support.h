// Helpers of the built-in program tests: a Cg program loaded through the
// program classes with its parameters set by name (ids follow the registered
// declaration order), and quads drawn with the current colour left alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/cg/vertex_program.h"
#include "shader_test_support.h"

namespace kesa::test {

/// The id of a parameter as the program classes number them (structures
/// take none); -1 when the translation does not declare it.
inline int cg_parameter_id(const gl::cg_translation* translation, const std::string& name)
{
    if (!translation)
        return -1;
    int id = 0;
    for (const auto& p : translation->parameters) {
        if (p.type == gl::cg::type_struct || p.variability == gl::cg::variability_constant)
            continue;
        if (p.name == name)
            return id;
        ++id;
    }
    return -1;
}

/// A built-in Cg fragment program with setters by name.
class cg_fragment {
public:
    cg_fragment(const std::string& source, const std::string& entry)
        : translation_(gl::find_cg_translation(source, entry))
    {
        program_.load_program(source, entry);
    }

    bool is_valid() const { return translation_ && program_.is_valid(); }
    gl::fragment_program& get() { return program_; }

    void set(const std::string& name, float x) { program_.set_parameter(id(name), x); }
    void set(const std::string& name, float x, float y) { program_.set_parameter2(id(name), x, y); }
    void set(const std::string& name, float x, float y, float z) { program_.set_parameter3(id(name), x, y, z); }
    void set(const std::string& name, float x, float y, float z, float w)
    {
        program_.set_parameter4(id(name), x, y, z, w);
    }
    void set_matrix(const std::string& name, const double* row_major) { program_.set_matrix(id(name), row_major); }
    void set_texture(const std::string& name, unsigned texture) { program_.set_texture(id(name), texture); }

    int id(const std::string& name) const
    {
        const int i = cg_parameter_id(translation_, name);
        if (i < 0)
            ADD_FAILURE() << "no parameter " << name;
        return i;
    }

private:
    const gl::cg_translation* translation_;
    gl::fragment_program program_;
};

/// A quad over the whole viewport, texture coordinates (s0, t0) at the
/// bottom left to (s1, t1) at the top right, in the current colour.
inline void draw_quad(float s0, float t0, float s1, float t1)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2f(s1, t0);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2f(s1, t1);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2f(s0, t1);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

/// A rectangle texture of `width` x `height` RGBA8 texels, row 0 first.
inline GLuint make_rect_texture(int width, int height, const std::vector<rgba>& texels, GLenum filter = GL_NEAREST)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.empty() ? nullptr : texels.data());
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return texture;
}

/// A compiled shader; a failure is reported to the test.
inline GLuint compile_shader(GLenum type, const std::string& text)
{
    GLuint shader = glCreateShader(type);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        ADD_FAILURE() << log;
    }
    return shader;
}

/// The shaders linked into a program (and deleted); a failure is reported.
inline GLuint link_program(std::initializer_list<GLuint> shaders)
{
    GLuint program = glCreateProgram();
    for (GLuint s : shaders)
        glAttachShader(program, s);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        ADD_FAILURE() << log;
    }
    for (GLuint s : shaders)
        glDeleteShader(s);
    return program;
}

/// The active uniforms of a GLSL text linked on its own as one stage, array
/// names without their "[0]".
inline std::set<std::string> active_uniforms(const std::string& glsl, bool vertex)
{
    const GLuint program = link_program({compile_shader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, glsl)});
    std::set<std::string> names;
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        std::string n = name;
        if (const auto b = n.find('['); b != std::string::npos)
            n.resize(b);
        names.insert(n);
    }
    glDeleteProgram(program);
    return names;
}

inline std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

} // namespace kesa::test
