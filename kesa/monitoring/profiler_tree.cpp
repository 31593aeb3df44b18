#include "kesa/monitoring/profiler_tree.h"

#include "kesa/monitoring/section_id.h"

namespace kesa::monitoring {

profiler_node::profiler_node(std::string name, std::string full_name, bool gpu,
                             const std::shared_ptr<profiler_node>& parent)
    : profiler_(std::move(name), true, gpu), full_name_(std::move(full_name)), parent_(parent)
{
    profiler_.set_id(section_id(full_name_));
    child_hash_state_ = section_hash_add(section_hash_add(0, section_path_prefix(full_name_)), "\\");
}

std::uint32_t profiler_node::child_id(std::string_view name) const
{
    // A path joined to nothing is the name alone.
    if (full_name_.empty())
        return section_id(name);
    return section_hash_finish(section_hash_add(child_hash_state_, name));
}

profiler_tree::profiler_tree(std::uint32_t id, const std::string& host) : thread_id(id)
{
    std::string name = std::to_string(id);
    std::string path = join_section_path(host, name);
    root = std::make_shared<profiler_node>(std::move(name), std::move(path), false, nullptr);
    current_node_ = root;
    nodes.emplace(root->get_profiler().get_id(), root);
}

} // namespace kesa::monitoring
