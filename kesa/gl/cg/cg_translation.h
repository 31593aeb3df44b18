// The GLSL translations of the Cg programs. The Cg runtime is not available
// on this platform, so every Cg program the system loads has a GLSL 4.50
// translation kept in the source tree beside the program's name: the file
// that defines a Cg program registers, with a `cg_translation_registrar`, the
// Cg text (or only its name), the entry point, the GLSL text of that entry
// and the parameter list in the order the Cg compiler lists them (global
// parameters, then the entry's parameters, each as declared), because
// parameter ids are positions in that list and GL does not report uniforms in
// declaration order.
//
// Conventions of a translation: `#version 450 compatibility`; each uniform
// keeps its Cg name; a fragment program that runs without a vertex program
// reads the fixed-function outputs (gl_TexCoord[n], gl_Color) and a vertex
// program reads the conventional attributes (gl_Vertex, gl_Color,
// gl_MultiTexCoordN), so that either stage combines with the other or with
// fixed-function processing, as Cg programs do.
// Where a vertex or geometry program and a later stage bound with it declare
// a uniform of the same name, the earlier stage's is renamed by a macro for
// that link (each keeps its value), so such a name is used in the GLSL text
// only as that uniform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kesa/gl/cg/cg_layer.h"

namespace kesa::gl {

/// One parameter as the Cg compiler lists it.
struct cg_parameter_decl {
    std::string name;
    cg::type type = cg::type_float;
    cg::variability variability = cg::variability_uniform;
};

/// The values a program's parameters hold, as `cg_switch` tests read them.
class cg_values {
public:
    /// Component `component` of the named parameter's value; 0 for a
    /// parameter that was never set or that the program does not use.
    virtual float get(std::string_view name, int component = 0) const = 0;

protected:
    ~cg_values() = default;
};

/// A part of a translation that some parameter values turn into a no-op.
/// The GLSL text guards the part with `macro` (`if (macro && ...)`), and the
/// runtime compiles the program with the macro defined as false while
/// `needed` answers false for the values set. Software rasterisers evaluate
/// every branch of a fragment program, taken or not, so a layer drawn without
/// colour correction would otherwise pay for all of it on every pixel.
/// `needed` must answer true whenever the guarded part can change a result.
struct cg_switch {
    std::string macro;
    bool (*needed)(const cg_values& values) = nullptr;
};

/// The translation of one entry point of one Cg source.
struct cg_translation {
    /// The source's name; loading with this name as the source text finds the
    /// translation too.
    std::string name;
    /// The Cg text the users load; may be empty when they load by name.
    std::string cg_source;
    std::string entry_point;
    std::string glsl_source;
    std::vector<cg_parameter_decl> parameters;
    /// At most 32; empty for a program that is always compiled whole.
    std::vector<cg_switch> switches{};
};

/// Adds a translation; a later one for the same source and entry point
/// replaces the earlier.
void register_cg_translation(cg_translation translation);

/// The translation of `entry_point` whose Cg text or name equals `source`;
/// null when there is none. The pointer stays valid until the process ends.
const cg_translation* find_cg_translation(std::string_view source, std::string_view entry_point);

/// Registers a translation made by `make` on the first lookup, so that files
/// may build their Cg and GLSL texts from constants defined in other files.
class cg_translation_registrar {
public:
    explicit cg_translation_registrar(cg_translation (*make)());
};

} // namespace kesa::gl
