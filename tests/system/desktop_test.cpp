#include "kesa/system/desktop.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace kesa::system;

namespace {

// Every file below the process's folder (registry, settings) with its size.
// The log files are left out: the log writer appends to them on its own clock.
std::vector<std::pair<std::string, std::uintmax_t>> files_below(const std::string& folder)
{
    std::vector<std::pair<std::string, std::uintmax_t>> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        const bool log_file = name.rfind("log_", 0) == 0 || name.rfind("__tmp_", 0) == 0;
        if (e.is_regular_file() && !log_file)
            files.emplace_back(e.path().string(), e.file_size());
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

TEST(desktop, taskbar_and_composition_change_nothing)
{
    // The taskbar setting that hiding writes has no counterpart: nothing is
    // written anywhere (the registry folder of this process included).
    const auto before = files_below(kesa::test::temp_dir());
    hide_taskbar();
    show_taskbar();
    EXPECT_EQ(files_below(kesa::test::temp_dir()), before);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(is_aero_enabled());
    EXPECT_EQ(set_aero_enabled(false), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(set_desktop_color(10, 20, 30));
}

TEST(desktop, cursor_ids_without_a_window_system)
{
    for (std::uint32_t id : {32512u, 32516u, 32642u, 32646u, 32648u, 32651u})
        EXPECT_TRUE(is_system_cursor(id)) << id;
    for (std::uint32_t id : {32511u, 32517u, 32641u, 32647u, 32652u, 147u})
        EXPECT_FALSE(is_system_cursor(id)) << id;
    auto& m = get_mouse();
    EXPECT_EQ(&m, &get_mouse());
    EXPECT_EQ(set_cursor(m, cursor_ibeam), cursor_arrow);
    EXPECT_EQ(set_cursor(m, 32647), cursor_ibeam);
    EXPECT_EQ(set_cursor(m, cursor_arrow), 32647u);
}

TEST(desktop, open_url_passes_the_url_as_one_argument)
{
    kesa::test::log_capture log;
    EXPECT_FALSE(open_url(""));
    EXPECT_EQ(log.containing("Empty URL in system::open_url().").size(), 1u);

    // A stand-in opener that records its arguments.
    const std::string bin = kesa::test::make_temp_subdir("bin");
    const std::string record = bin + "/args.txt";
    {
        std::ofstream script(bin + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record << ".tmp'\nmv '" << record << ".tmp' '"
               << record << "'\n";
    }
    chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin + ":" + old_path).c_str(), 1);

    const std::string url = "http://127.0.0.1/a b?x=1&y=$(touch " + bin + "/pwned);`touch " + bin + "/pwned2`";
    EXPECT_TRUE(open_url(url));
    for (int i = 0; i < 500 && !fs::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", old_path.c_str(), 1);

    std::ifstream in(record);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, url);
    EXPECT_FALSE(fs::exists(bin + "/pwned"));
    EXPECT_FALSE(fs::exists(bin + "/pwned2"));
}

TEST(desktop, files_dialog_joins_the_folder_and_keeps_the_working_directory)
{
    const std::string start = fs::current_path().string();
    EXPECT_TRUE(open_files_dialog(std::string("All\0*.*\0\0", 9), "", nullptr, "").empty()); // no dialog

    files_dialog_request seen;
    set_files_dialog_handler([&](const files_dialog_request& r, std::string& folder, std::vector<std::string>& names) {
        seen = r;
        fs::current_path("/"); // dialogs may move the working directory
        folder = "/media/show";
        names = {"a.b", "clip.mov", "intro.png"};
        return true;
    });
    const auto files = open_files_dialog(std::string("Movies\0*.mov;*.mp4\0All\0*.*\0\0", 29), "/media", nullptr,
                                         "Import");
    EXPECT_EQ(files, (std::vector<std::string>{"/media/show/clip.mov", "/media/show/intro.png"}));
    ASSERT_EQ(seen.filters.size(), 2u);
    EXPECT_EQ(seen.filters[0], (std::pair<std::string, std::string>{"Movies", "*.mov;*.mp4"}));
    EXPECT_EQ(seen.filters[1].second, "*.*");
    EXPECT_EQ(seen.initial_folder, "/media");
    EXPECT_EQ(seen.title, "Import");
    EXPECT_EQ(fs::current_path().string(), start);

    set_files_dialog_handler([](const files_dialog_request&, std::string&, std::vector<std::string>&) {
        return false; // cancelled
    });
    EXPECT_TRUE(open_files_dialog(std::string("\0", 1), "", nullptr, "").empty());
    set_files_dialog_handler(nullptr);
}
