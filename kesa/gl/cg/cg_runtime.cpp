#include "kesa/gl/cg/cg_runtime.h"

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

cg_runtime::cg_runtime()
{
    context_ = cg::create_context();
    KESA_ASSERT(context_ != 0, "Failed to create Cg context.");
    if (!cg::is_profile_supported(vertex_profile_))
        log_error() << "CG vertex shader profile is not supported.";
    if (!cg::is_profile_supported(geometry_profile_))
        log_error() << "CG geometry shader profile is not supported.";
    if (!cg::is_profile_supported(fragment_profile_))
        log_error() << "CG fragment shader profile is not supported.";
}

void cg_runtime::destroy(cg_runtime* runtime)
{
    if (runtime && cg::is_context(runtime->context_))
        cg::destroy_context(runtime->context_);
    else
        KESA_ASSERT(false, "Invalid Cg context.");
    delete runtime;
}

} // namespace kesa::gl
