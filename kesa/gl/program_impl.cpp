#include "kesa/gl/program.h"

#include <GL/glew.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "kesa/gl/cg/cg_layer.h"
#include "kesa/gl/cg/cg_runtime.h"
#include "kesa/gl/gl_info_log.h"
#include "kesa/gl/gl_options.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/manager.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

namespace detail {

struct cg_shader {
    bool valid = false;
    cg::program_handle program = 0;
    std::vector<cg::parameter_handle> params_;
    std::unordered_map<std::string, unsigned> name_to_idx_;
    std::vector<unsigned> uniforms_;
    std::vector<unsigned> samplers_;

    void reset()
    {
        valid = false;
        if (program && cg::is_program(program))
            cg::destroy_program(program);
        program = 0;
        params_.clear();
        name_to_idx_.clear();
        uniforms_.clear();
        samplers_.clear();
    }

    void collect_parameters()
    {
        KESA_ASSERT(params_.empty());
        KESA_ASSERT(name_to_idx_.empty());
        KESA_ASSERT(uniforms_.empty());
        for (cg::parameter_handle p = cg::first_parameter(program); p; p = cg::next_parameter(p)) {
            const cg::variability v = cg::parameter_variability(p);
            if (v == cg::variability_constant)
                continue;
            const auto index = static_cast<unsigned>(params_.size());
            params_.push_back(p);
            name_to_idx_[cg::parameter_name(p)] = index;
            if (v == cg::variability_uniform)
                uniforms_.push_back(index);
            if (cg::is_sampler_type(cg::parameter_type(p)))
                samplers_.push_back(index);
        }
    }

    cg::parameter_handle find_parameter(const std::string& name) const
    {
        auto it = name_to_idx_.find(name);
        if (it == name_to_idx_.end() || it->second >= params_.size())
            return 0;
        return params_[it->second];
    }
};

struct glsl_shader {
    bool compiled = false;
    GLuint name = 0;

    void release()
    {
        compiled = false;
        if (name) {
            glDeleteShader(name);
            std::string errors;
            if (gl_tools::append_errors(errors))
                log_error() << "Failed to delete GLSL shader: " << errors << ".";
        }
        name = 0;
    }
};

struct glsl_program {
    bool valid = false;
    GLuint name = 0;
    std::unordered_map<std::string, GLuint> active_uniforms_;

    bool reflect()
    {
        if (!name)
            return false;
        std::string errors;
        GLint max_length = 0;
        glGetProgramiv(name, GL_ACTIVE_UNIFORM_MAX_LENGTH, &max_length);
        if (gl_tools::append_errors(errors)) {
            log_error() << "Failed to retrieve max uniform length in GLSL: " << errors << ".";
            return false;
        }
        std::vector<char> buffer(static_cast<std::size_t>(max_length > 0 ? max_length : 1), '\0');
        GLint count = 0;
        glGetProgramiv(name, GL_ACTIVE_UNIFORMS, &count);
        if (gl_tools::append_errors(errors)) {
            log_error() << "Failed to retrieve number of active GLSL uniforms: " << errors << ".";
            return false;
        }
        active_uniforms_.clear();
        for (GLint i = 0; i < count; ++i) {
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(name, static_cast<GLuint>(i), static_cast<GLsizei>(buffer.size()), nullptr, &size, &type,
                               buffer.data());
            if (gl_tools::append_errors(errors)) {
                log_error() << "Failed to retrieve GLSL uniform #" << i << ": " << errors << ".";
                return false;
            }
            active_uniforms_[buffer.data()] = static_cast<GLuint>(i);
        }
        return true;
    }

    void release()
    {
        valid = false;
        if (name) {
            glDeleteProgram(name);
            std::string errors;
            if (gl_tools::append_errors(errors))
                log_error() << "Failed to delete GLSL program: " << errors << ".";
        }
        name = 0;
        active_uniforms_.clear();
    }
};

} // namespace detail

namespace {

std::atomic<shader_lang> default_shader_lang{shader_lang::cg};

GLenum gl_shader_type(shader_type type)
{
    switch (type) {
    case shader_type::compute:
        return GL_COMPUTE_SHADER;
    case shader_type::fragment:
        return GL_FRAGMENT_SHADER;
    case shader_type::geometry:
        return GL_GEOMETRY_SHADER;
    case shader_type::vertex:
        return GL_VERTEX_SHADER;
    default:
        return GL_INVALID_ENUM;
    }
}

cg::profile cg_profile(const cg_runtime& runtime, shader_type type)
{
    switch (type) {
    case shader_type::geometry:
        return runtime.geometry_profile_;
    case shader_type::vertex:
        return runtime.vertex_profile_;
    default:
        return runtime.fragment_profile_;
    }
}

bool is_verbose() { return get_gl_options().get_verbose(); }

/// The GLSL version the current context compiles (450 for "4.50"); 0 when
/// it cannot be read.
int context_glsl_version()
{
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    if (!text)
        return 0;
    char* end = nullptr;
    const long major = std::strtol(text, &end, 10);
    if (end == text || *end != '.')
        return 0;
    const long minor = std::strtol(end + 1, nullptr, 10);
    return static_cast<int>(major * 100 + minor);
}

/// Fragment-pipeline texture targets that glEnable and glDisable accept.
bool is_enable_target(GLenum target)
{
    return target == GL_TEXTURE_1D || target == GL_TEXTURE_2D || target == GL_TEXTURE_3D ||
           target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_RECTANGLE;
}

bool is_compatibility_context()
{
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    return (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

} // namespace

std::string detail::glsl_source_for_context(const std::string& source, int context_version)
{
    std::size_t pos = source.find_first_not_of(" \t\r\n");
    if (pos == std::string::npos || source.compare(pos, 8, "#version") != 0)
        return source;
    std::size_t number = source.find_first_not_of(" \t", pos + 8);
    if (number == std::string::npos || source.compare(number, 3, "460") != 0 || context_version <= 0 ||
        context_version >= 460)
        return source;
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        log_info("gl.shader") << "GLSL 4.60 is not available (the context has GLSL " << context_version / 100 << "."
                              << context_version % 100 << ") ; shaders asking for #version 460 are compiled as "
                              << context_version << ".";
    std::string out = source;
    out.replace(number, 3, std::to_string(context_version));
    return out;
}

std::string shader_type_name(shader_type type)
{
    switch (type) {
    case shader_type::undefined:
        return "undefined";
    case shader_type::compute:
        return "compute";
    case shader_type::fragment:
        return "fragment";
    case shader_type::geometry:
        return "geometry";
    case shader_type::vertex:
        return "vertex";
    }
    return "invalid";
}

void set_default_shader_lang(shader_lang lang)
{
    if (lang == shader_lang::cg || lang == shader_lang::glsl) {
        default_shader_lang.store(lang);
        return;
    }
    KESA_ASSERT(false, "Invalid default shader lang ; must be Cg or GLSL.");
    default_shader_lang.store(shader_lang::cg);
}

shader_lang get_default_shader_lang() { return default_shader_lang.load(); }

// ---- shader_stage --------------------------------------------------------

shader_stage::shader_stage()
    : cg_(std::make_unique<detail::cg_shader>()), glsl_(std::make_unique<detail::glsl_shader>())
{
}

shader_stage::~shader_stage()
{
    cg_->reset();
    glsl_->release();
}

bool shader_stage::compile(shader_lang lang, shader_type type, const std::string& source,
                           const std::string& entry_point)
{
    KESA_ASSERT(lang != shader_lang::default_, "Invalid shader language.");
    if (type_ != shader_type::undefined && type_ != type) {
        log_error() << "Attempting to switch shader type, from " << shader_type_name(type_) << " to "
                    << shader_type_name(type) << ".";
        KESA_ASSERT(false);
        return false;
    }
    switch (lang) {
    case shader_lang::cg:
        return compile_cg(type, source, entry_point);
    case shader_lang::glsl:
        return compile_glsl(type, source, entry_point);
    default:
        KESA_ASSERT(false);
        return false;
    }
}

bool shader_stage::compile_cg(shader_type type, const std::string& source, const std::string& entry_point)
{
    const cg_runtime& runtime = manager::instance().get_cg_runtime();
    cg::get_error(); // an error left by earlier work is not this compile's
    cg::program_handle created = cg::create_program(runtime.context_, source, cg_profile(runtime, type), entry_point);
    if (!created) {
        log_error() << "Failed to compile Cg shader:";
        const std::string listing = cg::last_listing(runtime.context_);
        log_error() << (listing.empty() ? std::string("<empty>") : listing);
        cg::get_error();
        return false;
    }
    cg::load_program(created);
    if (const cg::error e = cg::get_error(); e != cg::error_none) {
        log_error() << "Failed to load Cg program: " << cg::error_string(e) << ".";
        cg::destroy_program(created);
        return false;
    }
    cg_->reset();
    type_ = type;
    cg_->program = created;
    cg_->collect_parameters();
    cg_->valid = true;
    return true;
}

bool shader_stage::compile_glsl(shader_type type, const std::string& source, const std::string& entry_point)
{
    if (entry_point != "main") {
        log_error() << "GLSL shaders only accept 'main' as they entry_point.";
        return false;
    }
    // A fresh shader object each time: a failed compilation leaves the
    // stage's compiled shader untouched, so that linking again still works.
    GLuint shader = glCreateShader(gl_shader_type(type));
    const std::string text = detail::glsl_source_for_context(source, context_glsl_version());
    const char* text_ptr = text.c_str();
    glShaderSource(shader, 1, &text_ptr, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) {
        glsl_->release();
        type_ = type;
        glsl_->compiled = true;
        glsl_->name = shader;
        return true;
    }
    log_error() << "Failed to compile GLSL shader:";
    log_error() << shader_info_log(shader);
    glDeleteShader(shader);
    return false;
}

// ---- program -------------------------------------------------------------

program::program() : glsl_program_(std::make_unique<detail::glsl_program>()) {}

program::~program()
{
    cg_valid_ = false;
    glsl_program_->release();
    for (int i = 0; i < 3; ++i) {
        stages_[i].cg_->reset();
        stages_[i].glsl_->release();
    }
}

shader_lang program::effective_language() const
{
    return language_ == shader_lang::cg || language_ == shader_lang::glsl ? language_ : get_default_shader_lang();
}

bool program::cg_stage_has_program() const
{
    for (int i = 0; i < 3; ++i) {
        const auto& cg_part = *stages_[i].cg_;
        if (cg_part.program && cg::is_program(cg_part.program))
            return true;
    }
    return false;
}

bool program::is_valid() const
{
    for (int i = 0; i < 3; ++i) {
        if (stages_[i].cg_->valid || stages_[i].glsl_->compiled)
            return true;
    }
    return false;
}

bool program::is_glsl_valid() const { return glsl_program_->valid; }

unsigned program::get_glsl_program_name() const { return glsl_program_->name; }

bool program::link()
{
    cg_valid_ = cg_stage_has_program();
    if (cg_valid_) {
        for (int i = 0; i < 3; ++i) {
            if (stages_[i].cg_->program)
                cg_valid_ = cg_valid_ && stages_[i].cg_->valid;
        }
    }

    bool any_shader = false;
    for (auto& stage : stages_)
        any_shader = any_shader || stage.glsl_->name != 0;
    if (!any_shader)
        return true;

    // Linked into a fresh program object that replaces the old one only on
    // success: a failed link leaves the last good program running.
    detail::glsl_program& gp = *glsl_program_;
    const GLuint fresh = glCreateProgram();
    std::vector<GLuint> attached;
    for (auto& stage : stages_) {
        if (stage.glsl_->name) {
            glAttachShader(fresh, stage.glsl_->name);
            attached.push_back(stage.glsl_->name);
        }
    }
    glLinkProgram(fresh);
    GLint linked = GL_FALSE;
    glGetProgramiv(fresh, GL_LINK_STATUS, &linked);
    for (GLuint shader : attached)
        glDetachShader(fresh, shader);
    if (linked) {
        gp.release();
        gp.name = fresh;
        gp.valid = gp.reflect();
        return true;
    }
    log_error() << "Failed to link GLSL program:";
    log_error() << program_info_log(fresh);
    glDeleteProgram(fresh);
    return false;
}

bool program::enable()
{
    const cg_runtime& runtime = manager::instance().get_cg_runtime();
    if (effective_language() == shader_lang::cg) {
        for (int i = 0; i < 3; ++i) {
            const auto& cg_part = *stages_[i].cg_;
            if (!cg_part.valid)
                continue;
            cg::enable_profile(cg_profile(runtime, stages_[i].type_));
            cg::bind_program(cg_part.program);
        }
        return true;
    }
    cg::disable_profile(runtime.vertex_profile_);
    cg::disable_profile(runtime.geometry_profile_);
    cg::disable_profile(runtime.fragment_profile_);
    if (!glsl_program_->name) {
        log_error() << "Cannot enable an invalid GLSL program.";
        return false;
    }
    glUseProgram(glsl_program_->name);
    std::string errors;
    if (gl_tools::append_errors(errors)) {
        log_error() << "Failed to enable GLSL program: " << errors << ".";
        return false;
    }
    return true;
}

bool program::disable()
{
    if (effective_language() == shader_lang::cg) {
        const cg_runtime& runtime = manager::instance().get_cg_runtime();
        for (int i = 0; i < 3; ++i) {
            if (stages_[i].cg_->valid)
                cg::unbind_program(cg_profile(runtime, stages_[i].type_));
        }
        return true;
    }
    if (glsl_program_->name) {
        glUseProgram(0);
        std::string errors;
        if (gl_tools::append_errors(errors)) {
            log_error() << "Failed to disable GLSL program: " << errors << ".";
            return false;
        }
    }
    return true;
}

std::vector<std::uint64_t> program::find_cg_parameters(const std::string& name) const
{
    std::vector<std::uint64_t> found;
    for (int i = 0; i < 3; ++i) {
        if (cg::parameter_handle p = stages_[i].cg_->find_parameter(name))
            found.push_back(p);
    }
    return found;
}

template <class GlslSet>
bool program::set_glsl(const std::string& name, GlslSet glsl_set, bool result)
{
    if (!glsl_program_->valid)
        return result;
    const GLint location = glGetUniformLocation(glsl_program_->name, name.c_str());
    if (location < 0) {
        if (is_verbose())
            log_warning() << "Failed to find GLSL parameter '" << name << "'.";
        return false;
    }
    glsl_set(glsl_program_->name, location);
    return result;
}

template <class CgSet, class GlslSet>
bool program::set_by_name(const std::string& name, CgSet cg_set, GlslSet glsl_set)
{
    bool result = true;
    if (cg_valid_) {
        const auto params = find_cg_parameters(name);
        if (params.empty()) {
            if (is_verbose())
                log_warning() << "Failed to find Cg parameter '" << name << "'.";
            result = false;
        }
        for (cg::parameter_handle p : params) {
            cg::get_error();
            cg_set(p);
            if (const cg::error e = cg::get_error(); e != cg::error_none) {
                log_error() << "Failed to set Cg parameter '" << name << "' (" << cg::error_string(e) << ").";
                result = false;
            }
        }
    }
    return set_glsl(name, glsl_set, result);
}

template <class CgSet, class GlslSet>
bool program::set_by_index(unsigned index, const std::string& name, CgSet cg_set, GlslSet glsl_set)
{
    bool result = true;
    if (cg_valid_) {
        const detail::cg_shader& fragment = *stages_[2].cg_;
        if (index >= fragment.uniforms_.size() || fragment.uniforms_[index] >= fragment.params_.size()) {
            if (is_verbose())
                log_warning() << "Failed to find Cg parameter #'" << index << "'.";
            result = false;
        } else {
            cg::get_error();
            cg_set(fragment.params_[fragment.uniforms_[index]]);
            if (const cg::error e = cg::get_error(); e != cg::error_none) {
                log_error() << "Failed to set Cg parameter #'" << index << "' (" << cg::error_string(e) << ").";
                result = false;
            }
        }
    }
    return set_glsl(name, glsl_set, result);
}

bool program::set_1f(const std::string& name, float x)
{
    return set_by_name(
        name, [&](cg::parameter_handle p) { cg::set_parameter_1f(p, x); },
        [&](GLuint prog, GLint loc) { glProgramUniform1f(prog, loc, x); });
}

bool program::set_2f(const std::string& name, float x, float y)
{
    return set_by_name(
        name, [&](cg::parameter_handle p) { cg::set_parameter_2f(p, x, y); },
        [&](GLuint prog, GLint loc) { glProgramUniform2f(prog, loc, x, y); });
}

bool program::set_1f(unsigned index, const std::string& name, float x)
{
    return set_by_index(
        index, name, [&](cg::parameter_handle p) { cg::set_parameter_1f(p, x); },
        [&](GLuint prog, GLint loc) { glProgramUniform1f(prog, loc, x); });
}

bool program::set_2f(unsigned index, const std::string& name, float x, float y)
{
    return set_by_index(
        index, name, [&](cg::parameter_handle p) { cg::set_parameter_2f(p, x, y); },
        [&](GLuint prog, GLint loc) { glProgramUniform2f(prog, loc, x, y); });
}

bool program::set_1ui(const std::string& name, std::uint32_t x)
{
    bool result = true;
    if (cg_stage_has_program()) {
        if (is_verbose())
            log_error() << "Cg shaders do not support set_1ui().";
        result = false;
    }
    return set_glsl(
        name, [&](GLuint prog, GLint loc) { glProgramUniform1ui(prog, loc, x); }, result);
}

bool program::set_matrix4f(const std::string& name, int count, int matrix_order, const float* values)
{
    return set_by_name(
        name,
        [&](cg::parameter_handle p) {
            if (matrix_order == 0)
                cg::set_matrix_parameter_fr(p, values);
            else if (matrix_order == 1)
                cg::set_matrix_parameter_fc(p, values);
        },
        [&](GLuint prog, GLint loc) {
            glProgramUniformMatrix4fv(prog, loc, count, matrix_order == 0 ? GL_TRUE : GL_FALSE, values);
        });
}

template <class Apply>
bool program::set_cg_textures(const std::vector<texture_binding>& textures, const char* failure, Apply apply)
{
    bool result = true;
    const detail::cg_shader& fragment = *stages_[2].cg_;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        if (i >= fragment.samplers_.size() || fragment.samplers_[i] >= fragment.params_.size()) {
            log_warning() << "Cg doesn't have a texture for unit #" << i << ".";
            return false;
        }
        cg::get_error();
        apply(fragment.params_[fragment.samplers_[i]], textures[i].second);
        if (const cg::error e = cg::get_error(); e != cg::error_none) {
            log_error() << failure << i << " (" << cg::error_string(e) << ").";
            result = false;
        }
    }
    return result;
}

bool program::set_textures(const std::vector<texture_binding>& textures) { return bind_textures(textures, true); }

bool program::unset_textures(const std::vector<texture_binding>& textures) { return bind_textures(textures, false); }

bool program::bind_textures(const std::vector<texture_binding>& textures, bool bind)
{
    const shader_lang lang = effective_language();
    if (lang == shader_lang::cg && cg_valid_) {
        if (bind)
            return set_cg_textures(textures, "Failed to set Cg texture parameter #",
                                   [](cg::parameter_handle p, unsigned texture) {
                                       cg::set_texture_parameter(p, texture);
                                       cg::enable_texture_parameter(p);
                                   });
        return set_cg_textures(textures, "Failed to unset Cg texture parameter #",
                               [](cg::parameter_handle p, unsigned) {
                                   cg::set_texture_parameter(p, 0);
                                   cg::disable_texture_parameter(p);
                               });
    }
    if (lang != shader_lang::glsl || !glsl_program_->valid)
        return true;
    const bool fixed_function = is_compatibility_context();
    for (std::size_t i = 0; i < textures.size(); ++i) {
        const auto target = static_cast<GLenum>(textures[i].first);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        // Only targets of the fixed-function texture stages can be enabled;
        // others would leave a GL error behind.
        if (fixed_function && is_enable_target(target)) {
            if (bind)
                glEnable(target);
            else
                glDisable(target);
        }
        glBindTexture(target, bind ? textures[i].second : 0);
        if (bind)
            glBindTextureUnit(static_cast<GLuint>(i), textures[i].second);
    }
    return true;
}

} // namespace kesa::gl
