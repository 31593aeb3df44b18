#include "kesa/gl/cg/cg_program_support.h"

namespace kesa::gl::detail {

std::string listing_text(cg::context_handle context)
{
    std::string listing = cg::last_listing(context);
    return listing.empty() ? std::string("<empty>") : listing;
}

bool is_recorded_type(cg::type t, bool allow_sampler3d)
{
    switch (t) {
    case cg::type_array:
    case cg::type_half:
    case cg::type_half3:
    case cg::type_half4:
    case cg::type_float:
    case cg::type_float2:
    case cg::type_float3:
    case cg::type_float4:
    case cg::type_float3x3:
    case cg::type_float4x4:
    case cg::type_sampler2d:
    case cg::type_sampler_rect:
        return true;
    case cg::type_sampler3d:
        return allow_sampler3d;
    default:
        return false;
    }
}

} // namespace kesa::gl::detail
