// The version 1 section store: a tree of sections keyed by name per OS
// thread, with statistics reset at the end of every statistics period. Each
// thread records into its own tree under a lock of its own, so threads never
// wait for each other on a begin or an end; the store's lock is taken to add
// a thread and to read or reset the trees.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/monitoring/repository_version.h"

namespace kesa::monitoring {

class profiler;

class profiler_repository_v1 : public repository_version {
public:
    /// One section of a copy of the trees, in the order a table shows them.
    struct section_row {
        std::uint32_t thread_id;
        /// 0 for the thread's root record (named with the thread id).
        std::int32_t depth;
        std::shared_ptr<profiler> record;
    };

    profiler_repository_v1();
    ~profiler_repository_v1() override;

    bool begin_section_by_id(std::uint32_t id) override;
    std::uint32_t begin_section(const std::string& name, bool gpu) override;
    void end_section_by_id(std::uint32_t id) override;
    void end_section(const std::string& name) override;
    /// Keeps the sections completed during the period (with reset statistics)
    /// and the open ones; drops the rest and the threads that went idle.
    void end_frame() override;
    /// Builds the statistics table in `container` on first use and refills
    /// its rows with the period that is ending; nothing while disabled, and
    /// the rows stay as they were while paused.
    void show_view(kglui::container& container) override;
    /// The header's freeze toggle pauses the store.
    void handle_event(const kglui::event& event) override;

    /// Copies the trees under the store lock: for each thread by id, its root
    /// and then its sections depth first, children by name. The records are
    /// shared, so their statistics can be read after the lock is released.
    std::vector<section_row> copy_sections() const;

private:
    struct section_node;
    struct thread_sections;

    /// The calling thread's tree, locked in `lock`; added to the store when
    /// the thread has none (or the store dropped it) and `add` is set, its
    /// root timed on the GPU with `gpu`.
    std::shared_ptr<thread_sections> lock_own_sections(std::unique_lock<std::mutex>& lock, bool add, bool gpu);
    static void reset_subtree(section_node& node);
    static void append_rows(std::vector<section_row>& rows, std::uint32_t thread_id, std::int32_t depth,
                            const section_node& node);

    // Tells the threads' cached trees of this store from those of a store
    // that lived at the same address before.
    const std::uint64_t serial_;
    std::map<std::uint32_t, std::shared_ptr<thread_sections>> threads_;
};

} // namespace kesa::monitoring
