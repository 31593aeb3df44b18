// The version 1 store: per-thread trees of named sections, unbalanced
// brackets, the end of a statistics period, pausing, thread CPU usage.
#include <algorithm>
#include <atomic>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/profiler_repository_v1.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/thread_usage.h"
#include "kesa/threading/thread.h"
#include "tests/monitoring/bracketing_threads.h"
#include "tests/support/test_support.h"

using kesa::monitoring::current_thread_id;
using kesa::monitoring::profiler_repository_v1;

namespace {

const std::string self_nesting = "current_profiler_->data_->get_name() != profiler_name";

class repository_v1 : public ::testing::Test {
protected:
    void SetUp() override { store_.set_enabled(true); }

    // "thread/A/B" paths of the copied rows of one thread, with their counts.
    std::vector<std::pair<std::string, int>> sections_of(std::uint32_t thread_id) const
    {
        std::vector<std::pair<std::string, int>> out;
        std::vector<std::string> path;
        for (const auto& row : store_.copy_sections()) {
            if (row.thread_id != thread_id)
                continue;
            path.resize(static_cast<std::size_t>(row.depth));
            path.push_back(row.record->get_name());
            std::string joined;
            for (std::size_t i = 1; i < path.size(); ++i)
                joined += (i > 1 ? "/" : "") + path[i];
            if (row.depth > 0)
                out.emplace_back(joined, row.record->get_num_iter());
        }
        return out;
    }
    std::vector<std::pair<std::string, int>> own_sections() const { return sections_of(current_thread_id()); }

    void run(const std::string& name)
    {
        store_.begin_section(name, false);
        store_.end_section(name);
    }

    profiler_repository_v1 store_;
};

using sections = std::vector<std::pair<std::string, int>>;

TEST_F(repository_v1, sections_nest_per_thread_and_threads_never_share_them)
{
    store_.begin_section("A", false);
    store_.begin_section("B", false);
    store_.end_section("B");
    store_.end_section("A");

    std::uint32_t other_id = 0;
    std::thread([&] {
        other_id = current_thread_id();
        store_.begin_section("B", false);
        store_.end_section("B");
    }).join();

    EXPECT_EQ(own_sections(), (sections{{"A", 1}, {"A/B", 1}}));
    EXPECT_EQ(sections_of(other_id), (sections{{"B", 1}}));

    // Rows: per thread by id, the root (named with the thread id), then its
    // sections depth first; an enclosing section lasts at least as long.
    auto rows = store_.copy_sections();
    ASSERT_EQ(rows.size(), 5u);
    for (const auto& row : rows)
        if (row.depth == 0) {
            EXPECT_EQ(row.record->get_name(), std::to_string(row.thread_id));
        }
    const std::size_t a = rows[0].thread_id == current_thread_id() ? 1 : 3;
    EXPECT_GE(rows[a].record->get_cpu_total(), rows[a + 1].record->get_cpu_total());
}

TEST_F(repository_v1, unbalanced_brackets_are_absorbed)
{
    kesa::test::log_capture log;

    // A section does not nest inside itself: one report, A stays current.
    store_.begin_section("A", false);
    store_.begin_section("A", false);
    EXPECT_EQ(log.containing(self_nesting).size(), 1u);
    store_.end_section("B"); // not the current section: ignored silently
    store_.end_section("A");
    store_.end_section("A"); // nothing open any more
    EXPECT_EQ(own_sections(), (sections{{"A", 1}}));
    EXPECT_EQ(log.records().size(), 1u);

    // The same name under two parents is two sections.
    store_.begin_section("B", false);
    run("X");
    store_.end_section("B");
    store_.begin_section("A", false);
    run("X");
    store_.end_section("A");
    EXPECT_EQ(own_sections(), (sections{{"A", 2}, {"A/X", 1}, {"B", 1}, {"B/X", 1}}));

    EXPECT_FALSE(store_.begin_section_by_id(1));
    store_.end_section_by_id(1);
    EXPECT_EQ(own_sections(), (sections{{"A", 2}, {"A/X", 1}, {"B", 1}, {"B/X", 1}}));
}

TEST_F(repository_v1, the_end_of_a_period_keeps_completed_and_open_sections_and_drops_idle_ones)
{
    std::uint32_t other_id = 0;
    std::thread([&] {
        other_id = current_thread_id();
        run("worker step");
    }).join();

    run("P");
    store_.begin_section("P", false);
    run("A");
    store_.begin_section("Q", false); // P and Q stay open
    const double before = store_.get_frame_start_ms();
    store_.end_frame();
    EXPECT_GE(store_.get_frame_start_ms(), before);
    EXPECT_EQ(own_sections(), (sections{{"P", 0}, {"P/A", 0}, {"P/Q", 0}})) << "kept, statistics reset";
    EXPECT_EQ(sections_of(other_id), (sections{{"worker step", 0}}));

    // Second period: Q and P complete, A does not and goes; the worker
    // thread completed nothing and loses its tree.
    store_.end_section("Q");
    store_.end_section("P");
    store_.end_frame();
    EXPECT_EQ(own_sections(), (sections{{"P", 0}, {"P/Q", 0}}));
    EXPECT_TRUE(sections_of(other_id).empty());

    // Third period: no top-level section completed, so the whole tree goes,
    // the open P with it; its end is ignored and the next begin starts anew.
    store_.begin_section("P", false);
    run("A");
    store_.end_frame();
    EXPECT_TRUE(own_sections().empty());
    store_.end_section("P");
    run("P");
    EXPECT_EQ(own_sections(), (sections{{"P", 1}}));
}

TEST_F(repository_v1, threads_bracket_sections_while_periods_end_and_trees_are_read)
{
    // Each thread records into its own tree; ending periods (which drops
    // idle trees) and copying the trees meanwhile must neither lose a
    // thread's later sections nor touch a tree that is gone.
    const auto ids = kesa::test::run_bracketing_threads(
        4, 3000,
        [this](int i) {
            store_.begin_section("outer", false);
            run("inner " + std::to_string(i % 3));
            store_.end_section("outer");
        },
        [this](int, std::uint32_t) {
            store_.end_frame();
            for (const auto& row : store_.copy_sections())
                EXPECT_TRUE(row.record != nullptr);
        },
        [this] { store_.end_frame(); });
    // (A period that dropped a tree while "outer" was open leaves that
    // thread's inner section at the top of its new tree: the specified end
    // of an open section.)
    for (std::uint32_t id : ids) {
        const auto rows = sections_of(id);
        EXPECT_NE(std::find(rows.begin(), rows.end(), std::pair<std::string, int>{"outer", 1}), rows.end()) << id;
    }
}

TEST_F(repository_v1, one_thread_brackets_sections_in_two_stores_in_turn)
{
    // A thread remembers only its last tree; an end in the other store must
    // still find the thread's tree there.
    profiler_repository_v1 other;
    other.set_enabled(true);
    store_.begin_section("A", false);
    other.begin_section("B", false);
    store_.end_section("A");
    other.end_section("B");
    EXPECT_EQ(own_sections(), (sections{{"A", 1}}));
    const auto rows = other.copy_sections();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].record->get_name(), "B");
    EXPECT_EQ(rows[1].record->get_num_iter(), 1);
}

TEST_F(repository_v1, paused_store_keeps_its_sections_and_statistics)
{
    run("A");
    store_.set_paused(true);
    run("A");
    run("B");
    store_.end_frame();
    EXPECT_EQ(own_sections(), (sections{{"A", 1}}));
    store_.set_paused(false);
    store_.end_frame();
    EXPECT_EQ(own_sections(), (sections{{"A", 0}}));
}

TEST_F(repository_v1, a_disabled_store_measures_nothing)
{
    run("A");
    store_.begin_section("B", false);
    store_.set_enabled(false);
    store_.end_section("B");
    run("A");
    EXPECT_EQ(store_.begin_section("C", false), 0u);
    store_.set_enabled(true);
    EXPECT_EQ(own_sections(), (sections{{"A", 1}, {"B", 0}})) << "B is still open";
    store_.end_section("B");
    EXPECT_EQ(own_sections(), (sections{{"A", 1}, {"B", 1}}));
}

// A framework thread that burns a given amount of its own CPU time on request.
class burner : public kesa::threading::thread {
public:
    burner() : thread("burner") { start(); }
    ~burner() override { stop(); }

    void burn_cpu_ms(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        burn_ms_ = ms;
        changed_.notify_all();
        changed_.wait(lock, [this] { return burn_ms_ == 0; });
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        join();
    }

private:
    void on_start() override {}
    void run(void*) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || burn_ms_ > 0; });
            if (quit_)
                return;
            const double until = own_cpu_ms() + burn_ms_;
            while (own_cpu_ms() < until) {
            }
            burn_ms_ = 0;
            changed_.notify_all();
        }
    }
    static double own_cpu_ms()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int burn_ms_ = 0;
    bool quit_ = false;
};

// The nanoseconds reported for a thread: {found, new, name logged, ns}.
struct usage_line {
    bool found = false;
    bool is_new = false;
    std::string name;
    long long ns = -1;
};

usage_line find_usage(const std::vector<kesa::log_record>& log, std::uint32_t thread_id)
{
    usage_line out;
    const std::string id_text = "thread id : " + std::to_string(thread_id);
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::string& m = log[i].message;
        if (m.size() < id_text.size() || m.compare(m.size() - id_text.size(), id_text.size(), id_text) != 0)
            continue;
        out.found = true;
        out.is_new = m.find(" NEW thread id : ") != std::string::npos;
        std::size_t next = i + 1;
        if (next < log.size() && log[next].message.rfind(" (", 0) == 0)
            out.name = log[next++].message;
        if (next < log.size() && log[next].message.rfind(" - ", 0) == 0)
            out.ns = std::stoll(log[next].message.substr(3));
    }
    return out;
}

TEST(repository_v1_usage, thread_usage_reports_cpu_time_since_the_previous_report)
{
    // A framework thread names itself to the manager's current store.
    kesa::monitoring::profiler_manager::destroy_instance();
    auto& manager = kesa::monitoring::profiler_manager::instance();
    auto& store = *manager.get_repository_v1();
    ASSERT_EQ(manager.get_current(), &store);
    manager.set_enabled(true);
    burner worker;
    worker.burn_cpu_ms(30);

    kesa::test::log_capture log;
    store.get_thread_usage();
    auto records = log.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().message, "profiler_repository_v1::get_thread_usage() :\n");
    EXPECT_EQ(records.back().message, "");
    usage_line first = find_usage(records, worker.get_thread_id());
    ASSERT_TRUE(first.found);
    EXPECT_TRUE(first.is_new);
    EXPECT_EQ(first.name, " (burner)");
    EXPECT_GE(first.ns, 30'000'000) << "the whole CPU time of a new thread";
    EXPECT_TRUE(find_usage(records, current_thread_id()).is_new);

    worker.burn_cpu_ms(10);
    log.clear();
    store.get_thread_usage();
    usage_line second = find_usage(log.records(), worker.get_thread_id());
    ASSERT_TRUE(second.found);
    EXPECT_FALSE(second.is_new);
    EXPECT_GE(second.ns, 10'000'000);
    EXPECT_LT(second.ns, 25'000'000) << "only the time since the first report";

    const std::uint32_t gone = worker.get_thread_id();
    worker.stop();
    log.clear();
    store.get_thread_usage();
    store.get_thread_usage();
    EXPECT_FALSE(find_usage(log.records(), gone).found) << "an ended thread is forgotten";

    manager.set_enabled(false);
    log.clear();
    store.get_thread_usage();
    EXPECT_TRUE(log.records().empty()) << "no report while the store is disabled";
}

} // namespace
