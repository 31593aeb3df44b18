// The folder set-up as a table: registry values missing, a plain project
// name, a full path, folders that cannot be created, a second start; and
// the custom skin folder, relative, absolute and missing.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/setup_directories.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/install_paths.h"
#include "kesa/log_manager.h"
#include "kesa/system/directory_manager.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const project_subfolders[] = {"config", "content", "logs", "models", "plugins",
                                          "tmp",    "slac",    "data", "monitoring"};

/// Restores the working directory, registry folder and log folder.
class setup_directories_test : public ::testing::Test {
protected:
    void TearDown() override
    {
        ASSERT_EQ(::chdir(kesa::test::temp_dir().c_str()), 0);
        ::setenv("KESA_REGISTRY_DIR", (kesa::test::temp_dir() + "/registry").c_str(), 1);
        kesa::log_manager::set_log_folder(kesa::test::temp_dir());
    }
};

TEST_F(setup_directories_test, registry_values_and_project_folders)
{
    const std::string base = kesa::test::make_temp_subdir("setup");
    const std::string blocker = base + "/blocker";
    std::ofstream(blocker) << "a file, not a folder";
    struct row {
        const char* name;
        const char* root;    // null: registry value missing
        const char* current; // null: missing
        std::string expect_out;
        std::string expect_err;
        std::string expect_project; // "" : the start folder
        std::string expect_current;
        bool real;
        bool fallback = false; // the project folder could not be made
    };
    const std::string root = base + "/projects";
    const std::string full = base + "/full/path";
    fs::create_directories(base + "/full");
    const std::vector<row> rows = {
        {"missing", nullptr, nullptr, "", "Failed to retrieve current project name.\nFailed to retrieve projects directory.\n", "",
         "default", false},
        {"plain name", "projects", "show",
         "Creating missing projects directory: " + root + "\nCreating missing project directory: " + root + "/show\n", "",
         root + "/show", "show", true},
        {"second start", "projects", "show", "", "", root + "/show", "show", true},
        {"full path", "projects", full.c_str(), "Creating missing project directory: " + full + "\n", "", full, full,
         true},
        {"empty project name", "projects", "", "Creating missing project directory: " + root + "/default\n",
         "Failed to retrieve current project name.\n", root + "/default", "default", true},
        {"project cannot be created", "projects", "a/b", "Creating missing project directory: " + root + "/a/b\n",
         "Failed to create directory: '" + root + "/a/b\n", "", "a/b", false, true},
        {"root cannot be created", "blocker/projects", "show", "Creating missing projects directory: " + blocker + "/projects\n",
         "Failed to create directory: '" + blocker + "/projects\n", "", "show", false},
    };
    int index = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string start = base + "/start" + std::to_string(index++);
        fs::create_directories(start);
        ASSERT_EQ(::chdir(start.c_str()), 0);
        const std::string registry = base + "/registry_" + std::to_string(index);
        ::setenv("KESA_REGISTRY_DIR", registry.c_str(), 1);
        if (r.root) {
            const std::string root_value = base + "/" + r.root;
            kesa::set_projects_root("Tavin", root_value);
        }
        if (r.current)
            kesa::set_current_project("Tavin", r.current);
        if (std::string(r.name) == "second start") // the same registry as the row before
            ::setenv("KESA_REGISTRY_DIR", (base + "/registry_" + std::to_string(index - 1)).c_str(), 1);

        std::ostringstream out;
        std::ostringstream err;
        const std::string project = kesa::setup_directories(base + "/program/bin", out, err);
        const std::string expected_project = r.expect_project.empty() ? start : r.expect_project;
        EXPECT_EQ(project, expected_project);
        std::string expected_out = r.expect_out;
        if (r.fallback)
            expected_out += "Falling back to project directory: " + start + "\n";
        expected_out += "Switching to project directory: " + expected_project + "\n";
        EXPECT_EQ(out.str(), expected_out);
        // The error lines come first; a failed creation adds its reason.
        EXPECT_EQ(err.str().substr(0, r.expect_err.size()), r.expect_err);
        EXPECT_EQ(fs::current_path().string(), fs::path(expected_project).string());
        EXPECT_EQ(kesa::get_current_project("Tavin"), r.expect_current);
        EXPECT_EQ(kesa::is_real_project_folder(), r.real);
        auto& dirs = kesa::directory_manager::instance();
        EXPECT_EQ(dirs.get_directory(kesa::dir_project), expected_project + "/");
        EXPECT_EQ(dirs.get_directory(kesa::dir_logs), expected_project + "/logs/");
        EXPECT_EQ(kesa::log_manager::get_log_folder(), expected_project + "/logs/");
        for (const char* sub : project_subfolders)
            EXPECT_TRUE(fs::is_directory(expected_project + "/" + sub)) << sub;
    }
}

TEST_F(setup_directories_test, temporary_folder_is_removed_only_inside_a_real_project)
{
    const std::string base = kesa::test::make_temp_subdir("tmp_removal");
    const std::string outside = base + "/outside";
    fs::create_directories(outside);
    std::ofstream(outside + "/keep.txt") << "keep";
    std::ostringstream out;
    std::ostringstream err;

    // The working-directory fallback is no project: its tmp stays.
    ::setenv("KESA_REGISTRY_DIR", (base + "/registry_none").c_str(), 1);
    fs::create_directories(base + "/cwd");
    ASSERT_EQ(::chdir((base + "/cwd").c_str()), 0);
    kesa::setup_directories(base + "/program/bin", out, err);
    std::ofstream(base + "/cwd/tmp/x.txt") << "x";
    kesa::remove_project_temp_folder();
    EXPECT_TRUE(fs::exists(base + "/cwd/tmp/x.txt"));

    // A real project: its tmp goes, a link there goes without its target.
    ::setenv("KESA_REGISTRY_DIR", (base + "/registry_real").c_str(), 1);
    kesa::set_projects_root("Tavin", base + "/projects");
    kesa::set_current_project("Tavin", "show");
    kesa::setup_directories(base + "/program/bin", out, err);
    fs::create_directory_symlink(outside, base + "/projects/show/tmp/link");
    std::ofstream(base + "/projects/show/tmp/y.txt") << "y";
    kesa::remove_project_temp_folder();
    EXPECT_FALSE(fs::exists(base + "/projects/show/tmp"));
    EXPECT_TRUE(fs::exists(outside + "/keep.txt"));
    EXPECT_TRUE(fs::exists(base + "/projects/show/config"));
}

TEST_F(setup_directories_test, custom_skin_folder)
{
    const std::string base = kesa::test::make_temp_subdir("skins");
    for (const char* sub : {"program/bin", "program/skin", "program/dark", "elsewhere"})
        fs::create_directories(base + "/" + sub);
    auto& dirs = kesa::directory_manager::instance();
    dirs.register_startup_directories(base + "/program/bin", base);
    const std::string default_skin = dirs.get_directory(kesa::dir_skin);
    const std::string beside = base + "/program/bin/../skin/../";
    struct row {
        std::string name;
        bool found;
        std::string expect_out;
        std::string expect_skin;
    };
    const std::vector<row> rows = {
        {"dark", true, "", beside + "dark"},
        {base + "/elsewhere", true, "", base + "/elsewhere"},
        {"missing", false, "Skin directory not found: missing\nTried: " + beside + "missing\n", default_skin},
        {base + "/missing", false, "Skin directory not found: " + base + "/missing\n", default_skin},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        dirs.set_directory(kesa::dir_skin, default_skin);
        kesa::kglui::kglui_interface::instance().get_skin().ui_scale = 1;
        std::ostringstream out;
        EXPECT_EQ(kesa::check_skin_folder(r.name, 3, out), r.found);
        EXPECT_EQ(out.str(), r.expect_out);
        EXPECT_EQ(dirs.get_directory(kesa::dir_skin), r.expect_skin);
        EXPECT_EQ(kesa::kglui::kglui_interface::instance().get_skin().ui_scale, r.found ? 3 : 1);
    }
}

} // namespace
