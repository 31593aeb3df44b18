// Swap groups and swap barriers of a context, through the swap-group entry
// points resolved for its drawable (none on the window systems here).
#include "kesa/gl/gl_context.h"

namespace kesa::gl {

void gl_context::load_swap_group_extension()
{
    swap_group_.load_extension(display_context_.get());
}

bool gl_context::join_swap_group(std::uint32_t group)
{
    return swap_group_.join_swap_group(group);
}

bool gl_context::query_swap_group(std::uint32_t& group, std::uint32_t& barrier)
{
    return swap_group_.query_swap_group(group, barrier);
}

bool gl_context::query_frame_count(std::uint32_t& count)
{
    return swap_group_.query_frame_count(count);
}

bool gl_context::bind_swap_barrier(std::uint32_t group, std::uint32_t barrier)
{
    return swap_group_.bind_swap_barrier(group, barrier);
}

bool gl_context::reset_frame_count()
{
    return swap_group_.reset_frame_count();
}

} // namespace kesa::gl
