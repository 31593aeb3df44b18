#include "kesa/gl/gl_hooks.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using kesa::gl::gl_hooks;

TEST(gl_hooks, removal_inside_a_trigger_waits_for_its_end)
{
    auto& hooks = gl_hooks::instance();
    std::vector<int> calls;
    std::uint64_t self = 0;
    self = hooks.add_hook(gl_hooks::after_swap, [&](gl_hooks::gl_event e) {
        calls.push_back(static_cast<int>(e));
        EXPECT_TRUE(hooks.remove_hook(self));
    });
    const auto other = hooks.add_hook(gl_hooks::after_swap, [&](gl_hooks::gl_event) { calls.push_back(-1); });
    ASSERT_NE(self, 0u);
    EXPECT_EQ(other, self + 1);

    hooks.trigger(gl_hooks::after_swap);
    EXPECT_EQ(calls.size(), 2u); // both ran, the removed one included
    calls.clear();
    hooks.trigger(gl_hooks::after_swap);
    EXPECT_EQ(calls, std::vector<int>{-1}); // gone for the next trigger
    hooks.trigger(gl_hooks::before_swap);   // other events are separate
    EXPECT_EQ(calls.size(), 1u);

    EXPECT_FALSE(hooks.remove_hook(0));
    EXPECT_FALSE(hooks.remove_hook(self)); // already gone
    EXPECT_TRUE(hooks.remove_hook(other));
    EXPECT_FALSE(hooks.remove_hook(other));
}

TEST(gl_hooks, a_nested_trigger_is_reported_and_breaks_nothing)
{
    auto& hooks = gl_hooks::instance();
    kesa::test::log_capture log;
    int inner = 0;
    std::uint64_t removed_inside = 0;
    const auto outer = hooks.add_hook(gl_hooks::before_swap, [&](gl_hooks::gl_event) {
        hooks.trigger(gl_hooks::context_release);
        // A hook added during a trigger does not disturb the walk.
        hooks.add_hook(gl_hooks::before_swap, [](gl_hooks::gl_event) {});
    });
    removed_inside = hooks.add_hook(gl_hooks::context_release, [&](gl_hooks::gl_event) {
        ++inner;
        hooks.remove_hook(removed_inside);
    });
    hooks.trigger(gl_hooks::before_swap);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(log.containing("!inside_trigger_").size(), 1u);
    hooks.trigger(gl_hooks::context_release);
    EXPECT_EQ(inner, 1); // its removal was applied when the outer trigger ended
    EXPECT_TRUE(hooks.remove_hook(outer));
}
