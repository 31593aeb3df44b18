#include "kesa/scheduler.h"

namespace kesa {

namespace {

scheduler* current_scheduler = nullptr;

} // namespace

scheduler* scheduler::current()
{
    return current_scheduler;
}

void scheduler::set_current(scheduler* s)
{
    current_scheduler = s;
}

scheduler_playlist* scheduler::find_current_playlist(std::int32_t id)
{
    return current_scheduler ? current_scheduler->find_playlist(id) : nullptr;
}

} // namespace kesa
