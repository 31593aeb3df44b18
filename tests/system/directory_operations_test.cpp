// Creating, copying, moving and removing real files and folders, with
// symbolic links that lead out of the tree or back into it.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "kesa/system/directory_operations.h"
#include "tests/support/test_support.h"
#include "tests/system/file_contents.h"

namespace kesa::system {
namespace {

namespace fs = std::filesystem;

using test::read_file;
using test::write_file;

TEST(make_directory, reports_code_and_reason)
{
    const std::string base = test::make_temp_subdir("mkdir");
    write_file(base + "/file", "x");
    const std::string too_long = base + "/" + std::string(300, 'n');
    const struct {
        std::string path;
        std::int32_t code;
        std::string message;
    } rows[] = {
        {base + "/new", 0, ""},
        {base + "/new", 1, "make directory for path " + base + "/new failed path already exists"},
        {base + "/missing/new", 2, "make directory for path " + base + "/missing/new failed path not found"},
        {base + "/file/new", 2, "make directory for path " + base + "/file/new failed path not found"},
        {"", 2, "make_directory : empty path"},
        {too_long, 2, "make directory for path " + too_long + " failed with error (err=36 (0x24) File name too long)"},
    };
    for (const auto& r : rows) {
        const directory_status s = make_directory(r.path);
        EXPECT_EQ(s.code, r.code) << r.path;
        EXPECT_EQ(s.message, r.message);
    }
}

TEST(make_directory, recursive_creation_walks_down_and_stops_at_the_first_failure)
{
    const std::string base = test::make_temp_subdir("mkdirs");
    directory_status s = make_directories(base + "/a/b/c", true);
    EXPECT_EQ(s.code, 0);
    EXPECT_EQ(s.message, "");
    EXPECT_TRUE(is_directory(base + "/a/b/c"));
    EXPECT_EQ(make_directories(base + "/a/b/c", true).code, 0); // all there already
    EXPECT_EQ(make_directories(base + "/x/y", false).code, 2);

    write_file(base + "/file", "x");
    s = make_directories(base + "/file/d/e", true);
    EXPECT_EQ(s.code, 2);
    EXPECT_EQ(s.message, "make directory for path " + base + "/file/d/ failed path not found");

    const auto saved = fs::current_path();
    fs::current_path(base);
    EXPECT_EQ(make_directories("rel/one", true).code, 0);
    fs::current_path(saved);
    EXPECT_TRUE(is_directory(base + "/rel/one"));

    EXPECT_TRUE(is_directory(base));
    EXPECT_FALSE(is_directory(base + "/file"));
    EXPECT_TRUE(file_exists(base + "/file"));
    EXPECT_FALSE(file_exists(base + "/a"));
    EXPECT_FALSE(file_exists(base + "/missing"));
}

TEST(copy_file, copies_whole_contents_and_never_onto_the_source)
{
    const std::string base = test::make_temp_subdir("copy_file");
    std::string big(3 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    write_file(base + "/big.bin", big);
    chmod((base + "/big.bin").c_str(), 0750);
    write_file(base + "/empty", "");

    EXPECT_TRUE(copy_file(base + "/big.bin", base + "/new_folder/big.bin")); // one missing level is made
    EXPECT_EQ(read_file(base + "/new_folder/big.bin"), big);
    struct stat st {};
    ASSERT_EQ(stat((base + "/new_folder/big.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_TRUE(copy_file(base + "/empty", base + "/empty_copy"));
    EXPECT_TRUE(file_exists(base + "/empty_copy"));

    EXPECT_FALSE(copy_file(base + "/big.bin", base + "/two/levels/big.bin"));
    EXPECT_FALSE(copy_file(base + "/missing", base + "/target"));
    EXPECT_FALSE(fs::exists(base + "/target"));
    EXPECT_FALSE(copy_file(base + "/new_folder", base + "/folder_as_file"));

    // The same file under another name: refused, content kept.
    fs::create_symlink(base + "/big.bin", base + "/alias");
    EXPECT_FALSE(copy_file(base + "/big.bin", base + "/big.bin"));
    EXPECT_FALSE(copy_file(base + "/big.bin", base + "/alias"));
    EXPECT_FALSE(copy_file(base + "/alias", base + "/big.bin"));
    EXPECT_EQ(read_file(base + "/big.bin"), big);
}

// src/ a.txt sub/b.txt link_out->outside loop->. file_link->a.txt
std::string make_source(const std::string& base, const std::string& outside)
{
    const std::string src = base + "/src";
    fs::create_directories(src + "/sub");
    write_file(src + "/a.txt", "a");
    write_file(src + "/sub/b.txt", "b");
    fs::create_directory_symlink(outside, src + "/link_out");
    fs::create_directory_symlink(".", src + "/loop");
    fs::create_symlink("a.txt", src + "/file_link");
    return src;
}

TEST(copy_folder, copies_links_as_links_and_never_into_itself)
{
    const std::string base = test::make_temp_subdir("copy_folder");
    const std::string outside = test::make_temp_subdir("outside");
    write_file(outside + "/keep.txt", "keep");
    const std::string src = make_source(base, outside);

    EXPECT_TRUE(copy_folder(src, base + "/copy"));
    EXPECT_EQ(read_file(base + "/copy/a.txt"), "a");
    EXPECT_EQ(read_file(base + "/copy/sub/b.txt"), "b");
    EXPECT_TRUE(fs::is_symlink(base + "/copy/link_out"));
    EXPECT_EQ(fs::read_symlink(base + "/copy/link_out"), outside);
    EXPECT_TRUE(fs::is_symlink(base + "/copy/loop"));
    EXPECT_EQ(fs::read_symlink(base + "/copy/file_link"), "a.txt");

    // Into an existing folder: everything copied, but reported false.
    fs::create_directories(base + "/existing");
    EXPECT_FALSE(copy_folder(src + "/sub", base + "/existing"));
    EXPECT_EQ(read_file(base + "/existing/b.txt"), "b");

    // Into itself: refused before anything is made.
    EXPECT_FALSE(copy_folder(src, src + "/inner"));
    EXPECT_FALSE(fs::exists(src + "/inner"));
    EXPECT_FALSE(copy_folder(src, src));
}

TEST(remove_folder, removes_the_tree_but_nothing_a_link_points_to)
{
    const std::string base = test::make_temp_subdir("remove_folder");
    const std::string outside = test::make_temp_subdir("outside");
    write_file(outside + "/keep.txt", "keep");
    const std::string src = make_source(base, outside);

    EXPECT_FALSE(remove_folder(src, false)); // not empty
    EXPECT_TRUE(remove_folder(src, true));
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(read_file(outside + "/keep.txt"), "keep");

    // A link given as the folder goes, its target stays.
    fs::create_directory_symlink(outside, base + "/link");
    EXPECT_TRUE(remove_folder(base + "/link", true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(base + "/link")));
    EXPECT_EQ(read_file(outside + "/keep.txt"), "keep");

    EXPECT_TRUE(remove_folder(base + "/missing", true));
    fs::create_directories(base + "/empty");
    EXPECT_TRUE(remove_folder(base + "/empty", false));
    EXPECT_FALSE(remove_folder(base + "/empty", false));
}

TEST(move, files_are_renamed_or_copied_and_move_file_never_replaces)
{
    const std::string base = test::make_temp_subdir("move");
    write_file(base + "/a", "a");
    write_file(base + "/b", "b");
    EXPECT_FALSE(move_file(base + "/a", base + "/b"));
    EXPECT_EQ(read_file(base + "/b"), "b");
    EXPECT_TRUE(move_file(base + "/a", base + "/c"));
    EXPECT_FALSE(fs::exists(base + "/a"));
    EXPECT_EQ(read_file(base + "/c"), "a");
    EXPECT_TRUE(move(base + "/c", base + "/b")); // replaces
    EXPECT_EQ(read_file(base + "/b"), "a");
    EXPECT_FALSE(fs::exists(base + "/c"));
    EXPECT_FALSE(move(base + "/missing", base + "/d"));
    EXPECT_FALSE(move_file(base + "/missing", base + "/d"));
}

TEST(move_folder_contents, keeps_the_tree_and_overwrites_nothing)
{
    const std::string base = test::make_temp_subdir("move_contents");
    const std::string outside = test::make_temp_subdir("outside");
    write_file(outside + "/keep.txt", "keep");
    const std::string src = base + "/src", dst = base + "/dst";
    fs::create_directories(src + "/a");
    fs::create_directories(src + "/b/deep");
    write_file(src + "/a/x.png", "from a");
    write_file(src + "/b/x.png", "from b");
    write_file(src + "/b/deep/y.png", "y");
    write_file(src + "/top.txt", "new top");
    write_file(src + "/.hidden", "h");
    fs::create_directory_symlink(outside, src + "/link_out");
    fs::create_directories(dst + "/a");
    write_file(dst + "/a/old.png", "old");
    write_file(dst + "/top.txt", "old top");

    test::log_capture log;
    EXPECT_FALSE(move_folder_contents(src, dst)); // top.txt was taken
    EXPECT_EQ(read_file(dst + "/a/x.png"), "from a");
    EXPECT_EQ(read_file(dst + "/a/old.png"), "old");
    EXPECT_EQ(read_file(dst + "/b/x.png"), "from b");
    EXPECT_EQ(read_file(dst + "/b/deep/y.png"), "y");
    EXPECT_EQ(read_file(dst + "/top.txt"), "old top");
    EXPECT_EQ(read_file(src + "/top.txt"), "new top");
    EXPECT_EQ(log.containing("'" + dst + "/top.txt' already exists").size(), 1u);
    EXPECT_TRUE(fs::is_symlink(dst + "/link_out"));
    EXPECT_EQ(read_file(outside + "/keep.txt"), "keep");
    EXPECT_FALSE(fs::exists(src + "/a"));
    EXPECT_FALSE(fs::exists(src + "/b"));
    EXPECT_TRUE(fs::exists(src + "/.hidden")); // hidden entries are not listed, so not moved
    EXPECT_FALSE(fs::exists(dst + "/x.png"));  // nothing flattened

    fs::remove(src + "/top.txt");
    EXPECT_TRUE(move_folder_contents(src, dst));
}

TEST(volume_queries, report_space_and_constants)
{
    const double total = get_total_space(test::temp_dir());
    const double free_bytes = get_free_space(test::temp_dir());
    EXPECT_GT(total, 0.0);
    EXPECT_GT(free_bytes, 0.0);
    EXPECT_LE(free_bytes, total);
    EXPECT_EQ(get_free_space(test::temp_dir() + "/missing"), 0.0);
    EXPECT_EQ(get_total_space(test::temp_dir() + "/missing"), 0.0);
    EXPECT_EQ(get_sector_size("C:"), 4096u);
    EXPECT_EQ(get_dpi_scale(), 1.0f); // no display open in this process

    write_file(test::temp_dir() + "/c_file", "abc");
    std::FILE* f = open_c_file(test::temp_dir() + "/c_file", "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4] = {};
    EXPECT_EQ(std::fread(buffer, 1, 3, f), 3u);
    EXPECT_STREQ(buffer, "abc");
    std::fclose(f);
    EXPECT_EQ(open_c_file(test::temp_dir() + "/missing", "rb"), nullptr);
}

} // namespace
} // namespace kesa::system
