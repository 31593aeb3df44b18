#include "kesa/monitoring/profiler_repository_v1.h"

#include "kesa/kesa_utils.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/timing/clock.h"

namespace kesa::monitoring {

struct profiler_repository_v1::section_node {
    std::shared_ptr<profiler> data_;
    section_node* parent = nullptr;
    std::map<std::string, std::unique_ptr<section_node>, std::less<>> children;
};

struct profiler_repository_v1::thread_sections {
    std::uint32_t thread_id = 0;
    std::unique_ptr<section_node> root;
    /// The section the thread is in; the root when none is open.
    section_node* current_profiler_ = nullptr;
};

profiler_repository_v1::profiler_repository_v1() : repository_version("profiler_repository_v1") {}

profiler_repository_v1::~profiler_repository_v1() = default;

bool profiler_repository_v1::begin_section_by_id(std::uint32_t)
{
    return false;
}

void profiler_repository_v1::end_section_by_id(std::uint32_t) {}

std::uint32_t profiler_repository_v1::begin_section(const std::string& name, bool gpu)
{
    if (!is_enabled())
        return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (is_paused())
        return 0;

    const std::uint32_t thread_id = current_thread_id();
    std::unique_ptr<thread_sections>& sections = threads_[thread_id];
    if (!sections) {
        sections = std::make_unique<thread_sections>();
        sections->thread_id = thread_id;
        sections->root = std::make_unique<section_node>();
        sections->root->data_ = std::make_shared<profiler>(std::to_string(thread_id), true, gpu);
        sections->current_profiler_ = sections->root.get();
    }

    section_node* current = sections->current_profiler_;
    if (!report_assertion(current != nullptr, "current_profiler_ != 0", __FILE__, __LINE__))
        return 0;
    // A section does not nest inside itself.
    if (!report_assertion(current->data_->get_name() != name,
                          "current_profiler_->data_->get_name() != profiler_name", __FILE__, __LINE__))
        return 0;

    auto child = current->children.find(name);
    if (child == current->children.end()) {
        auto node = std::make_unique<section_node>();
        node->data_ = std::make_shared<profiler>(name, true, gpu);
        node->parent = current;
        child = current->children.emplace(name, std::move(node)).first;
    }
    sections->current_profiler_ = child->second.get();
    child->second->data_->start();
    return 0;
}

void profiler_repository_v1::end_section(const std::string& name)
{
    if (is_paused() || !is_enabled())
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = threads_.find(current_thread_id());
    if (it == threads_.end())
        return;
    thread_sections& sections = *it->second;
    report_assertion(sections.current_profiler_ != nullptr, "current_profiler_ != 0", __FILE__, __LINE__);
    section_node* current = sections.current_profiler_;
    // An end that does not match the current section is ignored.
    if (!current || current->data_->get_name() != name)
        return;
    current->data_->stop();
    sections.current_profiler_ = current->parent;
}

void profiler_repository_v1::end_frame()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (is_paused())
        return;
    frame_start_ms_.store(static_cast<double>(timing::get_precise_time_ms()), std::memory_order_relaxed);

    for (auto it = threads_.begin(); it != threads_.end();) {
        bool active = false;
        for (const auto& [name, child] : it->second->root->children)
            if (child->data_->get_num_iter() > 0) {
                active = true;
                break;
            }
        if (active) {
            reset_subtree(*it->second->root);
            ++it;
        } else {
            it = threads_.erase(it);
        }
    }
}

void profiler_repository_v1::reset_subtree(section_node& node)
{
    node.data_->reset_statistics();
    for (auto it = node.children.begin(); it != node.children.end();) {
        const profiler& record = *it->second->data_;
        if (record.get_num_iter() > 0 || record.is_running()) {
            reset_subtree(*it->second);
            ++it;
        } else {
            it = node.children.erase(it);
        }
    }
}

std::vector<profiler_repository_v1::section_row> profiler_repository_v1::copy_sections() const
{
    std::vector<section_row> rows;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const auto& [thread_id, sections] : threads_)
        append_rows(rows, thread_id, 0, *sections->root);
    return rows;
}

void profiler_repository_v1::append_rows(std::vector<section_row>& rows, std::uint32_t thread_id,
                                         std::int32_t depth, const section_node& node)
{
    rows.push_back({thread_id, depth, node.data_});
    for (const auto& [name, child] : node.children)
        append_rows(rows, thread_id, depth + 1, *child);
}

} // namespace kesa::monitoring
