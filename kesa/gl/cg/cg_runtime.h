// The shared Cg context and the three stage profiles that the stages of the
// general shader programs compile for. The GL manager owns the one record.
#pragma once

#include <memory>

#include "kesa/gl/cg/cg_layer.h"

namespace kesa::gl {

/// One shared Cg context and the vertex, geometry and fragment profiles.
struct cg_runtime {
    /// Creates the context and checks that each profile is supported,
    /// logging the ones that are not.
    cg_runtime();

    /// The owner's deleter: destroys the context when it is a live one (an
    /// assertion otherwise) and frees the record, also when it is null.
    static void destroy(cg_runtime* runtime);

    cg::context_handle context_ = 0;
    cg::profile vertex_profile_ = cg::profile_gp5vp;
    cg::profile geometry_profile_ = cg::profile_gp5gp;
    cg::profile fragment_profile_ = cg::profile_gp5fp;

private:
    ~cg_runtime() = default;
};

struct cg_runtime_deleter {
    void operator()(cg_runtime* runtime) const { cg_runtime::destroy(runtime); }
};

/// How the GL manager holds its record.
using cg_runtime_ptr = std::unique_ptr<cg_runtime, cg_runtime_deleter>;

} // namespace kesa::gl
