// Swap groups and swap barriers of a context. The window systems here offer
// no swap-group extension: no entry point resolves and every operation
// reports failure.
#include "kesa/gl/gl_context.h"

namespace kesa::gl {

void gl_context::load_swap_group_extension() {}

bool gl_context::join_swap_group(std::uint32_t)
{
    in_swap_group_ = false;
    bound_to_swap_barrier_ = false;
    return false;
}

bool gl_context::query_swap_group(std::uint32_t&, std::uint32_t&)
{
    return false;
}

bool gl_context::query_frame_count(std::uint32_t&)
{
    return false;
}

bool gl_context::bind_swap_barrier(std::uint32_t, std::uint32_t)
{
    bound_to_swap_barrier_ = false;
    return false;
}

bool gl_context::reset_frame_count()
{
    return false;
}

} // namespace kesa::gl
