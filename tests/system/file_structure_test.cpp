// Folder listings on a real tree with hidden entries, a pipe and symbolic
// links (one of them a loop back to the top), plus the record operations
// and the single-path queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include <sys/stat.h>

#include "kesa/system/file_structure.h"
#include "tests/support/test_support.h"
#include "tests/system/file_contents.h"

namespace kesa::system {
namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path, std::size_t size)
{
    test::write_file(path, std::string(size, 'x'));
}

// root/ a.png(10) .hidden_file .hidden_dir/x sub/{b.txt(1536) deeper/c.bin}
//       empty/ pipe link_to_sub->sub loop->. file_link->a.png dangling->nowhere
std::string make_tree()
{
    const std::string root = test::make_temp_subdir("tree");
    write_file(root + "/a.png", 10);
    write_file(root + "/.hidden_file", 1);
    fs::create_directories(root + "/.hidden_dir");
    write_file(root + "/.hidden_dir/x", 1);
    fs::create_directories(root + "/sub/deeper");
    write_file(root + "/sub/b.txt", 1536);
    write_file(root + "/sub/deeper/c.bin", 3);
    fs::create_directories(root + "/empty");
    mkfifo((root + "/pipe").c_str(), 0600);
    fs::create_directory_symlink(root + "/sub", root + "/link_to_sub");
    fs::create_directory_symlink(".", root + "/loop");
    fs::create_symlink("a.png", root + "/file_link");
    fs::create_symlink("nowhere", root + "/dangling");
    return root;
}

std::set<std::string> names(const std::vector<file_structure_ptr>& entries)
{
    std::set<std::string> out;
    for (const auto& e : entries)
        out.insert(e->name());
    return out;
}

file_structure_ptr child_named(const file_structure_ptr& node, const std::string& name)
{
    for (const auto& c : node->children())
        if (c->name() == name)
            return c;
    return nullptr;
}

TEST(folder_listing, builds_a_tree_without_entering_linked_folders)
{
    const std::string root_path = make_tree();
    auto root = std::make_shared<file_structure>();
    list_folder(root, root_path, -1, list_files_and_folders, false);

    EXPECT_EQ(names(root->children()),
              (std::set<std::string>{"a.png", "sub", "empty", "link_to_sub", "loop", "file_link", "dangling"}));
    const auto sub = child_named(root, "sub");
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->is_folder());
    EXPECT_EQ(sub->folder(), root_path + "/sub");
    EXPECT_EQ(sub->type_name(), "File folder");
    EXPECT_EQ(names(sub->children()), (std::set<std::string>{"b.txt", "deeper"}));
    EXPECT_EQ(names(child_named(sub, "deeper")->children()), (std::set<std::string>{"c.bin"}));
    EXPECT_EQ(child_named(root, "link_to_sub")->child_count(), 0u);
    EXPECT_EQ(child_named(root, "loop")->child_count(), 0u);
    EXPECT_EQ(root->count_descendants(), 10);
    EXPECT_EQ(root->count_folders(), 5); // sub, deeper, empty and the two linked folders

    const auto png = child_named(root, "a.png");
    EXPECT_FALSE(png->is_folder());
    EXPECT_EQ(png->folder(), root_path); // the folder as passed
    EXPECT_EQ(png->full_path(), root_path + "/a.png");
    EXPECT_EQ(png->size(), 10u);
    EXPECT_EQ(png->type_name(), "PNG File");
    EXPECT_EQ(child_named(root, "file_link")->size(), 10u); // a file link describes its file
    EXPECT_EQ(child_named(sub, "b.txt")->size_text(), "1.5 kB");

    std::vector<std::string> paths;
    full_paths(sub->children(), paths);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{root_path + "/sub/b.txt", root_path + "/sub/deeper"}));
}

TEST(folder_listing, flat_listing_puts_each_folders_content_before_the_folder)
{
    const std::string root_path = make_tree();
    auto root = std::make_shared<file_structure>();
    list_folder(root, root_path, -1, list_files_and_folders, true);
    const auto all = root->children();
    EXPECT_EQ(all.size(), 10u);
    auto position = [&all](const std::string& name) {
        return std::find_if(all.begin(), all.end(), [&](const auto& e) { return e->name() == name; }) - all.begin();
    };
    EXPECT_LT(position("c.bin"), position("deeper"));
    EXPECT_LT(position("deeper"), position("sub"));
    EXPECT_LT(position("b.txt"), position("sub"));
    for (const auto& e : all)
        EXPECT_EQ(e->child_count(), 0u) << e->name();
}

TEST(folder_listing, kinds_and_depth_select_entries)
{
    const std::string root_path = make_tree();
    const struct {
        std::uint32_t kinds;
        std::int32_t depth;
        std::set<std::string> expected;
    } rows[] = {
        {list_files, 1, {"a.png", "file_link", "dangling"}},
        {kind_archive, 1, {"a.png", "file_link"}},
        {list_folders, 1, {"sub", "empty", "link_to_sub", "loop"}},
        {list_folders, 2, {"sub", "empty", "link_to_sub", "loop", "deeper"}},
        {list_files_and_folders, 2,
         {"a.png", "sub", "empty", "link_to_sub", "loop", "file_link", "dangling", "b.txt", "deeper"}},
        {list_files, -1, {"a.png", "file_link", "dangling"}}, // files only never reach deeper levels
        {list_files_and_folders, 0, {}},
        {kind_hidden | kind_system, -1, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("kinds " + std::to_string(r.kinds) + " depth " + std::to_string(r.depth));
        auto root = std::make_shared<file_structure>();
        list_folder(root, root_path, r.depth, r.kinds, true);
        EXPECT_EQ(names(root->children()), r.expected);
    }
    list_folder(nullptr, root_path, -1, list_files_and_folders, true); // nothing to fill: no crash
}

TEST(folder_listing, missing_folders_report_no_files_and_empty_ones_stay_quiet)
{
    const std::string root_path = make_tree();
    auto root = std::make_shared<file_structure>();
    testing::internal::CaptureStdout();
    list_folder(root, root_path + "/empty", -1, list_files_and_folders, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    list_folder(root, root_path + "/missing", -1, list_files_and_folders, false);
    list_folder(root, "\\\\server", 1, list_files_and_folders, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No files found\nNo files found\n");
    EXPECT_EQ(root->child_count(), 0u);

    EXPECT_TRUE(is_folder_empty(root_path + "/empty"));
    const std::string only_hidden = test::make_temp_subdir("only_hidden");
    write_file(only_hidden + "/.h", 1);
    mkfifo((only_hidden + "/pipe").c_str(), 0600);
    EXPECT_TRUE(is_folder_empty(only_hidden)); // hidden and system entries do not count
    EXPECT_FALSE(is_folder_empty(root_path + "/sub"));
    EXPECT_FALSE(is_folder_empty(root_path + "/a.png"));
    EXPECT_FALSE(is_folder_empty(root_path + "/missing"));
}

TEST(file_structure, children_are_found_inserted_and_removed_by_id)
{
    auto root = std::make_shared<file_structure>();
    auto folder = std::make_shared<file_structure>("f", "/x/f", true, 0, 0, "File folder", 0, 0);
    auto inner = std::make_shared<file_structure>("i.png", "/x/f", false, 0, 0, "PNG File", 1, 0);
    auto file = std::make_shared<file_structure>("a", "/x", false, 0, 0, "File", 1, 0);
    EXPECT_NE(folder->id(), inner->id());
    folder->add_child(inner);
    root->add_child(file);
    root->insert_child(folder, 0);
    root->insert_child(file, 5);       // past the end: ignored
    root->add_child(nullptr);          // ignored
    root->insert_child(file, 2);       // at the end: appended
    EXPECT_EQ(root->child_count(), 3u);
    EXPECT_EQ(root->children()[0], folder);
    EXPECT_EQ(root->find_by_id(inner->id()), inner);
    EXPECT_EQ(root->find_by_id(root->id()), nullptr);
    EXPECT_EQ(root->find_by_id(-5), nullptr);
    EXPECT_EQ(root->folders(), (std::vector<file_structure_ptr>{folder}));
    EXPECT_EQ(root->count_folders(), 1);
    root->remove_child(file);
    EXPECT_EQ(root->child_count(), 2u);
    root->remove_child(inner); // not a direct child
    EXPECT_EQ(root->count_descendants(), 3);

    const std::pair<std::uint64_t, const char*> sizes[] = {
        {0, "0.0 kB"},          {512, "0.5 kB"},           {1536, "1.5 kB"},
        {5ull << 30, "5.0 GB"}, {3ull << 20, "3.0 MB"},     {2048ull << 40, "2048.0 TB"}};
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(file_structure("n", "", false, 0, 0, "", size, 0).size_text(), text);
}

TEST(path_queries, describe_one_file_or_folder)
{
    const std::string root_path = make_tree();
    file_structure record;
    const std::int32_t old_id = record.id();
    ASSERT_TRUE(get_path_info(root_path + "/sub/b.txt", record));
    EXPECT_NE(record.id(), old_id);
    EXPECT_EQ(record.name(), "b.txt");
    EXPECT_EQ(record.folder(), root_path + "/sub");
    EXPECT_EQ(record.type_name(), "file");
    EXPECT_EQ(record.size(), 1536u);
    EXPECT_FALSE(record.is_folder());

    ASSERT_TRUE(get_path_info(root_path + "/sub", record));
    EXPECT_TRUE(record.is_folder());
    EXPECT_EQ(record.name(), "sub");
    EXPECT_EQ(record.type_name(), "File folder");
    EXPECT_FALSE(get_path_info(root_path + "/.hidden_dir", record));
    EXPECT_TRUE(get_path_info(root_path + "/.hidden_file", record));
    EXPECT_FALSE(get_path_info(root_path + "/missing", record));
    EXPECT_FALSE(get_folder_info(root_path + "/a.png", record));

    struct stat st {};
    ASSERT_EQ(stat((root_path + "/a.png").c_str(), &st), 0);
    EXPECT_EQ(get_file_size(root_path + "/a.png"), 10u);
    EXPECT_EQ(get_last_write_time(root_path + "/a.png"),
              static_cast<file_time>(st.st_mtim.tv_sec + 11644473600LL) * 10000000u +
                  static_cast<file_time>(st.st_mtim.tv_nsec / 100));
    EXPECT_EQ(get_file_size(root_path + "/missing"), 0u);
    EXPECT_EQ(get_last_write_time(root_path + "/missing"), 0u);
    EXPECT_EQ(get_creation_date(root_path + "/missing"), timing::date_time(1, 1, 1));
    EXPECT_EQ(get_last_write_date(root_path + "/missing"), timing::date_time(1, 1, 1));
    EXPECT_EQ(get_last_write_date(root_path + "/a.png").year, timing::date_time().year);
}

TEST(path_queries, file_times_convert_to_local_dates)
{
    const char* saved = std::getenv("TZ");
    const std::string saved_tz = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    const timing::date_time d = filetime_to_date_time(133966298025000000ull);
    EXPECT_EQ(d, timing::date_time(2025, 7, 10, 4, 14, 3, 22, 500));
    EXPECT_EQ(d.day_of_week, 4);
    const file_time now = now_as_filetime();
    const timing::date_time back = filetime_to_date_time(now);
    EXPECT_EQ(back.year, timing::date_time().year);
    if (saved)
        setenv("TZ", saved_tz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
} // namespace kesa::system
