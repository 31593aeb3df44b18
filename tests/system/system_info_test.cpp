// Machine facts, user folders, drives and relative paths, the name table and
// the event log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kesa/enum_name_map.h"
#include "kesa/system/system_info.h"
#include "kesa/win32/event_log.h"
#include "tests/support/test_support.h"

namespace kesa::system {
namespace {

TEST(system_info, reports_plausible_machine_facts)
{
    EXPECT_FALSE(get_host_name().empty());
    const double cpu = get_cpu_usage();
    EXPECT_GE(cpu, 0.0);
    EXPECT_LE(cpu, 100.0);
    EXPECT_GT(get_memory_load(), 0.0);
    EXPECT_LE(get_memory_load(), 100.0);
    EXPECT_GE(get_os_version(), 30); // a 3.0 kernel or newer
    const auto drives = get_logical_drives();
    ASSERT_FALSE(drives.empty());
    EXPECT_EQ(drives[0], "/");
    for (const std::string& d : drives)
        EXPECT_EQ(d.back(), '/') << d;
    EXPECT_EQ(get_current_directory(), std::filesystem::current_path().string());
    EXPECT_EQ(get_volume_name(test::temp_dir() + "/missing"), "");
}

TEST(system_info, cpu_usage_holds_over_long_intervals)
{
    // Differences beyond 2^32 units, as after a long pause between samples.
    const cpu_times before{1ull << 40, 1ull << 41, 1ull << 40};
    const struct {
        std::uint64_t idle, busy_kernel, user;
        double percent;
    } rows[] = {
        {6000000000ull, 0, 6000000000ull, 50.0},
        {0, 9000000000ull, 3000000000ull, 100.0},
        {8000000000ull, 1000000000ull, 1000000000ull, 20.0},
        {0, 0, 0, 0.0},
    };
    for (const auto& r : rows) {
        const cpu_times after{before.idle + r.idle, before.kernel + r.idle + r.busy_kernel, before.user + r.user};
        EXPECT_DOUBLE_EQ(cpu_usage_between(before, after), r.percent);
    }
}

TEST(system_info, drive_is_the_text_up_to_the_first_colon)
{
    const std::pair<std::string, std::string> rows[] = {
        {"D:\\shows\\a.svd", "D:"}, {"\\\\server\\share", ""}, {"shows/a.svd", ""}, {"", ""}, {"a:b:c", "a:"}};
    for (const auto& [path, drive] : rows)
        EXPECT_EQ(get_drive(path), drive) << path;
    EXPECT_EQ(get_current_drive(), ""); // Linux paths have no drive
}

TEST(system_info, relative_path_needs_the_current_directory_as_a_whole_leading_part)
{
    const std::string shows = test::make_temp_subdir("shows");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(shows);
    const std::pair<std::string, std::string> rows[] = {
        {shows + "/a.svd", "a.svd"},
        {shows + "/sub/b.svd", "sub/b.svd"},
        {shows + "\\a.svd", "a.svd"},
        {shows + "/", ""},
        {shows + "2/a.svd", shows + "2/a.svd"},   // a longer sibling, not below it
        {shows + "x", shows + "x"},
        {shows, shows},                           // not longer than the directory
        {"/elsewhere/a.svd", "/elsewhere/a.svd"},
        {"a.svd", "a.svd"},
    };
    for (const auto& [path, relative] : rows)
        EXPECT_EQ(get_relative_path(path), relative) << path;

    // Letter case counts on Linux file systems.
    std::string upper = shows + "/a.svd";
    upper[1] = static_cast<char>(std::toupper(upper[1]));
    EXPECT_EQ(get_relative_path(upper), upper);

    std::filesystem::current_path("/");
    EXPECT_EQ(get_relative_path("/etc/hosts"), "etc/hosts"); // the root keeps the first character
    std::filesystem::current_path(saved);
}

TEST(system_info, user_folders_come_from_the_user_dirs_file_and_must_exist)
{
    const std::string home = test::make_temp_subdir("home");
    const std::string config = test::make_temp_subdir("config");
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    const std::string saved_config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    EXPECT_EQ(get_desktop_folder(), "");   // no Desktop folder yet
    std::filesystem::create_directory(home + "/Desktop");
    EXPECT_EQ(get_desktop_folder(), home + "/Desktop");

    std::ofstream(config + "/user-dirs.dirs") << "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/My Downloads\"\n";
    EXPECT_EQ(get_downloads_folder(), "");
    std::filesystem::create_directory(home + "/My Downloads");
    EXPECT_EQ(get_downloads_folder(), home + "/My Downloads");

    setenv("HOME", saved_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
}

TEST(system_info, network_paths_name_no_share)
{
    EXPECT_EQ(get_network_prefix(), "\\\\");
    EXPECT_FALSE(network_share_exists("\\\\server"));
    EXPECT_FALSE(network_share_exists("C:\\x\\\\y"));
    EXPECT_FALSE(network_share_exists("\\"));
}

TEST(system_info, wide_text_becomes_utf8)
{
    EXPECT_EQ(to_narrow(L""), "");
    EXPECT_EQ(to_narrow(L"show 1"), "show 1");
    EXPECT_EQ(to_narrow(L"\u00e9\u20ac\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(to_narrow(std::wstring{L'a', static_cast<wchar_t>(0xD800), L'b'}), "a?b");
}

TEST(enum_name_map, keeps_the_first_entry_of_a_key_and_of_a_name)
{
    enum_name_map<int> map;
    EXPECT_TRUE(map.insert(1, "one"));
    EXPECT_FALSE(map.insert(1, "uno"));  // key known: first name kept...
    EXPECT_EQ(*map.find_name(1), "one");
    ASSERT_NE(map.find_key("uno"), nullptr); // ...but the new name still maps to it
    EXPECT_TRUE(map.insert(2, "one"));   // name known: its first key kept
    EXPECT_EQ(*map.find_key("one"), 1);
    EXPECT_EQ(*map.find_name(2), "one");
    EXPECT_EQ(map.find_name(3), nullptr);

    const auto& flags = platform_flag_names();
    EXPECT_EQ(*flags.find_name({0, 1}), "PLATFORM_WINDOWS");
    EXPECT_EQ(*flags.find_name({0, 2}), "PLATFORM_ANDROID");
    EXPECT_EQ(*flags.find_name({1, 1}), "OCULUS_SUPPORT");
    EXPECT_EQ(flags.names().size(), 3u);
}

TEST(event_log, needs_a_source)
{
    test::log_capture log;
    EXPECT_TRUE(win32::write_to_event_log("tavin-test", "test entry"));
    EXPECT_TRUE(log.records().empty());
    EXPECT_FALSE(win32::write_to_event_log("", "test entry"));
    EXPECT_EQ(log.containing("h != 0").size(), 1u);
}

} // namespace
} // namespace kesa::system
