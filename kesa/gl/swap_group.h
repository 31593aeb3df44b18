// Swap groups and swap barriers: a context's drawable joins a group whose
// members swap together, and a group binds to a barrier that synchronises
// groups across sync boards. The driver's six entry points are resolved per
// context; a driver without the extension leaves them empty.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace kesa::gl {

/// The swap-group entry points of one context, bound to its drawable. An
/// empty function is an entry point the driver does not offer.
struct swap_group_entry_points {
    std::function<bool(std::uint32_t& max_groups, std::uint32_t& max_barriers)> query_max_swap_groups;
    std::function<bool(std::uint32_t group)> join_swap_group;
    std::function<bool(std::uint32_t& group, std::uint32_t& barrier)> query_swap_group;
    std::function<bool(std::uint32_t group, std::uint32_t barrier)> bind_swap_barrier;
    std::function<bool(std::uint32_t& count)> query_frame_count;
    std::function<bool()> reset_frame_count;

    bool all_present() const;
};

/// Resolves the entry points for a context's drawable.
class swap_group_backend {
public:
    virtual ~swap_group_backend() = default;
    virtual swap_group_entry_points resolve(void* drawable) = 0;
};

/// The back end contexts resolve with; the stand-in (no extension) until
/// another is installed.
std::shared_ptr<swap_group_backend> get_swap_group_backend();
void set_swap_group_backend(std::shared_ptr<swap_group_backend> backend);

/// A context's swap-group state and operations. Used on the thread where the
/// context is current; takes no lock.
class swap_group {
public:
    /// Resolves the entry points and, when all six exist, reads the maxima.
    void load_extension(void* drawable);
    /// Joins `group` (0 leaves the current group).
    bool join_swap_group(std::uint32_t group);
    /// The drawable's group and the barrier it is bound to; untouched on failure.
    bool query_swap_group(std::uint32_t& group, std::uint32_t& barrier);
    bool query_frame_count(std::uint32_t& count);
    /// Binds `group` to `barrier` (0 unbinds).
    bool bind_swap_barrier(std::uint32_t group, std::uint32_t barrier);
    bool reset_frame_count();

    bool is_in_swap_group() const { return in_swap_group_; }
    bool is_bound_to_swap_barrier() const { return bound_to_swap_barrier_; }

    /// The highest group and barrier numbers the driver offers (0 without
    /// the extension); written by every context that loads it.
    static std::uint32_t get_max_swap_group() { return s_max_swap_group_.load(); }
    static std::uint32_t get_max_swap_barrier() { return s_max_swap_barrier_.load(); }

private:
    /// After a join or bind: the flags from what the driver reports.
    void read_back_flags();

    bool in_swap_group_ = false;
    bool bound_to_swap_barrier_ = false;
    swap_group_entry_points entry_points_;

    static inline std::atomic<std::uint32_t> s_max_swap_group_{0};
    static inline std::atomic<std::uint32_t> s_max_swap_barrier_{0};
};

} // namespace kesa::gl
