// Whether "What's New?" opens at start-up: once per new version, never
// without release notes, and not when the user stopped it.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "kesa/documentation/release_notes_viewer.h"
#include "kesa/install_paths.h"
#include "kesa/product_version_info.h"
#include "kesa/system/registry.h"
#include "tests/support/test_support.h"

namespace {

namespace sys = kesa::system;

constexpr const char* running_tag = "tavin_v_11_5_13437_show";

struct start_case {
    const char* name;
    bool has_notes;
    const char* stored_version; // null: no value
    int show_flag;              // -1: no value
    bool shown;
    const char* version_after; // null: no value
};

TEST(release_notes_viewer_test, offered_once_per_new_version_unless_stopped)
{
    kesa::set_application_version("Tavin", 11, 5, "13437", 0, kesa::timing::date_time(2025, 7, 10));
    const start_case cases[] = {
        {"no_notes", false, nullptr, -1, false, nullptr},
        {"first_start", true, nullptr, -1, true, running_tag},
        {"same_version", true, running_tag, -1, false, running_tag},
        {"newer_stored", true, "tavin_v_11_5_20000_show", -1, false, "tavin_v_11_5_20000_show"},
        {"older_stored_but_stopped", true, "tavin_v_11_3_100_show", 0, false, running_tag},
        {"older_stored_shown", true, "tavin_v_11_3_100_show", 1, true, running_tag},
        {"unreadable_stored", true, "garbage", -1, true, running_tag},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = kesa::test::make_temp_subdir(std::string("notes_") + c.name);
        if (c.has_notes)
            std::ofstream(folder + "/11.5.md") << "# 11.5\n";
        const std::string app = std::string("notes ") + c.name;
        const std::string key = kesa::get_registry_key(app);
        ASSERT_TRUE(sys::create_registry_key(key, sys::hkcu));
        if (c.stored_version)
            sys::set_registry_value(key, "WhatsNewLastVersion", c.stored_version, sys::hkcu);
        if (c.show_flag >= 0)
            sys::set_registry_value(key, "WhatsNewShow", c.show_flag, sys::hkcu);

        kesa::release_notes_viewer viewer(folder, app);
        EXPECT_EQ(viewer.should_show_at_start(), c.shown);
        std::string after;
        const bool has_after = sys::get_registry_value(key, "WhatsNewLastVersion", after, sys::hkcu);
        EXPECT_EQ(has_after, c.version_after != nullptr);
        if (c.version_after) {
            EXPECT_EQ(after, c.version_after);
        }
    }
}

TEST(release_notes_viewer_test, a_second_start_of_the_same_version_keeps_it_closed)
{
    kesa::set_application_version("Tavin", 11, 5, "13437", 0, kesa::timing::date_time(2025, 7, 10));
    const std::string folder = kesa::test::make_temp_subdir("notes_twice");
    std::ofstream(folder + "/11.5.md") << "# 11.5\n";
    kesa::release_notes_viewer viewer(folder, "notes twice");
    EXPECT_TRUE(viewer.should_show_at_start());
    EXPECT_FALSE(viewer.should_show_at_start());
    EXPECT_FALSE(viewer.is_visible());
    viewer.show();
    EXPECT_TRUE(viewer.is_visible());
    viewer.hide();
    EXPECT_FALSE(viewer.is_visible());
}

} // namespace
