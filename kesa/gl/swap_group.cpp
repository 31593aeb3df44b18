#include "kesa/gl/swap_group.h"

#include "kesa/platform/backend_slot.h"

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

namespace {

// The X server's GL offers no swap groups here: no entry point resolves.
class standin_backend final : public swap_group_backend {
public:
    swap_group_entry_points resolve(void*) override { return {}; }
};

std::shared_ptr<swap_group_backend> make_standin()
{
    return std::make_shared<standin_backend>();
}

platform::backend_slot<swap_group_backend> slot(&make_standin);

} // namespace

bool swap_group_entry_points::all_present() const
{
    return query_max_swap_groups && join_swap_group && query_swap_group && bind_swap_barrier && query_frame_count &&
           reset_frame_count;
}

std::shared_ptr<swap_group_backend> get_swap_group_backend()
{
    return slot.get();
}

void set_swap_group_backend(std::shared_ptr<swap_group_backend> backend)
{
    slot.set(std::move(backend));
}

void swap_group::load_extension(void* drawable)
{
    entry_points_ = get_swap_group_backend()->resolve(drawable);
    if (!entry_points_.all_present()) {
        log_info() << "Failed to load WGL_NV_swap_group extension";
        return;
    }
    std::uint32_t max_group = 0;
    std::uint32_t max_barrier = 0;
    const bool ok = entry_points_.query_max_swap_groups(max_group, max_barrier);
    KESA_ASSERT(ok, "wglQueryMaxSwapGroupsNV( display_context_ , &s_max_swap_group_ , &s_max_swap_barrier_ )");
    s_max_swap_group_.store(ok ? max_group : 0);
    s_max_swap_barrier_.store(ok ? max_barrier : 0);
}

bool swap_group::join_swap_group(std::uint32_t group)
{
    in_swap_group_ = false;
    bound_to_swap_barrier_ = false;

    std::uint32_t max_group = 0;
    std::uint32_t max_barrier = 0;
    if (entry_points_.query_max_swap_groups && !entry_points_.query_max_swap_groups(max_group, max_barrier)) {
        log_info() << "Failed to query max swap group : function wglQueryMaxSwapGroupsNV call failed";
        return false;
    }
    log_info() << "JoinSwapGroup : " << group;
    log_info() << "max_groups : " << max_group << " - max_barriers : " << max_barrier;
    if (max_group < group) {
        log_info() << "Failed to join swap group : invalid group ";
        return false;
    }
    if (!entry_points_.join_swap_group || !entry_points_.join_swap_group(group)) {
        log_info() << "Failed to join swap group : function wglJoinSwapGroupNV call failed ";
        return false;
    }
    read_back_flags();
    return true;
}

bool swap_group::bind_swap_barrier(std::uint32_t group, std::uint32_t barrier)
{
    bound_to_swap_barrier_ = false;

    std::uint32_t max_group = 0;
    std::uint32_t max_barrier = 0;
    if (!entry_points_.query_max_swap_groups || !entry_points_.query_max_swap_groups(max_group, max_barrier)) {
        log_info() << "Failed to query max group: function wglQueryMaxSwapGroupsNV call failed";
        return false;
    }
    log_info() << "Max Swap Group : " << max_group << " - Max Swap Barrier : " << max_barrier;
    if (barrier > max_barrier) {
        log_info() << "Failed to bind swap group to barrier : invalid barrier";
        return false;
    }
    if (!entry_points_.bind_swap_barrier || !entry_points_.bind_swap_barrier(group, barrier)) {
        log_info() << "Failed to bind swap group to barrier : function wglBindSwapBarrierNV call failed";
        return false;
    }
    read_back_flags();
    return true;
}

void swap_group::read_back_flags()
{
    std::uint32_t group = 0;
    std::uint32_t barrier = 0;
    query_swap_group(group, barrier);
    log_info() << "Group : " << group << " - Barrier:" << barrier;
    in_swap_group_ = group != 0;
    bound_to_swap_barrier_ = barrier != 0;
}

bool swap_group::query_swap_group(std::uint32_t& group, std::uint32_t& barrier)
{
    std::uint32_t g = 0;
    std::uint32_t b = 0;
    if (entry_points_.query_swap_group && entry_points_.query_swap_group(g, b)) {
        group = g;
        barrier = b;
        return true;
    }
    log_info() << "Failed to query swap group : function wglQuerySwapGroupNV call failed";
    return false;
}

bool swap_group::query_frame_count(std::uint32_t& count)
{
    std::uint32_t c = 0;
    if (entry_points_.query_frame_count && entry_points_.query_frame_count(c)) {
        count = c;
        return true;
    }
    log_info() << "Failed to query frame count : function wglQueryFrameCountNV call failed";
    return false;
}

bool swap_group::reset_frame_count()
{
    if (entry_points_.reset_frame_count && entry_points_.reset_frame_count())
        return true;
    log_info() << "Failed to reset frame count : function wglResetFrameCountNV call failed";
    return false;
}

} // namespace kesa::gl
