#include "kesa/monitoring/profiler_repository_v1.h"

#include <mutex>

#include "kesa/kesa_utils.h"
#include "kesa/monitoring/own_section_tree.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/timing/clock.h"

namespace kesa::monitoring {

struct profiler_repository_v1::section_node {
    std::shared_ptr<profiler> data_;
    section_node* parent = nullptr;
    std::map<std::string, std::unique_ptr<section_node>, std::less<>> children;
};

struct profiler_repository_v1::thread_sections {
    /// Taken by the thread on every begin and end and by the store's readers
    /// and resets: the thread itself never waits for another thread's tree.
    std::mutex mutex;
    std::uint32_t thread_id = 0;
    std::unique_ptr<section_node> root;
    /// The section the thread is in; the root when none is open.
    section_node* current_profiler_ = nullptr;
    /// Set when the store dropped the tree (an idle thread at the end of a
    /// period): the thread's next begin starts a new one.
    bool dropped = false;
};

profiler_repository_v1::profiler_repository_v1()
    : repository_version("profiler_repository_v1"), serial_(detail::next_store_serial())
{
}

profiler_repository_v1::~profiler_repository_v1() = default;

bool profiler_repository_v1::begin_section_by_id(std::uint32_t)
{
    return false;
}

void profiler_repository_v1::end_section_by_id(std::uint32_t) {}

std::shared_ptr<profiler_repository_v1::thread_sections>
profiler_repository_v1::lock_own_sections(std::unique_lock<std::mutex>& lock, bool add, bool gpu)
{
    return detail::lock_own_tree<thread_sections>(serial_, lock, [&]() -> std::shared_ptr<thread_sections> {
        std::lock_guard<std::recursive_mutex> store_lock(mutex_);
        const std::uint32_t thread_id = current_thread_id();
        if (!add) {
            const auto found = threads_.find(thread_id);
            return found == threads_.end() ? nullptr : found->second;
        }
        std::shared_ptr<thread_sections>& entry = threads_[thread_id];
        if (!entry) {
            entry = std::make_shared<thread_sections>();
            entry->thread_id = thread_id;
            entry->root = std::make_unique<section_node>();
            entry->root->data_ = std::make_shared<profiler>(std::to_string(thread_id), true, gpu);
            entry->current_profiler_ = entry->root.get();
        }
        return entry;
    });
}

std::uint32_t profiler_repository_v1::begin_section(const std::string& name, bool gpu)
{
    if (!is_enabled() || is_paused())
        return 0;
    // Declared before the lock, so the lock is let go first.
    std::shared_ptr<thread_sections> sections;
    std::unique_lock<std::mutex> lock;
    sections = lock_own_sections(lock, true, gpu);
    if (!sections)
        return 0;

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
    // Declared before the lock, so the lock is let go first.
    std::shared_ptr<thread_sections> sections;
    std::unique_lock<std::mutex> lock;
    sections = lock_own_sections(lock, false, false);
    if (!sections)
        return;
    report_assertion(sections->current_profiler_ != nullptr, "current_profiler_ != 0", __FILE__, __LINE__);
    section_node* current = sections->current_profiler_;
    // An end that does not match the current section is ignored.
    if (!current || current->data_->get_name() != name)
        return;
    current->data_->stop();
    sections->current_profiler_ = current->parent;
}

void profiler_repository_v1::end_frame()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (is_paused())
        return;
    frame_start_ms_.store(static_cast<double>(timing::get_precise_time_ms()), std::memory_order_relaxed);

    for (auto it = threads_.begin(); it != threads_.end();) {
        // Held here, so the tree outlives its lock when it is dropped.
        const std::shared_ptr<thread_sections> held = it->second;
        thread_sections& sections = *held;
        std::lock_guard<std::mutex> thread_lock(sections.mutex);
        bool active = false;
        for (const auto& [name, child] : sections.root->children)
            if (child->data_->get_num_iter() > 0) {
                active = true;
                break;
            }
        if (active) {
            reset_subtree(*sections.root);
            ++it;
        } else {
            sections.dropped = true;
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
    for (const auto& [thread_id, sections] : threads_) {
        std::lock_guard<std::mutex> thread_lock(sections->mutex);
        append_rows(rows, thread_id, 0, *sections->root);
    }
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
