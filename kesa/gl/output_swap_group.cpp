#include "kesa/gl/output_swap_group.h"

#include "kesa/gl/gl_context.h"
#include "kesa/log_record.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

void output_swap_group::apply(gl_context_base& context, bool threaded_drawing)
{
    if (!pending_)
        return;
    pending_ = false;
    if (threaded_drawing) {
        if (!context.is_in_swap_group() && gl_context::s_max_swap_group() != 0)
            context.join_swap_group(group);
        if (!context.is_bound_to_swap_barrier() && gl_context::s_max_swap_barrier() != 0)
            context.bind_swap_barrier(group, barrier);
    } else {
        if (context.is_bound_to_swap_barrier())
            context.bind_swap_barrier(group, 0);
        if (context.is_in_swap_group())
            context.join_swap_group(0);
    }
}

bool output_swap_group::read_frame_count(gl_context_base& context, bool board_synced, bool wanted,
                                         std::uint32_t& count)
{
    if (!context.is_in_swap_group()) {
        KESA_LOG_THROTTLED(10000, log_level_warning, "", "G-Sync is not active");
        return false;
    }
    return board_synced && wanted && context.query_frame_count(count);
}

} // namespace kesa::gl
