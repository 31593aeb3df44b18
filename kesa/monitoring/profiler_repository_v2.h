// The version 2 section store: one tree of sections per OS thread, every
// section with an id from its full path (host name, thread id, enclosing
// sections), shared with other hosts through the profiler network manager
// and shown by the profiler view.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/monitoring/repository_version.h"
#include "kesa/signal.h"

namespace kesa::monitoring {

class profiler_network_manager;
class profiler_node;
struct profiler_tree;
struct profiler_trees;

namespace view {
class profiler_view;
} // namespace view

class profiler_repository_v2 : public repository_version {
public:
    /// Disabled, without trees; the network manager and the view are made
    /// here and nothing is started.
    profiler_repository_v2();
    ~profiler_repository_v2() override;

    /// Starts or stops sharing with the flag. Disabling is refused while the
    /// profiler mesh has destinations: a host that sends its data keeps
    /// profiling. Never called with the store lock held.
    void set_enabled(bool enabled) override;
    /// Enables or disables one section of a thread; a disabled section is
    /// stopped, its subtree is neither entered nor shared.
    void set_section_enabled(std::uint32_t thread_id, std::uint32_t section_id, bool enabled) override;
    bool begin_section_by_id(std::uint32_t id) override;
    std::uint32_t begin_section(const std::string& name, bool gpu) override;
    void end_section_by_id(std::uint32_t id) override;
    void end_section(const std::string& name) override;
    /// Nothing: the statistics periods come from `reset_statistics`.
    void end_frame() override;
    /// The view's per-frame work.
    void refresh_view() override;
    /// Builds the view's "Profiling" panel into `container`.
    void show_view(kglui::container& container) override;
    /// Hands the event to the view.
    void handle_event(const kglui::event& event) override;
    void set_mesh_servers(const std::string& own_name, const std::vector<socket::mesh_server_entry>& servers) override;
    void write_mesh_xml(std::ostream& os) const override;
    void read_mesh_xml(std::istream& is) override;

    /// Ends a statistics period: resets the statistics of every enabled
    /// section; with `prune`, also drops the trees and sections that have no
    /// measurement and may be removed. Driven by the network manager.
    void reset_statistics(bool prune);

    const std::shared_ptr<profiler_network_manager>& get_network_manager() const { return network_manager_; }
    view::profiler_view& get_view() const { return *view_; }
    /// The trees, for walks under `get_mutex()` that take each tree's lock
    /// (`profiler_trees::for_each_tree`).
    const std::shared_ptr<profiler_trees>& get_trees() const { return trees_; }

private:
    /// The calling thread's tree, locked in `lock`; made when the thread has
    /// none (or the store let it go), the store is enabled and `add` is set.
    std::shared_ptr<profiler_tree> lock_own_tree(std::unique_lock<std::mutex>& lock, bool add);
    void drop_all_trees();
    std::uint32_t enter_child(profiler_tree& tree, const std::string& name, bool gpu);
    void leave(profiler_tree& tree);
    /// Leaves the calling thread's current section when `matches` says so.
    template <class Matches>
    void end_current(Matches&& matches);
    static void reset_node(profiler_node& node, bool prune);

    // Tells the threads' remembered trees of this store from those of a
    // store that lived at the same address before.
    const std::uint64_t serial_;
    std::shared_ptr<profiler_trees> trees_;
    std::shared_ptr<profiler_network_manager> network_manager_;
    signal_token_ptr reset_connection_;
    // Serialises set_enabled, which starts and stops threads outside the
    // store lock.
    std::mutex enable_mutex_;
    std::unique_ptr<view::profiler_view> view_;
};

} // namespace kesa::monitoring
