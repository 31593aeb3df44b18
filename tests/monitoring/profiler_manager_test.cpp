// The profiler manager: forwarding to the current store, scopes, the cost of
// disabled sections, and switching between the two stores.
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/profiler_network_manager.h"
#include "kesa/monitoring/profiler_repository_v1.h"
#include "kesa/monitoring/profiler_repository_v2.h"
#include "kesa/monitoring/section_record.h"

// Every allocation of this test program, counted per thread, so that a test
// can show that a path allocates nothing.
namespace {
thread_local std::size_t g_allocations = 0;

void* counted_allocation(std::size_t size)
{
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size)
{
    return counted_allocation(size);
}
void* operator new[](std::size_t size)
{
    return counted_allocation(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace kesa::monitoring;

namespace {

const char* const long_name = "application - timer update win32 (a name longer than any short-string buffer)";

// Each test starts with a fresh manager, on the version 1 store, disabled.
class profiler_manager_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        kesa::config_singleton::set_toggle(kesa::menu_cs_use_profiler_v2, false);
        profiler_manager::destroy_instance();
    }
    void TearDown() override { profiler_manager::destroy_instance(); }
};

std::size_t open_sections(const profiler_repository_v1& store)
{
    std::size_t n = 0;
    for (const auto& row : store.copy_sections())
        n += row.depth > 0 && row.record->is_running();
    return n;
}

TEST_F(profiler_manager_test, disabled_sections_cost_no_allocation_and_change_nothing)
{
    auto& manager = profiler_manager::instance();
    ASSERT_EQ(manager.get_current(), manager.get_repository_v1().get());
    ASSERT_FALSE(manager.is_enabled());
    const std::string name(long_name);

    const std::size_t before = g_allocations;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(manager.begin(long_name, true), 0u);
        manager.end(long_name);
        EXPECT_EQ(manager.begin(name), 0u);
        manager.end(name);
        profile_scope scope(long_name);
    }
    EXPECT_EQ(g_allocations - before, 0u);
    EXPECT_TRUE(manager.get_repository_v1()->copy_sections().empty());

    // The counter does see the allocations of an enabled section.
    manager.set_enabled(true);
    {
        profile_scope scope(long_name);
    }
    EXPECT_GT(g_allocations - before, 0u);
    ASSERT_EQ(manager.get_repository_v1()->copy_sections().size(), 2u);
    EXPECT_EQ(manager.get_repository_v1()->copy_sections()[1].record->get_num_iter(), 1);
}

TEST_F(profiler_manager_test, a_scope_opened_while_enabled_ends_after_profiling_was_disabled)
{
    auto& manager = profiler_manager::instance();
    auto& store = *manager.get_repository_v1();
    manager.set_enabled(true);
    {
        profile_scope scope("frame");
        manager.set_enabled(false);
        profile_scope inner("not opened");
        manager.set_enabled(true);
        // `inner` was not opened, so its end must not close anything.
    }
    // The store was enabled again when `scope` ended: it closed.
    EXPECT_EQ(open_sections(store), 0u);
    ASSERT_EQ(store.copy_sections().size(), 2u);

    {
        profile_scope scope("frame");
        manager.set_enabled(false); // the end reaches a disabled store
    }
    manager.set_enabled(true);
    EXPECT_EQ(open_sections(store), 1u) << "the disabled store ignored the end";
    EXPECT_EQ(store.copy_sections()[1].record->get_num_iter(), 1);
}

TEST_F(profiler_manager_test, threads_get_separate_sections_of_the_same_name)
{
    auto& manager = profiler_manager::instance();
    manager.set_enabled(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                profile_scope outer("work");
                profile_scope inner("step");
            }
        });
    for (auto& t : threads)
        t.join();
    auto rows = manager.get_repository_v1()->copy_sections();
    ASSERT_EQ(rows.size(), 4u * 3u);
    for (const auto& row : rows)
        if (row.depth > 0) {
            EXPECT_EQ(row.record->get_num_iter(), 50) << row.record->get_name();
        }
}

TEST_F(profiler_manager_test, the_advanced_option_chooses_the_store_at_creation)
{
    for (bool use_v2 : {true, false}) {
        kesa::config_singleton::set_toggle(kesa::menu_cs_use_profiler_v2, use_v2);
        profiler_manager::destroy_instance();
        auto& manager = profiler_manager::instance();
        repository_version* expected = use_v2 ? static_cast<repository_version*>(manager.get_repository_v2().get())
                                              : manager.get_repository_v1().get();
        EXPECT_EQ(manager.get_current(), expected) << "toggle 46 " << use_v2;
        EXPECT_FALSE(manager.get_repository_v1()->is_enabled());
        EXPECT_FALSE(manager.get_repository_v2()->is_enabled());
    }
}

// Records what the stores ask of the toolkit, with the store that was
// current at that moment.
class recording_panels : public panel_access {
public:
    struct call {
        std::int32_t id;
        bool visible;
        repository_version* current;
        bool v2_enabled;
    };
    std::vector<call> calls;

    bool is_widget_shown(std::int32_t) override { return false; }
    void set_widget_visible(std::int32_t id, bool visible) override
    {
        auto& manager = profiler_manager::instance();
        calls.push_back({id, visible, manager.get_current(), manager.get_repository_v2()->is_enabled()});
    }
};

TEST_F(profiler_manager_test, switching_disables_and_hides_the_store_it_leaves_first)
{
    auto panels = std::make_shared<recording_panels>();
    repository_version::set_panel_access(panels);
    auto& manager = profiler_manager::instance();
    repository_version* v1 = manager.get_repository_v1().get();
    repository_version* v2 = manager.get_repository_v2().get();
    // Enabling starts the store's sharing: no multicast group is joined
    // outside a network namespace.
    manager.get_repository_v2()->get_network_manager()->get_mesh().set_multicast_ip("");

    manager.use_repository_v2();
    EXPECT_EQ(manager.get_current(), v2);
    EXPECT_FALSE(v2->is_enabled()) << "a switch does not enable its target";
    manager.set_enabled(true);
    v2->set_ui_id(130003506);

    manager.use_repository_v1();
    EXPECT_EQ(manager.get_current(), v1);
    EXPECT_FALSE(v2->is_enabled());
    ASSERT_EQ(panels->calls.size(), 2u);
    const auto& hide = panels->calls.back();
    EXPECT_EQ(hide.id, 130003506);
    EXPECT_FALSE(hide.visible);
    EXPECT_EQ(hide.current, v2) << "hidden before the switch";
    EXPECT_FALSE(hide.v2_enabled) << "disabled before it is hidden";

    manager.set_enabled(true);
    manager.use_repository_v1();
    EXPECT_TRUE(v1->is_enabled()) << "switching to the current store changes nothing";
    EXPECT_EQ(panels->calls.size(), 2u);
    repository_version::set_panel_access(nullptr);
}

} // namespace
