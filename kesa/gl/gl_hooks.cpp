#include "kesa/gl/gl_hooks.h"

#include <vector>

#include "kesa/kesa_utils.h"

namespace kesa::gl {

std::uint64_t gl_hooks::add_hook(gl_event event, callback cb)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::uint64_t id = ++last_id_;
    hooks_[event][id] = std::move(cb);
    return id;
}

bool gl_hooks::remove_hook(std::uint64_t id)
{
    if (id == 0)
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool found = false;
    for (auto& [event, callbacks] : hooks_) {
        if (inside_trigger_) {
            if (callbacks.count(id)) {
                pending_removals_[event].insert(id);
                found = true;
            }
        } else if (callbacks.erase(id) > 0) {
            found = true;
        }
    }
    return found;
}

void gl_hooks::trigger(gl_event event)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    KESA_ASSERT(!inside_trigger_);
    const bool outermost = !inside_trigger_;
    inside_trigger_ = true;
    // The callbacks run from a copy: a callback that adds a hook (or a
    // nested trigger that applies removals) cannot invalidate the walk.
    std::vector<callback> callbacks;
    auto it = hooks_.find(event);
    if (it != hooks_.end()) {
        callbacks.reserve(it->second.size());
        for (auto& [id, cb] : it->second)
            callbacks.push_back(cb);
    }
    for (auto& cb : callbacks)
        cb(event);
    if (!outermost)
        return;
    inside_trigger_ = false;

    KESA_ASSERT(!inside_trigger_);
    for (auto& [queued_event, ids] : pending_removals_)
        for (std::uint64_t id : ids)
            hooks_[queued_event].erase(id);
    pending_removals_.clear();
}

} // namespace kesa::gl
