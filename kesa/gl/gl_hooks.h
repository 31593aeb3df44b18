// Process-wide callbacks that the GL layer raises around buffer swaps and
// before a context releases its objects.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::gl {

/// The hook registry. Every operation holds its recursive mutex; `trigger`
/// holds it while the callbacks run, so a callback may remove hooks (the
/// removal is applied when the trigger ends) while other threads wait.
class gl_hooks : public singleton<gl_hooks>, public noncopyable {
public:
    enum gl_event : std::int32_t {
        before_swap = 2,     ///< a context's swap, before the buffers are swapped
        after_swap = 3,      ///< after the swap, also after a failed one
        after_swap_last = 4, ///< right after `after_swap`
        context_release = 5, ///< a context, made current, is about to release its objects
    };
    using callback = std::function<void(gl_event)>;

    /// Stores `cb` for `event`; returns its id (ids start at 1).
    std::uint64_t add_hook(gl_event event, callback cb);
    /// Removes hook `id` from every event; false for id 0 or an id no event
    /// holds. Inside a trigger the removal waits for the trigger's end.
    bool remove_hook(std::uint64_t id);
    /// Calls every callback stored for `event`, once each.
    void trigger(gl_event event);

private:
    friend class singleton<gl_hooks>;
    gl_hooks() = default;
    ~gl_hooks() = default;

    std::recursive_mutex mutex_;
    std::unordered_map<std::int32_t, std::unordered_map<std::uint64_t, callback>> hooks_;
    std::uint64_t last_id_ = 0;
    bool inside_trigger_ = false;
    std::unordered_map<std::int32_t, std::set<std::uint64_t>> pending_removals_;
};

} // namespace kesa::gl
