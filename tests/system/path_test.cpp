#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "kesa/system/path.h"

namespace ks = kesa::system;

TEST(path, join_path)
{
    struct row {
        const char* folder;
        const char* name;
        const char* ext;
        const char* expected;
    };
    const row rows[] = {
        {"", "a", ".png", "a.png"},
        {"C:\\data\\\\", "a", ".png", "C:\\data/a.png"},
        {"/media/", "clip", "", "/media/clip"},
        {"/", "a", "", "/a"},
        {"\\", "a", "", "/a"},
        {"media", "*", "", "media/*"},
        {"a/b", "/c", "", "a/b//c"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ks::join_path(r.folder, r.name, r.ext), r.expected) << r.folder << " + " << r.name;
}

TEST(path, file_name_and_extension_look_at_the_last_component_only)
{
    struct row {
        const char* path;
        const char* with_ext;
        const char* without_ext;
        const char* ext;
    };
    const row rows[] = {
        {"C:\\clips\\shot.0001.png", "shot.0001.png", "shot.0001", ".png"},
        {"/clips/", "", "", ""},
        {"archive.tar.gz", "archive.tar.gz", "archive.tar", ".gz"},
        {"noext", "noext", "noext", ""},
        {"IMG.PNG", "IMG.PNG", "IMG", ".PNG"},
        {"name.", "name.", "name", "."},
        {"", "", "", ""},
        // A dot in a folder name is not an extension.
        {"C:\\my.folder\\readme", "readme", "readme", ""},
        {"/home/u/a.b/file", "file", "file", ""},
        {"/a.b\\c.d/e.f", "e.f", "e", ".f"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(ks::get_file_name(r.path, true), r.with_ext) << r.path;
        EXPECT_EQ(ks::get_file_name(r.path, false), r.without_ext) << r.path;
        EXPECT_EQ(ks::get_extension(r.path), r.ext) << r.path;
    }
}

TEST(path, parent_folders)
{
    using kesa::path::parent_folder;
    EXPECT_EQ(parent_folder("C:\\clips\\a.png"), "C:\\clips");
    EXPECT_EQ(parent_folder("C:\\clips\\"), "C:\\clips");
    EXPECT_EQ(parent_folder("C:\\"), "C:");
    EXPECT_EQ(parent_folder("\\a.png"), "");
    EXPECT_EQ(parent_folder("a.png"), "a.png");
    EXPECT_EQ(parent_folder("/srv/media/x.vci"), "/srv/media");

    EXPECT_EQ(ks::find_last_separator("a/b\\c"), 3u);
    EXPECT_EQ(ks::find_last_separator("a\\b/c"), 3u);
    EXPECT_EQ(ks::find_last_separator(""), std::string::npos);

    std::string out = "untouched";
    EXPECT_TRUE(ks::get_parent_folder("C:\\clips\\a.png", out));
    EXPECT_EQ(out, "C:\\clips");
    EXPECT_TRUE(ks::get_parent_folder("D:\\a.png", out));
    EXPECT_EQ(out, "D:");
    EXPECT_TRUE(ks::get_parent_folder("/srv/media/", out));
    EXPECT_EQ(out, "/srv/media");
    out = "untouched";
    for (const char* refused : {"", "a.png", "/a.png", "a/b.png"}) {
        EXPECT_FALSE(ks::get_parent_folder(refused, out)) << refused;
        EXPECT_EQ(out, "untouched");
    }
}

TEST(path, split_path)
{
    using v = std::vector<std::string>;
    EXPECT_EQ(ks::split_path(""), v{});
    EXPECT_EQ(ks::split_path("C:\\a\\\\b\\"), (v{"C:", "a", "b"}));
    EXPECT_EQ(ks::split_path("\\\\server\\share"), (v{"/", "server", "share"}));
    EXPECT_EQ(ks::split_path("/"), v{"/"});
    EXPECT_EQ(ks::split_path("a//b"), (v{"a", "b"}));
    EXPECT_EQ(ks::split_path("/srv/media"), (v{"/", "srv", "media"}));
}

TEST(path, program_folder_environment_and_constants)
{
    const std::string folder = ks::get_module_folder();
    EXPECT_EQ(folder, std::filesystem::canonical("/proc/self/exe").parent_path().string());
    EXPECT_EQ(ks::get_module_folder(), folder);

    ::setenv("KESA_PATH_TEST_SET", "/opt/skins", 1);
    ::setenv("KESA_PATH_TEST_EMPTY", "", 1);
    ::unsetenv("KESA_PATH_TEST_UNSET");
    EXPECT_EQ(ks::get_environment_variable("KESA_PATH_TEST_SET"), "/opt/skins");
    EXPECT_EQ(ks::get_environment_variable("KESA_PATH_TEST_EMPTY"), "");
    EXPECT_EQ(ks::get_environment_variable("KESA_PATH_TEST_UNSET"), "");

    EXPECT_EQ(ks::archive_extension(), ".zip");
    EXPECT_EQ(ks::to_native_separators("C:\\media\\a/b.png"), "C:/media/a/b.png");
}
