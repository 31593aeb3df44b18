// Small pieces shared by the Cg program classes.
#pragma once

#include <string>

#include "kesa/gl/cg/cg_layer.h"

namespace kesa::gl::detail {

/// The context's last compiler listing, or "<empty>" when there is none.
std::string listing_text(cg::context_handle context);

/// Whether the stand-alone programs record a parameter of this type; the
/// vertex program records no 3D samplers.
bool is_recorded_type(cg::type t, bool allow_sampler3d);

} // namespace kesa::gl::detail
