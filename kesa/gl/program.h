// The layer's general shader program: four stages (vertex, geometry,
// fragment, compute), each compiled as Cg, as GLSL or as both; the GLSL
// stages are linked into one GL program, the Cg stages run in the GL
// manager's shared Cg context. The program's language, or the process-wide
// default language, decides which variant runs; parameters are set by name in
// both at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kesa::gl {

enum class shader_lang : std::int32_t {
    default_ = 0,
    cg = 1,
    glsl = 2,
};

enum class shader_type : std::int32_t {
    undefined = 0,
    compute = 1,
    fragment = 2,
    geometry = 3,
    vertex = 4,
};

/// A GL texture target and a GL texture name, bound to one texture unit.
using texture_binding = std::pair<std::int32_t, std::uint32_t>;

/// "undefined", "compute", "fragment", "geometry", "vertex"; "invalid" for
/// any other value.
std::string shader_type_name(shader_type type);

/// The language of programs that leave theirs at `shader_lang::default_`:
/// cg or glsl (anything else is reported and stored as cg). Takes effect at
/// the next `program::enable`.
void set_default_shader_lang(shader_lang lang);
shader_lang get_default_shader_lang();

namespace detail {
struct cg_shader;
struct glsl_shader;
struct glsl_program;

/// The GLSL text compiled on a context of `context_version` (450 for GLSL
/// 4.50): a `#version 460` line becomes the context's version when the
/// context stops below 4.60 (logged once per process); other texts are kept.
std::string glsl_source_for_context(const std::string& source, int context_version);
} // namespace detail

/// One stage of a program; it takes a fixed type at its first successful
/// compilation.
class shader_stage {
public:
    shader_stage();
    ~shader_stage();
    shader_stage(const shader_stage&) = delete;
    shader_stage& operator=(const shader_stage&) = delete;

    /// Compiles `source` as `lang` (cg or glsl; GLSL takes only the entry
    /// point "main"). On failure the stage keeps what it had.
    bool compile(shader_lang lang, shader_type type, const std::string& source, const std::string& entry_point);

    shader_type get_type() const { return type_; }

private:
    friend class program;
    bool compile_cg(shader_type type, const std::string& source, const std::string& entry_point);
    bool compile_glsl(shader_type type, const std::string& source, const std::string& entry_point);

    shader_type type_ = shader_type::undefined;
    std::unique_ptr<detail::cg_shader> cg_;
    std::unique_ptr<detail::glsl_shader> glsl_;
};

/// A shader program of up to four stages. Used from one render thread at a
/// time with its GL context current; destroyed with a GL context current.
class program {
public:
    program();
    ~program();
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    shader_stage& get_vertex_stage() { return stages_[0]; }
    shader_stage& get_geometry_stage() { return stages_[1]; }
    shader_stage& get_fragment_stage() { return stages_[2]; }
    shader_stage& get_compute_stage() { return stages_[3]; }

    void set_language(shader_lang lang) { language_ = lang; }
    shader_lang get_language() const { return language_; }

    /// Builds the usable variants once the stages are compiled; false when
    /// the GLSL stages do not link (the info log is logged).
    bool link();
    /// Binds the variant of the effective language; false means "do not draw".
    bool enable();
    bool disable();
    /// True when the vertex, geometry or fragment stage has a valid Cg part
    /// or a compiled GLSL shader.
    bool is_valid() const;
    /// Whether the Cg variant, and the linked and reflected GLSL variant, can run.
    bool is_cg_valid() const { return cg_valid_; }
    bool is_glsl_valid() const;
    /// The GL program of the GLSL variant; 0 when there is none.
    unsigned get_glsl_program_name() const;

    /// Setters by name, applied to every usable variant; true when each
    /// variant accepted the value. A program with no usable variant returns
    /// true.
    bool set_1f(const std::string& name, float x);
    bool set_2f(const std::string& name, float x, float y);
    bool set_1ui(const std::string& name, std::uint32_t x);
    /// `matrix_order` 0: row-major values, 1: column-major.
    bool set_matrix4f(const std::string& name, int count, int matrix_order, const float* values);
    /// The Cg variant by the position of a uniform of the fragment stage; the
    /// GLSL variant by name.
    bool set_1f(unsigned index, const std::string& name, float x);
    bool set_2f(unsigned index, const std::string& name, float x, float y);

    /// Binds the textures to the units 0, 1, ... in list order.
    bool set_textures(const std::vector<texture_binding>& textures);
    bool unset_textures(const std::vector<texture_binding>& textures);

private:
    shader_lang effective_language() const;
    /// Every Cg parameter of the vertex, geometry and fragment stages named `name`.
    std::vector<std::uint64_t> find_cg_parameters(const std::string& name) const;
    template <class GlslSet>
    bool set_glsl(const std::string& name, GlslSet glsl_set, bool result);
    bool bind_textures(const std::vector<texture_binding>& textures, bool bind);
    template <class Apply>
    bool set_cg_textures(const std::vector<texture_binding>& textures, const char* failure, Apply apply);
    template <class CgSet, class GlslSet>
    bool set_by_name(const std::string& name, CgSet cg_set, GlslSet glsl_set);
    template <class CgSet, class GlslSet>
    bool set_by_index(unsigned index, const std::string& name, CgSet cg_set, GlslSet glsl_set);
    bool cg_stage_has_program() const;

    shader_stage stages_[4]; // vertex, geometry, fragment, compute
    shader_lang language_ = shader_lang::default_;
    bool cg_valid_ = false;
    std::unique_ptr<detail::glsl_program> glsl_program_;
};

} // namespace kesa::gl
