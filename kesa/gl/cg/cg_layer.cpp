// The Cg runtime layer over GLSL. Each Cg program is one GL shader object made
// from its translation. The programs bound to the enabled stages of a thread
// run as one GL program linked from their shaders; the links are cached per
// combination. Parameter values live here, as they do in a Cg runtime, and
// are handed to whichever linked program runs the parameter's program, when
// set while it runs and again each time it becomes active. A translation with
// switches is compiled once whole and, on demand, once per set of switched-off
// parts; the variant that runs follows the values set, and a value that
// changes the variant while the program runs switches the GL program.
// Uniforms keep their names, except where two stages of one link declare the
// same name: the earlier stage's then runs under a stage-private name, so
// that each program keeps its own value (and type), as in a Cg runtime.
#include "kesa/gl/cg/cg_layer.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kesa/gl/cg/cg_translation.h"
#include "kesa/gl/gl_info_log.h"
#include "kesa/log_stream.h"
#include "kesa/math/matrix.h"

namespace kesa::gl::cg {

namespace {

constexpr int stage_count = 3; // vertex, geometry, fragment
constexpr int stage_vertex = 0;
constexpr int stage_geometry = 1;
constexpr int stage_fragment = 2;

int stage_of(profile p)
{
    switch (p) {
    case profile_gp4vp:
    case profile_gp5vp:
        return stage_vertex;
    case profile_gp5gp:
        return stage_geometry;
    case profile_gp5fp:
        return stage_fragment;
    default:
        return -1;
    }
}

GLenum gl_shader_type(int stage)
{
    switch (stage) {
    case stage_vertex:
        return GL_VERTEX_SHADER;
    case stage_geometry:
        return GL_GEOMETRY_SHADER;
    default:
        return GL_FRAGMENT_SHADER;
    }
}

struct param_rec {
    std::string name;
    type decl_type = type_unknown;
    variability decl_variability = variability_unknown;
    // From the program's own link; value stays empty for a parameter that
    // is no active uniform (varying, or unused by the code).
    GLenum gl_type = 0;
    GLint array_size = 0;
    int element_size = 0; // floats per array element
    std::vector<float> value;
    bool has_value = false;
    unsigned texture = 0;
    bool texture_enabled = false;
};

struct program_rec {
    context_handle context = 0;
    profile prof = profile_unknown;
    int stage = stage_fragment;
    const cg_translation* translation = nullptr;
    GLuint shader = 0; // the whole program: every switch on
    std::uint32_t whole = 0;
    std::map<std::uint32_t, GLuint> variants; // by switch mask, the whole one excluded
    // By switch mask and the uniforms renamed to stage-private names
    // (`private_key`); made for links where another stage declares them too.
    std::map<std::pair<std::uint32_t, std::string>, GLuint> private_variants;
    bool loaded = false;
    std::vector<param_rec> params;
};

using stage_ids = std::array<program_handle, stage_count>;
using stage_masks = std::array<std::uint32_t, stage_count>;
/// Per stage, its uniforms that run under a stage-private name in a link.
using stage_renames = std::array<std::vector<std::string>, stage_count>;

struct linked_rec {
    stage_ids ids{};
    stage_masks masks{};
    stage_renames renamed{};
    GLuint gl_program = 0;
    std::array<std::vector<GLint>, stage_count> location;
    std::array<std::vector<GLint>, stage_count> unit;
    std::array<std::vector<GLenum>, stage_count> target; // of each sampler
};

struct context_rec {
    std::string listing;
};

struct layer_state {
    std::mutex mutex;
    std::uint32_t next_context = 1;
    std::uint32_t next_program = 1;
    std::uint64_t next_link = 1;
    std::unordered_map<context_handle, context_rec> contexts;
    std::unordered_map<program_handle, program_rec> programs;
    std::map<std::uint64_t, linked_rec> links;
};

layer_state& state()
{
    static layer_state* s = new layer_state(); // outlives static destructors
    return *s;
}

struct thread_binding {
    std::array<program_handle, stage_count> bound{};
    std::array<bool, stage_count> enabled{};
    std::uint64_t current_link = 0;
};

thread_local thread_binding binding;
thread_local error last_error = error_none;

void raise(error e) { last_error = e; }

parameter_handle make_parameter(program_handle p, std::size_t index)
{
    return (static_cast<std::uint64_t>(p) << 32) | static_cast<std::uint64_t>(index + 1);
}

int element_floats(GLenum t)
{
    switch (t) {
    case GL_FLOAT:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_BOOL:
        return 1;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return 2;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return 3;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
    case GL_FLOAT_MAT2:
        return 4;
    case GL_FLOAT_MAT3:
        return 9;
    case GL_FLOAT_MAT4:
        return 16;
    default:
        return 0; // samplers and what the setters do not serve
    }
}

void upload(GLuint program, GLint loc, const param_rec& prm)
{
    if (loc < 0 || !prm.has_value || prm.value.empty())
        return;
    const float* v = prm.value.data();
    const GLsizei n = prm.array_size;
    switch (prm.gl_type) {
    case GL_FLOAT:
        glProgramUniform1fv(program, loc, n, v);
        return;
    case GL_FLOAT_VEC2:
        glProgramUniform2fv(program, loc, n, v);
        return;
    case GL_FLOAT_VEC3:
        glProgramUniform3fv(program, loc, n, v);
        return;
    case GL_FLOAT_VEC4:
        glProgramUniform4fv(program, loc, n, v);
        return;
    case GL_FLOAT_MAT2:
        glProgramUniformMatrix2fv(program, loc, n, GL_FALSE, v);
        return;
    case GL_FLOAT_MAT3:
        glProgramUniformMatrix3fv(program, loc, n, GL_FALSE, v);
        return;
    case GL_FLOAT_MAT4:
        glProgramUniformMatrix4fv(program, loc, n, GL_FALSE, v);
        return;
    default:
        break;
    }
    std::vector<GLint> ints(prm.value.begin(), prm.value.end());
    switch (element_floats(prm.gl_type)) {
    case 1:
        glProgramUniform1iv(program, loc, n, ints.data());
        break;
    case 2:
        glProgramUniform2iv(program, loc, n, ints.data());
        break;
    case 3:
        glProgramUniform3iv(program, loc, n, ints.data());
        break;
    case 4:
        glProgramUniform4iv(program, loc, n, ints.data());
        break;
    default:
        break;
    }
}

void set_listing(layer_state& s, context_handle c, std::string text)
{
    auto it = s.contexts.find(c);
    if (it != s.contexts.end())
        it->second.listing = std::move(text);
}

/// The texture target a sampler uniform of a linked program reads.
GLenum sampler_target(GLuint program, const std::string& name)
{
    const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM, name.c_str());
    if (index == GL_INVALID_INDEX)
        return GL_TEXTURE_2D;
    const GLenum prop = GL_TYPE;
    GLint type = 0;
    glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &prop, 1, nullptr, &type);
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_1D_SHADOW:
        return GL_TEXTURE_1D;
    case GL_SAMPLER_3D:
        return GL_TEXTURE_3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
        return GL_TEXTURE_CUBE_MAP;
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW:
        return GL_TEXTURE_RECTANGLE;
    case GL_SAMPLER_1D_ARRAY:
        return GL_TEXTURE_1D_ARRAY;
    case GL_SAMPLER_2D_ARRAY:
        return GL_TEXTURE_2D_ARRAY;
    case GL_SAMPLER_BUFFER:
        return GL_TEXTURE_BUFFER;
    default:
        return GL_TEXTURE_2D;
    }
}

/// The name a uniform of `stage` runs under where another stage of the same
/// link declares a uniform of that name: GL makes same-named uniforms of a
/// program one, while each Cg program keeps its own parameters (a vertex
/// and a fragment program may even give one name two types).
std::string private_name(int stage, const std::string& name)
{
    return name + (stage == stage_vertex ? "_of_vertex_stage" : "_of_geometry_stage");
}

/// The key of a shader with `renamed` private.
std::string private_key(const std::vector<std::string>& renamed)
{
    std::string key;
    for (const std::string& name : renamed)
        key += name + ' ';
    return key;
}

/// A compiled shader of the translation with the switches of `mask` on and
/// the uniforms in `renamed` under their stage-private names;
/// 0 on failure, with the compiler's messages in `listing`.
GLuint compile_variant(const cg_translation& t, int stage, std::uint32_t mask, std::string& listing,
                       const std::vector<std::string>& renamed = {})
{
    std::string text = t.glsl_source;
    if (!t.switches.empty() || !renamed.empty()) {
        std::string defines;
        for (std::size_t i = 0; i < t.switches.size(); ++i)
            defines += "#define " + t.switches[i].macro + ((mask >> i) & 1u ? " true\n" : " false\n");
        for (const std::string& name : renamed)
            defines += "#define " + name + " " + private_name(stage, name) + "\n";
        // Defines go after the version line, which must come first.
        const std::size_t at = text.rfind("#version", 0) == 0 ? text.find('\n') : std::string::npos;
        text.insert(at == std::string::npos ? 0 : at + 1, defines);
    }
    GLuint shader = glCreateShader(gl_shader_type(stage));
    const char* c = text.c_str();
    glShaderSource(shader, 1, &c, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    listing = shader_info_log(shader);
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

class program_values final : public cg_values {
public:
    explicit program_values(const program_rec& pr) : pr_(pr) {}
    float get(std::string_view name, int component) const override
    {
        for (const param_rec& prm : pr_.params) {
            if (prm.name != name)
                continue;
            const auto c = static_cast<std::size_t>(component);
            return prm.has_value && component >= 0 && c < prm.value.size() ? prm.value[c] : 0.0f;
        }
        return 0.0f;
    }

private:
    const program_rec& pr_;
};

/// The switches the program's current values need.
std::uint32_t needed_mask(const program_rec& pr)
{
    if (!pr.translation || pr.translation->switches.empty())
        return pr.whole;
    const program_values values(pr);
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < pr.translation->switches.size(); ++i) {
        const auto needed = pr.translation->switches[i].needed;
        if (!needed || needed(values))
            mask |= 1u << i;
    }
    return mask;
}

/// The program's shader for `mask`, compiled on first use; the whole
/// program's when the variant does not compile (logged once per variant).
GLuint shader_of(program_rec& pr, std::uint32_t& mask);

/// The program's shader for `mask` with the uniforms in `renamed` private,
/// compiled on first use; when that does not compile (logged once), the
/// shader with shared names, and `renamed` is cleared.
GLuint shader_of(program_rec& pr, std::uint32_t& mask, std::vector<std::string>& renamed)
{
    if (renamed.empty())
        return shader_of(pr, mask);
    const auto key = std::make_pair(mask, private_key(renamed));
    auto it = pr.private_variants.find(key);
    if (it == pr.private_variants.end()) {
        std::string listing;
        const GLuint shader = compile_variant(*pr.translation, pr.stage, mask, listing, renamed);
        if (!shader)
            log_error("gl.cg") << "The program '" << pr.translation->entry_point
                               << "' did not compile with stage-private uniforms; it shares their values with the "
                                  "other stage: "
                               << listing;
        it = pr.private_variants.emplace(key, shader).first;
    }
    if (!it->second) {
        renamed.clear();
        return shader_of(pr, mask);
    }
    return it->second;
}

GLuint shader_of(program_rec& pr, std::uint32_t& mask)
{
    if (mask == pr.whole)
        return pr.shader;
    auto it = pr.variants.find(mask);
    if (it == pr.variants.end()) {
        std::string listing;
        const GLuint shader = compile_variant(*pr.translation, pr.stage, mask, listing);
        if (!shader)
            log_error("gl.cg") << "A variant of the program '" << pr.translation->entry_point
                               << "' did not compile; the whole program runs instead: " << listing;
        it = pr.variants.emplace(mask, shader).first;
    }
    if (!it->second) {
        mask = pr.whole;
        return pr.shader;
    }
    return it->second;
}

/// The cached link of the programs in `ids`, made when missing; null when
/// the link fails (the listing of the first program's context says why).
linked_rec* find_or_link(layer_state& s, const stage_ids& ids, stage_masks masks)
{
    // The vertex and geometry stages rename the uniforms a later stage
    // declares too; the fragment stage keeps every name.
    stage_renames renamed{};
    for (int st : {stage_vertex, stage_geometry}) {
        if (!ids[st])
            continue;
        for (const param_rec& prm : s.programs.at(ids[st]).params) {
            if (prm.decl_variability != variability_uniform)
                continue;
            for (int later = st + 1; later < stage_count; ++later) {
                if (!ids[later])
                    continue;
                const auto& others = s.programs.at(ids[later]).params;
                if (std::any_of(others.begin(), others.end(), [&](const param_rec& o) {
                        return o.decl_variability == variability_uniform && o.name == prm.name;
                    })) {
                    renamed[st].push_back(prm.name);
                    break;
                }
            }
        }
    }
    std::array<GLuint, stage_count> shaders{};
    for (int st = 0; st < stage_count; ++st) {
        if (ids[st])
            shaders[st] = shader_of(s.programs.at(ids[st]), masks[st], renamed[st]);
    }
    for (auto& [key, link] : s.links) {
        if (link.ids == ids && link.masks == masks && link.renamed == renamed)
            return &link;
    }
    context_handle listing_context = 0;
    GLuint program = glCreateProgram();
    for (int st = 0; st < stage_count; ++st) {
        if (!ids[st])
            continue;
        const program_rec& pr = s.programs.at(ids[st]);
        if (!listing_context)
            listing_context = pr.context;
        glAttachShader(program, shaders[st]);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    std::string log = program_info_log(program);
    for (int st = 0; st < stage_count; ++st) {
        if (ids[st])
            glDetachShader(program, shaders[st]);
    }
    if (!linked) {
        set_listing(s, listing_context, std::move(log));
        glDeleteProgram(program);
        return nullptr;
    }

    linked_rec link;
    link.ids = ids;
    link.masks = masks;
    link.renamed = renamed;
    link.gl_program = program;
    GLint next_unit = 0;
    // Samplers of the fragment stage take the first units, as Cg numbers them.
    for (int st : {stage_fragment, stage_vertex, stage_geometry}) {
        if (!ids[st])
            continue;
        const program_rec& pr = s.programs.at(ids[st]);
        link.location[st].assign(pr.params.size(), -1);
        link.unit[st].assign(pr.params.size(), -1);
        link.target[st].assign(pr.params.size(), GL_TEXTURE_2D);
        for (std::size_t i = 0; i < pr.params.size(); ++i) {
            const param_rec& prm = pr.params[i];
            if (prm.decl_variability != variability_uniform)
                continue;
            const auto& private_names = renamed[st];
            const std::string name = std::find(private_names.begin(), private_names.end(), prm.name) ==
                                             private_names.end()
                                         ? prm.name
                                         : private_name(st, prm.name);
            GLint loc = glGetUniformLocation(program, name.c_str());
            link.location[st][i] = loc;
            if (!is_sampler_type(prm.decl_type))
                continue;
            // A sampler keeps the unit it has in the whole program, used
            // there (known once the program is loaded) or here, so that the
            // units stay put whichever variant runs.
            if (loc >= 0 || prm.gl_type != 0)
                ++next_unit;
            if (loc >= 0) {
                link.unit[st][i] = next_unit - 1;
                link.target[st][i] = sampler_target(program, name);
                glProgramUniform1i(program, loc, next_unit - 1);
            }
        }
    }
    auto [it, inserted] = s.links.emplace(s.next_link++, std::move(link));
    return &it->second;
}

void bind_texture(const linked_rec& link, int st, std::size_t i, const param_rec& prm)
{
    const GLint unit = link.unit[st][i];
    if (unit < 0)
        return;
    // Bound through the unit's target rather than by unit alone: Mesa does
    // not flush pending immediate-mode vertices on a by-unit bind, so a
    // quad drawn just before would see the new texture.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(link.target[st][i], prm.texture_enabled ? prm.texture : 0);
    glActiveTexture(static_cast<GLenum>(active));
}

void push_all(layer_state& s, const linked_rec& link)
{
    for (int st = 0; st < stage_count; ++st) {
        if (!link.ids[st])
            continue;
        const program_rec& pr = s.programs.at(link.ids[st]);
        for (std::size_t i = 0; i < pr.params.size(); ++i) {
            const param_rec& prm = pr.params[i];
            if (is_sampler_type(prm.decl_type)) {
                if (prm.texture_enabled)
                    bind_texture(link, st, i, prm);
            } else {
                upload(link.gl_program, link.location[st][i], prm);
            }
        }
    }
}

/// Makes the GL program of the thread's enabled and bound stages current.
void activate(layer_state& s)
{
    stage_ids ids{};
    stage_masks masks{};
    bool any = false;
    for (int st = 0; st < stage_count; ++st) {
        program_handle p = binding.bound[st];
        if (binding.enabled[st] && p && s.programs.count(p)) {
            ids[st] = p;
            masks[st] = needed_mask(s.programs.at(p));
            any = true;
        }
    }
    if (!any) {
        if (binding.current_link) {
            glUseProgram(0);
            binding.current_link = 0;
        }
        return;
    }
    linked_rec* link = find_or_link(s, ids, masks);
    if (!link) {
        raise(error_program_bind);
        const program_handle first = ids[0] ? ids[0] : ids[1] ? ids[1] : ids[2];
        const auto c = s.contexts.find(s.programs.at(first).context);
        KESA_LOG_THROTTLED(5000, log_level_error, "gl.cg", "Cg programs bound together could not be linked: "
                                                                << (c == s.contexts.end() ? "" : c->second.listing));
        if (binding.current_link) {
            glUseProgram(0);
            binding.current_link = 0;
        }
        return;
    }
    glUseProgram(link->gl_program);
    for (auto& [key, l] : s.links) {
        if (&l == link)
            binding.current_link = key;
    }
    push_all(s, *link);
}

/// The parameter of a handle, or null (error raised).
param_rec* find_parameter(layer_state& s, parameter_handle h, program_handle* owner = nullptr)
{
    const auto p = static_cast<program_handle>(h >> 32);
    const auto index = static_cast<std::uint32_t>(h & 0xFFFFFFFFu);
    auto it = s.programs.find(p);
    if (!p || !index || it == s.programs.end() || index > it->second.params.size()) {
        raise(error_invalid_parameter);
        return nullptr;
    }
    if (owner)
        *owner = p;
    return &it->second.params[index - 1];
}

/// A parameter whose value may be set: it exists and its program is loaded
/// (each failure raised as the runtime raises it).
param_rec* settable_parameter(layer_state& s, parameter_handle h, program_handle* owner)
{
    param_rec* prm = find_parameter(s, h, owner);
    if (prm && !s.programs.at(*owner).loaded) {
        raise(error_not_loaded);
        return nullptr;
    }
    return prm;
}

/// The running link of this thread and the stage in it that runs `p`.
linked_rec* active_link_of(layer_state& s, program_handle p, int* stage)
{
    if (!binding.current_link)
        return nullptr;
    auto it = s.links.find(binding.current_link);
    if (it == s.links.end())
        return nullptr;
    for (int st = 0; st < stage_count; ++st) {
        if (it->second.ids[st] == p) {
            *stage = st;
            return &it->second;
        }
    }
    return nullptr;
}

void push_one(layer_state& s, program_handle p, const param_rec& prm)
{
    int st = 0;
    linked_rec* link = active_link_of(s, p, &st);
    if (!link)
        return;
    const program_rec& pr = s.programs.at(p);
    if (!pr.translation->switches.empty() && needed_mask(pr) != link->masks[st]) {
        activate(s); // another variant runs from now on, with every value
        return;
    }
    const auto& params = pr.params;
    const std::size_t i = static_cast<std::size_t>(&prm - params.data());
    if (is_sampler_type(prm.decl_type))
        bind_texture(*link, st, i, prm);
    else
        upload(link->gl_program, link->location[st][i], prm);
}

/// Writes `count` floats at float position `at` of a parameter's value.
void store(layer_state& s, parameter_handle h, std::size_t at, const float* values, std::size_t count)
{
    program_handle p = 0;
    param_rec* prm = settable_parameter(s, h, &p);
    if (!prm)
        return;
    if (prm->value.empty())
        return; // not used by the program: accepted, nothing to hand over
    if (at + count > prm->value.size()) {
        raise(error_parameter_type);
        return;
    }
    std::memcpy(prm->value.data() + at, values, count * sizeof(float));
    prm->has_value = true;
    push_one(s, p, *prm);
}

void set_floats(parameter_handle h, std::initializer_list<float> values)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    program_handle p = 0;
    param_rec* prm = find_parameter(s, h, &p);
    if (!prm)
        return;
    if (prm->element_size && static_cast<int>(values.size()) > prm->element_size) {
        raise(error_parameter_type);
        return;
    }
    store(s, h, 0, values.begin(), values.size());
}

void set_array(parameter_handle h, long offset, long count, const float* values, int width)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    param_rec* prm = find_parameter(s, h);
    if (!prm)
        return;
    if (offset < 0 || count < 0 || !values || (prm->element_size && prm->element_size != width)) {
        raise(error_parameter_type);
        return;
    }
    store(s, h, static_cast<std::size_t>(offset * width), values, static_cast<std::size_t>(count * width));
}

/// Row-major doubles or floats into column-major floats, `n` x `n` each.
template <class T>
std::vector<float> column_major(const T* values, int n, long count, bool row_major)
{
    std::vector<float> out(static_cast<std::size_t>(n * n * count));
    for (long e = 0; e < count; ++e) {
        const T* m = values + e * n * n;
        float* o = out.data() + e * n * n;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                o[c * n + r] = static_cast<float>(row_major ? m[r * n + c] : m[c * n + r]);
        }
    }
    return out;
}

int matrix_dimension(const param_rec& prm)
{
    switch (prm.gl_type) {
    case GL_FLOAT_MAT2:
        return 2;
    case GL_FLOAT_MAT3:
        return 3;
    case GL_FLOAT_MAT4:
        return 4;
    default:
        return 0;
    }
}

template <class T>
void set_matrix(parameter_handle h, long offset, long count, const T* values, bool row_major)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    program_handle p = 0;
    param_rec* prm = settable_parameter(s, h, &p);
    if (!prm)
        return;
    if (prm->value.empty())
        return; // not used by the program
    const int n = matrix_dimension(*prm);
    if (!n || !values || offset < 0 || count < 0) {
        raise(error_parameter_type);
        return;
    }
    auto floats = column_major(values, n, count, row_major);
    store(s, h, static_cast<std::size_t>(offset * n * n), floats.data(), floats.size());
}

} // namespace

bool is_sampler_type(std::int32_t t)
{
    return (t >= 1065 && t <= 1069) || (t >= 1137 && t <= 1140) || t == 1143 || t == 1144 || (t >= 1313 && t <= 1318);
}

context_handle create_context()
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    context_handle c = s.next_context++;
    s.contexts.emplace(c, context_rec{});
    return c;
}

void destroy_program(program_handle p);

void destroy_context(context_handle c)
{
    std::vector<program_handle> owned;
    {
        layer_state& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.contexts.erase(c)) {
            raise(error_invalid_context);
            return;
        }
        for (const auto& [p, rec] : s.programs) {
            if (rec.context == c)
                owned.push_back(p);
        }
    }
    for (program_handle p : owned)
        destroy_program(p);
}

bool is_context(context_handle c)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return c && s.contexts.count(c) != 0;
}

std::string last_listing(context_handle c)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.contexts.find(c);
    if (it == s.contexts.end()) {
        raise(error_invalid_context);
        return {};
    }
    return it->second.listing;
}

program_handle create_program(context_handle c, std::string_view source, profile p, std::string_view entry_point)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.contexts.count(c)) {
        raise(error_invalid_context);
        return 0;
    }
    const int st = stage_of(p);
    if (st < 0) {
        raise(error_invalid_profile);
        return 0;
    }
    const cg_translation* translation = find_cg_translation(source, entry_point);
    if (!translation) {
        set_listing(s, c,
                    "no GLSL translation of Cg entry point '" + std::string(entry_point) +
                        "' for this source: Cg programs without a translation, such as Cg effect files, are not "
                        "supported on this platform; write the effect in GLSL");
        raise(error_compile);
        return 0;
    }
    const std::size_t switch_count = translation->switches.size();
    if (switch_count > 32) {
        set_listing(s, c, "the translation of '" + std::string(entry_point) + "' has more than 32 switches");
        raise(error_compile);
        return 0;
    }
    const std::uint32_t whole = switch_count == 32 ? ~0u : (1u << switch_count) - 1u;
    std::string listing;
    const GLuint shader = compile_variant(*translation, st, whole, listing);
    set_listing(s, c, std::move(listing));
    if (!shader) {
        raise(error_compile);
        return 0;
    }
    program_rec rec;
    rec.context = c;
    rec.prof = p;
    rec.stage = st;
    rec.translation = translation;
    rec.shader = shader;
    rec.whole = whole;
    for (const cg_parameter_decl& d : translation->parameters) {
        param_rec prm;
        prm.name = d.name;
        prm.decl_type = d.type;
        prm.decl_variability = d.variability;
        rec.params.push_back(std::move(prm));
    }
    program_handle id = s.next_program++;
    s.programs.emplace(id, std::move(rec));
    return id;
}

void destroy_program(program_handle p)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.programs.find(p);
    if (it == s.programs.end()) {
        raise(error_invalid_program);
        return;
    }
    for (auto l = s.links.begin(); l != s.links.end();) {
        const auto& ids = l->second.ids;
        if (ids[0] == p || ids[1] == p || ids[2] == p) {
            glDeleteProgram(l->second.gl_program);
            if (binding.current_link == l->first)
                binding.current_link = 0;
            l = s.links.erase(l);
        } else {
            ++l;
        }
    }
    for (auto& bound : binding.bound) {
        if (bound == p)
            bound = 0;
    }
    glDeleteShader(it->second.shader);
    for (const auto& [mask, shader] : it->second.variants)
        glDeleteShader(shader); // 0 for a variant that failed: ignored
    for (const auto& [key, shader] : it->second.private_variants)
        glDeleteShader(shader);
    s.programs.erase(it);
}

bool is_program(program_handle p)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return p && s.programs.count(p) != 0;
}

void load_program(program_handle p)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.programs.find(p);
    if (it == s.programs.end()) {
        raise(error_invalid_program);
        return;
    }
    program_rec& rec = it->second;
    stage_ids ids{};
    ids[rec.stage] = p;
    stage_masks masks{};
    masks[rec.stage] = rec.whole;
    linked_rec* link = find_or_link(s, ids, masks);
    rec.loaded = link != nullptr;
    if (!link) {
        raise(error_program_load);
        return;
    }
    for (param_rec& prm : rec.params) {
        if (prm.gl_type || prm.decl_variability != variability_uniform)
            continue;
        GLuint index = glGetProgramResourceIndex(link->gl_program, GL_UNIFORM, prm.name.c_str());
        if (index == GL_INVALID_INDEX)
            continue;
        const GLenum props[] = {GL_TYPE, GL_ARRAY_SIZE};
        GLint values[2] = {0, 0};
        glGetProgramResourceiv(link->gl_program, GL_UNIFORM, index, 2, props, 2, nullptr, values);
        prm.gl_type = static_cast<GLenum>(values[0]);
        prm.array_size = values[1] > 0 ? values[1] : 1;
        prm.element_size = element_floats(prm.gl_type);
        prm.value.assign(static_cast<std::size_t>(prm.element_size * prm.array_size), 0.0f);
    }
}

bool is_program_loaded(program_handle p)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.programs.find(p);
    return it != s.programs.end() && it->second.loaded;
}

error get_error()
{
    error e = last_error;
    last_error = error_none;
    return e;
}

const char* error_string(error e)
{
    switch (e) {
    case error_none:
        return "no error";
    case error_compile:
        return "the program could not be compiled";
    case error_invalid_context:
        return "invalid context handle";
    case error_invalid_program:
        return "invalid program handle";
    case error_invalid_parameter:
        return "invalid parameter handle";
    case error_invalid_profile:
        return "invalid profile";
    case error_program_load:
        return "the program could not be loaded";
    case error_program_bind:
        return "the bound programs could not be linked together";
    case error_parameter_type:
        return "the value does not fit the parameter's type";
    case error_not_loaded:
        return "the program is not loaded";
    }
    return "unknown error";
}

parameter_handle first_parameter(program_handle p)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.programs.find(p);
    if (it == s.programs.end()) {
        raise(error_invalid_program);
        return 0;
    }
    return it->second.params.empty() ? 0 : make_parameter(p, 0);
}

parameter_handle next_parameter(parameter_handle prm)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!find_parameter(s, prm))
        return 0;
    const auto p = static_cast<program_handle>(prm >> 32);
    const std::size_t next = prm & 0xFFFFFFFFu; // the index after this one
    return next < s.programs.at(p).params.size() ? make_parameter(p, next) : 0;
}

bool is_parameter(parameter_handle prm)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto p = static_cast<program_handle>(prm >> 32);
    const auto index = static_cast<std::uint32_t>(prm & 0xFFFFFFFFu);
    auto it = s.programs.find(p);
    return p && index && it != s.programs.end() && index <= it->second.params.size();
}

std::string parameter_name(parameter_handle prm)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const param_rec* r = find_parameter(s, prm);
    return r ? r->name : std::string();
}

type parameter_type(parameter_handle prm)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const param_rec* r = find_parameter(s, prm);
    return r ? r->decl_type : type_unknown;
}

variability parameter_variability(parameter_handle prm)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const param_rec* r = find_parameter(s, prm);
    return r ? r->decl_variability : variability_unknown;
}

bool is_profile_supported(profile p) { return stage_of(p) >= 0; }

namespace {

void set_profile_enabled(profile p, bool on)
{
    const int st = stage_of(p);
    if (st < 0) {
        raise(error_invalid_profile);
        return;
    }
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    binding.enabled[st] = on;
    activate(s);
}

} // namespace

void enable_profile(profile p) { set_profile_enabled(p, true); }

void disable_profile(profile p) { set_profile_enabled(p, false); }

void bind_program(program_handle p)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.programs.find(p);
    if (it == s.programs.end()) {
        raise(error_invalid_program);
        return;
    }
    if (!it->second.loaded) {
        raise(error_not_loaded);
        return;
    }
    binding.bound[it->second.stage] = p;
    activate(s);
}

void unbind_program(profile p)
{
    const int st = stage_of(p);
    if (st < 0) {
        raise(error_invalid_profile);
        return;
    }
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    binding.bound[st] = 0;
    activate(s);
}

void set_parameter_1f(parameter_handle prm, float x) { set_floats(prm, {x}); }

void set_parameter_2f(parameter_handle prm, float x, float y) { set_floats(prm, {x, y}); }

void set_parameter_3f(parameter_handle prm, float x, float y, float z) { set_floats(prm, {x, y, z}); }

void set_parameter_4f(parameter_handle prm, float x, float y, float z, float w) { set_floats(prm, {x, y, z, w}); }

void set_parameter_array_3f(parameter_handle prm, long offset, long count, const float* values)
{
    set_array(prm, offset, count, values, 3);
}

void set_parameter_array_4f(parameter_handle prm, long offset, long count, const float* values)
{
    set_array(prm, offset, count, values, 4);
}

void set_matrix_parameter_fr(parameter_handle prm, const float* values) { set_matrix(prm, 0, 1, values, true); }

void set_matrix_parameter_fc(parameter_handle prm, const float* values) { set_matrix(prm, 0, 1, values, false); }

void set_matrix_parameter_dr(parameter_handle prm, const double* values) { set_matrix(prm, 0, 1, values, true); }

void set_matrix_parameter_array_dr(parameter_handle prm, long offset, long count, const double* values)
{
    set_matrix(prm, offset, count, values, true);
}

void set_state_matrix_parameter(parameter_handle prm, state_matrix m, state_transform t)
{
    using mat4 = math::matrix<4, 4, float>;
    auto read = [](GLenum which) {
        mat4 out; // GL gives column-major: this is the transpose, row-major
        glGetFloatv(which, out.data());
        return out;
    };
    mat4 value; // held as the transpose of the matrix (column-major order)
    switch (m) {
    case state_matrix_modelview:
        value = read(GL_MODELVIEW_MATRIX);
        break;
    case state_matrix_projection:
        value = read(GL_PROJECTION_MATRIX);
        break;
    case state_matrix_texture:
        value = read(GL_TEXTURE_MATRIX);
        break;
    case state_matrix_modelview_projection: {
        // (P M)^T = M^T P^T
        const mat4 mv = read(GL_MODELVIEW_MATRIX);
        const mat4 pr = read(GL_PROJECTION_MATRIX);
        value = mat4::zero();
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c)
                for (std::size_t k = 0; k < 4; ++k)
                    value(r, c) += mv(r, k) * pr(k, c);
        break;
    }
    default:
        raise(error_parameter_type);
        return;
    }
    if (t == state_transform_inverse || t == state_transform_inverse_transpose)
        value = value.inverse(); // the inverse of the transpose is the transpose of the inverse
    const bool transpose = t == state_transform_transpose || t == state_transform_inverse_transpose;
    float cm[16]; // the result, column-major
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            cm[c * 4 + r] = transpose ? value(r, c) : value(c, r);
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    param_rec* r = find_parameter(s, prm);
    if (!r)
        return;
    if (matrix_dimension(*r) == 3) {
        float cm3[9];
        for (int c = 0; c < 3; ++c)
            for (int rr = 0; rr < 3; ++rr)
                cm3[c * 3 + rr] = cm[c * 4 + rr];
        store(s, prm, 0, cm3, 9);
    } else if (matrix_dimension(*r) == 4) {
        store(s, prm, 0, cm, 16);
    } else if (!r->value.empty()) {
        raise(error_parameter_type);
    }
}

namespace {

void texture_change(parameter_handle h, const unsigned* texture, const bool* enabled)
{
    layer_state& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    program_handle p = 0;
    param_rec* prm = find_parameter(s, h, &p);
    if (!prm)
        return;
    if (!is_sampler_type(prm->decl_type)) {
        raise(error_parameter_type);
        return;
    }
    if (texture)
        prm->texture = *texture;
    if (enabled)
        prm->texture_enabled = *enabled;
    push_one(s, p, *prm);
}

} // namespace

void set_texture_parameter(parameter_handle prm, unsigned texture) { texture_change(prm, &texture, nullptr); }

void enable_texture_parameter(parameter_handle prm)
{
    const bool on = true;
    texture_change(prm, nullptr, &on);
}

void disable_texture_parameter(parameter_handle prm)
{
    const bool off = false;
    texture_change(prm, nullptr, &off);
}

} // namespace kesa::gl::cg
