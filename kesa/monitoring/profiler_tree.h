// The per-thread section trees of the version 2 store: nodes keyed by the
// id of their full path, and the map of trees that the store shares with
// its network manager.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kesa/monitoring/section_record.h"
#include "kesa/noncopyable.h"

namespace kesa::monitoring {

/// One section of a thread's tree.
class profiler_node : private noncopyable {
public:
    /// A node named `name` whose record has the id of `full_name`.
    profiler_node(std::string name, std::string full_name, bool gpu, const std::shared_ptr<profiler_node>& parent);

    profiler& get_profiler() { return profiler_; }
    const profiler& get_profiler() const { return profiler_; }
    const std::string& get_full_name() const { return full_name_; }
    std::shared_ptr<profiler_node> get_parent() const { return parent_.lock(); }
    /// The id of the child section `name`: the hash of the path that
    /// `join_section_path` makes of this node's path and `name`, without
    /// building that path.
    std::uint32_t child_id(std::string_view name) const;

    /// Fills a node object of a hierarchy message for this node and its
    /// subtree: "a", "c" and "n".
    void write_hierarchy_json(nlohmann::json& value) const;
    /// Appends the statistics objects of the subtree's selected sections:
    /// enabled ones that are not running, below enabled ancestors; the root
    /// itself (`is_root`) is never written.
    void write_values_json(nlohmann::json& list, bool is_root) const;

    /// Guards `removable_` and `children_` during statistics resets.
    mutable std::recursive_mutex mutex_;
    /// May be dropped by a pruning reset when it has no measurement.
    bool removable_ = true;
    std::map<std::uint32_t, std::shared_ptr<profiler_node>> children_;

private:
    profiler profiler_;
    std::string full_name_;
    std::weak_ptr<profiler_node> parent_;
    // The hash state after this node's path and the "\" that joins a
    // child's name to it: a begin hashes only the child's name.
    std::uint32_t child_hash_state_ = 0;
};

/// The sections of one OS thread.
struct profiler_tree {
    /// A tree whose root is named with the thread id and whose path starts
    /// with `host`.
    profiler_tree(std::uint32_t thread_id, const std::string& host);

    /// Taken by the thread on every begin and end and by the store's walks
    /// and resets (inside the store lock): threads never wait for each
    /// other's trees.
    std::mutex mutex;
    /// Set when the store let the tree go: the thread's next begin starts a
    /// new one.
    bool dropped = false;
    std::uint32_t thread_id;
    std::shared_ptr<profiler_node> root;
    /// The section the thread is in; the root when none is open.
    std::shared_ptr<profiler_node> current_node_;
    /// Every node of the tree by id.
    std::map<std::uint32_t, std::shared_ptr<profiler_node>> nodes;
};

/// The store's trees by thread id, with the store lock that guards the map
/// and every walk of it; a walk also takes each tree's lock while it reads
/// that tree (`for_each_tree`).
struct profiler_trees {
    explicit profiler_trees(std::recursive_mutex& lock) : mutex(lock) {}

    /// Calls `visit` with each tree in thread-id order, under the tree's
    /// lock. The caller holds `mutex`.
    template <class Visit>
    void for_each_tree(Visit&& visit) const
    {
        for (const auto& [thread_id, tree] : trees) {
            if (!tree)
                continue;
            std::lock_guard<std::mutex> lock(tree->mutex);
            visit(*tree);
        }
    }

    std::recursive_mutex& mutex;
    std::map<std::uint32_t, std::shared_ptr<profiler_tree>> trees;
};

} // namespace kesa::monitoring
