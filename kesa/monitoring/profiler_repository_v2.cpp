#include "kesa/monitoring/profiler_repository_v2.h"

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/own_section_tree.h"
#include "kesa/monitoring/profiler_network_manager.h"
#include "kesa/monitoring/profiler_tree.h"
#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/thread_usage.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "kesa/socket/mesh_network.h"
#include "kesa/timing/clock.h"

namespace kesa::monitoring {

namespace {

/// Sets the flag over a subtree, descending only below nodes it changed.
void set_removable(profiler_node& node, bool removable)
{
    std::lock_guard<std::recursive_mutex> lock(node.mutex_);
    if (node.removable_ == removable)
        return;
    node.removable_ = removable;
    for (auto& [id, child] : node.children_)
        set_removable(*child, removable);
}

/// Lets a tree go under its lock: a thread in the middle of a begin or an
/// end finishes first, and its next call sees the tree dropped.
void drop_tree(profiler_tree& tree)
{
    std::lock_guard<std::mutex> lock(tree.mutex);
    tree.dropped = true;
}

} // namespace

profiler_repository_v2::profiler_repository_v2()
    : repository_version("profiler_repository_v2"), serial_(detail::next_store_serial()),
      trees_(std::make_shared<profiler_trees>(mutex_)),
      network_manager_(std::make_shared<profiler_network_manager>(trees_))
{
    reset_connection_ = network_manager_->reset_signal_.connect([this](bool prune) { reset_statistics(prune); });
    view_ = std::make_unique<view::profiler_view>(network_manager_, this);
}

profiler_repository_v2::~profiler_repository_v2()
{
    // No tick may run against a store that is being destroyed.
    network_manager_->set_active(false);
    reset_connection_.reset();
    view_.reset();
    network_manager_.reset();
    drop_all_trees();
}

void profiler_repository_v2::drop_all_trees()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& [thread_id, tree] : trees_->trees)
        drop_tree(*tree);
    trees_->trees.clear();
}

void profiler_repository_v2::set_enabled(bool enabled)
{
    std::lock_guard<std::mutex> serial(enable_mutex_);
    if (is_enabled() == enabled)
        return;
    if (!enabled && network_manager_->get_mesh().has_destinations())
        return;
    enabled_.exchange(enabled);
    network_manager_->set_active(enabled);
}

std::shared_ptr<profiler_tree> profiler_repository_v2::lock_own_tree(std::unique_lock<std::mutex>& lock, bool add)
{
    return detail::lock_own_tree<profiler_tree>(serial_, lock, [&]() -> std::shared_ptr<profiler_tree> {
        std::lock_guard<std::recursive_mutex> store_lock(mutex_);
        const std::uint32_t thread_id = current_thread_id();
        if (!add) {
            const auto found = trees_->trees.find(thread_id);
            return found == trees_->trees.end() ? nullptr : found->second;
        }
        // No tree is made once the store is disabled: a reset would never
        // reach it.
        if (!is_enabled())
            return nullptr;
        std::shared_ptr<profiler_tree>& tree = trees_->trees[thread_id];
        if (!tree)
            tree = std::make_shared<profiler_tree>(thread_id, network_manager_->get_mesh().get_own_name());
        return tree;
    });
}

std::uint32_t profiler_repository_v2::enter_child(profiler_tree& tree, const std::string& name, bool gpu)
{
    const std::shared_ptr<profiler_node> current = tree.current_node_;
    if (!report_assertion(current != nullptr, "current_node_ != nullptr", __FILE__, __LINE__) ||
        !current->get_profiler().is_enabled())
        return 0;
    const std::uint32_t id = current->child_id(name);
    // A section does not nest inside itself. The child's id hashes a longer
    // path and never equals the current one: the name tells.
    const bool nested = current->get_profiler().get_id() == id || current->get_profiler().get_name() == name;
    if (!report_assertion(!nested, "current_node_->get_profiler().get_id() != id", __FILE__, __LINE__))
        return 0;

    std::shared_ptr<profiler_node>& child = current->children_[id];
    if (!child) {
        child = std::make_shared<profiler_node>(name, join_section_path(current->get_full_name(), name), gpu,
                                                current);
        tree.nodes[id] = child;
    }
    tree.current_node_ = child;
    child->get_profiler().start();
    return id;
}

std::uint32_t profiler_repository_v2::begin_section(const std::string& name, bool gpu)
{
    if (!is_enabled())
        return 0;
    // Declared before the lock, so the lock is let go first.
    std::shared_ptr<profiler_tree> tree;
    std::unique_lock<std::mutex> lock;
    tree = lock_own_tree(lock, true);
    if (!tree)
        return 0;
    return enter_child(*tree, name, gpu);
}

bool profiler_repository_v2::begin_section_by_id(std::uint32_t id)
{
    if (!is_enabled())
        return false;
    std::shared_ptr<profiler_tree> own;
    std::unique_lock<std::mutex> lock;
    own = lock_own_tree(lock, true);
    if (!own)
        return false;
    profiler_tree& tree = *own;
    const std::shared_ptr<profiler_node> current = tree.current_node_;
    report_assertion(current != nullptr, "current_node_ != nullptr", __FILE__, __LINE__);
    const bool enabled = current && current->get_profiler().is_enabled();
    if (enabled)
        report_assertion(current->get_profiler().get_id() != id, "current_node_->get_profiler().get_id() != id",
                         __FILE__, __LINE__);
    if (enabled && current->get_profiler().get_id() != id) {
        const auto child = current->children_.find(id);
        if (child != current->children_.end()) {
            tree.current_node_ = child->second;
            child->second->get_profiler().start();
            return true;
        }
    }
    lock.unlock();
    log_warning() << "Profiler: Could not find given profiler with id " << id;
    return false;
}

void profiler_repository_v2::leave(profiler_tree& tree)
{
    const std::shared_ptr<profiler_node> current = tree.current_node_;
    current->get_profiler().stop();
    // The root is never left, and a section whose parent went with a reset
    // returns to the root rather than to nowhere: a thread without a current
    // section could open nothing until its tree is pruned.
    std::shared_ptr<profiler_node> parent = current->get_parent();
    tree.current_node_ = parent ? std::move(parent) : tree.root;
}

template <class Matches>
void profiler_repository_v2::end_current(Matches&& matches)
{
    if (!is_enabled())
        return;
    std::shared_ptr<profiler_tree> own;
    std::unique_lock<std::mutex> lock;
    own = lock_own_tree(lock, false);
    if (!own)
        return;
    profiler_tree& tree = *own;
    report_assertion(tree.current_node_ != nullptr, "current_node_ != nullptr", __FILE__, __LINE__);
    if (tree.current_node_ && tree.current_node_ != tree.root && matches(tree.current_node_->get_profiler()))
        leave(tree);
}

void profiler_repository_v2::end_section_by_id(std::uint32_t id)
{
    end_current([id](const profiler& record) { return record.get_id() == id; });
}

void profiler_repository_v2::end_section(const std::string& name)
{
    end_current([&name](const profiler& record) { return record.get_name() == name; });
}

void profiler_repository_v2::end_frame() {}

void profiler_repository_v2::set_section_enabled(std::uint32_t thread_id, std::uint32_t section_id, bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto tree = trees_->trees.find(thread_id);
    if (tree == trees_->trees.end())
        return;
    std::lock_guard<std::mutex> tree_lock(tree->second->mutex);
    const auto node = tree->second->nodes.find(section_id);
    if (node == tree->second->nodes.end())
        return;
    profiler& record = node->second->get_profiler();
    // Only a running section has a measurement to close; stopping an idle
    // one would add the time since its last start.
    if (!enabled && record.is_enabled() && record.is_running())
        record.stop();
    record.set_enabled(enabled);
    set_removable(*tree->second->root, enabled);
}

void profiler_repository_v2::reset_statistics(bool prune)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    frame_start_ms_.store(static_cast<double>(timing::get_precise_time_ms()), std::memory_order_relaxed);
    for (auto it = trees_->trees.begin(); it != trees_->trees.end();) {
        // Held here, so the tree outlives its lock when it is dropped.
        const std::shared_ptr<profiler_tree> tree = it->second;
        std::lock_guard<std::mutex> tree_lock(tree->mutex);
        profiler_node& root = *tree->root;
        if (!root.get_profiler().is_enabled()) {
            ++it;
            continue;
        }
        // The root is never started: pruning drops every tree whose root
        // may be removed, open sections or not.
        if (prune && root.removable_ && root.get_profiler().get_num_iter() == 0) {
            tree->dropped = true;
            it = trees_->trees.erase(it);
            continue;
        }
        reset_node(root, prune);
        ++it;
    }
}

void profiler_repository_v2::reset_node(profiler_node& node, bool prune)
{
    std::lock_guard<std::recursive_mutex> lock(node.mutex_);
    if (!node.get_profiler().is_enabled())
        return;
    node.get_profiler().reset_statistics();
    for (auto it = node.children_.begin(); it != node.children_.end();) {
        profiler_node& child = *it->second;
        const profiler& record = child.get_profiler();
        if (!record.is_enabled()) {
            ++it;
            continue;
        }
        if (prune && child.removable_ && record.get_num_iter() == 0 && !record.is_running()) {
            it = node.children_.erase(it);
            continue;
        }
        reset_node(child, prune);
        ++it;
    }
}

void profiler_repository_v2::refresh_view()
{
    view_->refresh();
}

void profiler_repository_v2::show_view(kglui::container& container)
{
    set_ui_id(container.get_id());
    view_->build(container);
}

void profiler_repository_v2::handle_event(const kglui::event& event)
{
    view_->handle_event(event);
}

void profiler_repository_v2::set_mesh_servers(const std::string& own_name,
                                              const std::vector<socket::mesh_server_entry>& servers)
{
    socket::mesh_network& mesh = network_manager_->get_mesh();
    const bool renamed = mesh.get_own_name() != own_name;
    // The mesh stops and restarts inside; its threads take the store lock,
    // so it is not held here.
    mesh.set_servers(own_name, servers);
    if (!renamed)
        return;
    // Section ids start with the host name: trees made under the old name
    // would carry ids that no receiver can rebuild.
    drop_all_trees();
}

void profiler_repository_v2::write_mesh_xml(std::ostream& os) const
{
    network_manager_->get_mesh().write_xml(os);
}

void profiler_repository_v2::read_mesh_xml(std::istream& is)
{
    network_manager_->get_mesh().read_xml(is);
}

} // namespace kesa::monitoring
