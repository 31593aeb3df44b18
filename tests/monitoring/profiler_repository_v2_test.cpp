// The version 2 store: section ids from full paths, entering by id,
// unbalanced brackets, enabling single sections and the statistics periods
// with and without pruning, and threads recording while the trees are
// reset, pruned and published.
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/monitoring/profiler_network_manager.h"
#include "kesa/monitoring/profiler_tree.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/thread_usage.h"
#include "tests/monitoring/bracketing_threads.h"
#include "tests/monitoring/profiler_v2_support.h"

namespace mon = kesa::monitoring;
using kesa::test::log_capture;
using kesa::test::quiet_store;

namespace {

std::string thread_text()
{
    return std::to_string(mon::current_thread_id());
}

/// The node of the calling thread's tree with that id, or null.
std::shared_ptr<mon::profiler_node> node_of(quiet_store& store, std::uint32_t id,
                                            std::uint32_t thread = mon::current_thread_id())
{
    std::lock_guard<std::recursive_mutex> lock(store.get_mutex());
    const auto tree = store.get_trees()->trees.find(thread);
    if (tree == store.get_trees()->trees.end())
        return nullptr;
    const auto node = tree->second->nodes.find(id);
    return node == tree->second->nodes.end() ? nullptr : node->second;
}

bool has_tree(quiet_store& store, std::uint32_t thread = mon::current_thread_id())
{
    std::lock_guard<std::recursive_mutex> lock(store.get_mutex());
    return store.get_trees()->trees.count(thread) != 0;
}

class repository_v2 : public ::testing::Test {
protected:
    void SetUp() override { store_.enable_quietly(true); }
    std::uint32_t run(const std::string& name)
    {
        const std::uint32_t id = store_.begin_section(name, false);
        store_.end_section(name);
        return id;
    }
    quiet_store store_;
};

TEST(section_id, one_at_a_time_hash_and_path_join)
{
    // Published values of the one-at-a-time hash, and a byte above 127,
    // which counts as negative.
    EXPECT_EQ(mon::section_id("a"), 0xca2e9442u);
    EXPECT_EQ(mon::section_id("The quick brown fox jumps over the lazy dog"), 0x519e91f5u);
    EXPECT_EQ(mon::section_id("host-a\\1234\\caf\xc3\xa9"), 3987826096u);

    EXPECT_EQ(mon::join_section_path("host-a", "1234"), "host-a\\1234");
    EXPECT_EQ(mon::join_section_path("host-a\\/\\", "x"), "host-a\\x");
    EXPECT_EQ(mon::join_section_path("", "1234"), "1234");
}

TEST(section_id, a_childs_id_is_the_id_of_the_joined_path)
{
    // Begins hash only the child's name onto the state kept for its parent.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"host-a\\1234", "render"}, {"host-a\\1234\\", "render"}, {"host-a\\/\\", "x"},    {"\\", "x"},
        {"", "1234"},              {"host-a\\1234", ""},           {"h\xc3\xa9\\9", "caf\xc3\xa9"}};
    for (const auto& [parent, name] : cases) {
        const mon::profiler_node node("p", parent, false, nullptr);
        EXPECT_EQ(node.child_id(name), mon::section_id(mon::join_section_path(parent, name)))
            << parent << " + " << name;
    }
}

TEST_F(repository_v2, ids_come_from_the_full_path)
{
    const std::string root = "host-a\\" + thread_text();
    const std::uint32_t outer = store_.begin_section("render", false);
    const std::uint32_t inner = store_.begin_section("upload", true);
    store_.end_section("upload");
    store_.end_section("render");
    EXPECT_EQ(outer, mon::section_id(root + "\\render"));
    EXPECT_EQ(inner, mon::section_id(root + "\\render\\upload"));
    EXPECT_EQ(node_of(store_, inner)->get_profiler().get_num_iter(), 1);

    std::uint32_t other_thread = 0;
    std::thread([&] { other_thread = run("render"); }).join();
    EXPECT_NE(other_thread, outer) << "the same name on another thread";

    quiet_store other_host("host-b");
    other_host.enable_quietly(true);
    EXPECT_NE(other_host.begin_section("render", false), outer) << "the same name on another host";
    EXPECT_EQ(store_.begin_section("render", false), outer) << "entered again, same id";
}

TEST_F(repository_v2, unbalanced_brackets_change_nothing)
{
    log_capture log;
    const std::uint32_t a = store_.begin_section("A", false);
    EXPECT_EQ(store_.begin_section("A", false), 0u) << "a section does not nest in itself";
    EXPECT_EQ(log.containing("current_node_->get_profiler().get_id() != id").size(), 1u);
    store_.end_section("B");
    store_.end_section(thread_text()); // the root's name: the root is never left
    store_.end_section("A");
    store_.end_section("A");
    EXPECT_EQ(node_of(store_, a)->get_profiler().get_num_iter(), 1);
    EXPECT_FALSE(node_of(store_, a)->get_profiler().is_running());
    EXPECT_EQ(run("A"), a) << "the thread is back at its root";

    store_.enable_quietly(false);
    EXPECT_EQ(store_.begin_section("A", false), 0u);
}

TEST_F(repository_v2, entering_by_id)
{
    const std::uint32_t a = run("A");
    log_capture log;
    EXPECT_TRUE(store_.begin_section_by_id(a));
    EXPECT_TRUE(node_of(store_, a)->get_profiler().is_running());
    EXPECT_FALSE(store_.begin_section_by_id(12345));
    EXPECT_EQ(log.containing("Profiler: Could not find given profiler with id 12345").size(), 1u);
    store_.end_section_by_id(12345);
    EXPECT_TRUE(node_of(store_, a)->get_profiler().is_running()) << "another id ends nothing";
    store_.end_section_by_id(a);
    EXPECT_EQ(node_of(store_, a)->get_profiler().get_num_iter(), 2);
}

TEST_F(repository_v2, disabled_sections_stop_and_are_not_entered)
{
    const std::uint32_t a = store_.begin_section("A", false);
    const std::uint32_t b = run("B");
    store_.set_section_enabled(mon::current_thread_id(), a, false);
    const mon::profiler& record = node_of(store_, a)->get_profiler();
    EXPECT_FALSE(record.is_running()) << "a running section is stopped";
    EXPECT_EQ(record.get_num_iter(), 1);
    EXPECT_EQ(store_.begin_section("C", false), 0u) << "nothing is entered below a disabled section";
    EXPECT_FALSE(store_.begin_section_by_id(b));
    store_.end_section("A");
    EXPECT_EQ(record.get_num_iter(), 1);

    // An idle section gains no measurement by being disabled.
    const std::uint32_t d = run("D");
    store_.set_section_enabled(mon::current_thread_id(), d, false);
    EXPECT_EQ(node_of(store_, d)->get_profiler().get_num_iter(), 1);
    store_.set_section_enabled(mon::current_thread_id(), 999, false); // no such section: nothing
    store_.set_section_enabled(mon::current_thread_id() + 1, d, true);
    EXPECT_FALSE(node_of(store_, d)->get_profiler().is_enabled());
}

TEST_F(repository_v2, a_disabled_thread_root_stops_its_thread)
{
    run("A");
    const std::uint32_t root = mon::section_id("host-a\\" + thread_text());
    ASSERT_NE(node_of(store_, root), nullptr) << "the root is indexed under its own id";
    store_.set_section_enabled(mon::current_thread_id(), root, false);
    EXPECT_EQ(store_.begin_section("A", false), 0u);
    store_.reset_statistics(true);
    EXPECT_TRUE(has_tree(store_)) << "a disabled tree is neither reset nor pruned";
    store_.set_section_enabled(mon::current_thread_id(), root, true);
    EXPECT_NE(run("A"), 0u);
}

TEST_F(repository_v2, statistics_periods_reset_and_prune)
{
    const std::uint32_t a = run("A");
    const std::uint32_t idle = run("idle");
    store_.reset_statistics(false);
    EXPECT_EQ(node_of(store_, a)->get_profiler().get_num_iter(), 0);
    run("A");

    // Pruning drops every tree whose root may be removed, even one with a
    // section open; the thread's later end is ignored.
    store_.begin_section("open", false);
    store_.reset_statistics(true);
    EXPECT_FALSE(has_tree(store_));
    store_.end_section("open");
    EXPECT_EQ(run("A"), a) << "a fresh tree, the same ids";

    // Disabling a section keeps its tree and every section it had from
    // pruning; a section made after that may go from its parent when idle
    // (the index keeps it). Disabled sections are neither reset nor pruned.
    run("idle");
    const std::uint32_t off = run("off");
    store_.set_section_enabled(mon::current_thread_id(), off, false);
    const std::uint32_t late = run("late");
    store_.reset_statistics(false);
    run("A");
    store_.reset_statistics(true);
    ASSERT_TRUE(has_tree(store_));
    const auto root = node_of(store_, mon::section_id("host-a\\" + thread_text()));
    EXPECT_EQ(root->children_.count(late), 0u);
    EXPECT_NE(node_of(store_, late), nullptr);
    EXPECT_EQ(root->children_.count(idle), 1u);
    EXPECT_EQ(root->children_.count(a), 1u);
    EXPECT_EQ(root->children_.count(off), 1u);
    EXPECT_EQ(node_of(store_, off)->get_profiler().get_num_iter(), 1);
}

TEST_F(repository_v2, a_new_server_name_starts_new_trees)
{
    run("A");
    store_.set_mesh_servers("host-a", {{"host-a", "127.0.0.1", false}});
    EXPECT_TRUE(has_tree(store_)) << "the same name keeps the trees";
    store_.set_mesh_servers("renamed", {{"renamed", "127.0.0.1", false}});
    EXPECT_FALSE(has_tree(store_));
    EXPECT_EQ(run("A"), mon::section_id("renamed\\" + thread_text() + "\\A"));
}

TEST_F(repository_v2, threads_bracket_sections_while_trees_are_reset_pruned_and_published)
{
    // Each thread records into its own tree; periods that reset and prune,
    // sections switched off and on, and the messages built from the trees
    // meanwhile must neither lose a thread's later sections nor touch a
    // tree that is gone.
    mon::profiler_network_manager& manager = *store_.get_network_manager();
    const auto ids = kesa::test::run_bracketing_threads(
        4, 3000,
        [this](int i) {
            store_.begin_section("outer", false);
            run("inner " + std::to_string(i % 3));
            store_.end_section("outer");
        },
        [&](int period, std::uint32_t thread) {
            store_.reset_statistics(period % 3 == 0);
            const std::uint32_t outer = mon::section_id("host-a\\" + std::to_string(thread) + "\\outer");
            store_.set_section_enabled(thread, outer, false);
            store_.set_section_enabled(thread, outer, true);
            EXPECT_NE(manager.make_frame_message(), nullptr);
            EXPECT_NE(manager.make_hierarchy_message(), nullptr);
            std::ostringstream json;
            std::lock_guard<std::recursive_mutex> lock(store_.get_mutex());
            EXPECT_TRUE(mon::write_frame_json(*store_.get_trees(), "host-a", json));
        },
        [this] { store_.reset_statistics(false); });
    for (std::uint32_t id : ids) {
        const auto outer = node_of(store_, mon::section_id("host-a\\" + std::to_string(id) + "\\outer"), id);
        ASSERT_NE(outer, nullptr) << id;
        EXPECT_EQ(outer->get_profiler().get_num_iter(), 1) << id;
    }
}

TEST(repository_v2_stores, one_thread_brackets_sections_in_two_stores_in_turn)
{
    // A thread's last tree is remembered per store; switching between
    // stores must still end each section in its own store.
    quiet_store first("host-a");
    quiet_store second("host-b");
    first.enable_quietly(true);
    second.enable_quietly(true);
    const std::uint32_t a = first.begin_section("A", false);
    const std::uint32_t b = second.begin_section("B", false);
    first.end_section("A");
    second.end_section("B");
    EXPECT_EQ(node_of(first, a)->get_profiler().get_num_iter(), 1);
    EXPECT_EQ(node_of(second, b)->get_profiler().get_num_iter(), 1);
    EXPECT_FALSE(node_of(first, a)->get_profiler().is_running());
}

} // namespace
