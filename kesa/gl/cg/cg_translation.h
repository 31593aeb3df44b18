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
