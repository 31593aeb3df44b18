// The folder table: lookups, ids, the start-up folders and use from several
// threads at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "kesa/system/directory_manager.h"
#include "tests/support/test_support.h"

namespace kesa {
namespace {

class directory_manager_test : public ::testing::Test {
protected:
    void SetUp() override { directory_manager::destroy_instance(); }
    void TearDown() override { directory_manager::destroy_instance(); }
};

TEST_F(directory_manager_test, registers_looks_up_and_hands_out_fresh_ids)
{
    directory_manager& dm = directory_manager::instance();
    EXPECT_EQ(dm.next_id(), 0u);
    EXPECT_EQ(dm.get_directory(14), "");
    dm.set_directory(3, "/fonts/");
    dm.set_directory(7, "/content/");
    EXPECT_EQ(dm.next_id(), 8u);
    EXPECT_EQ(dm.get_directory(3), "/fonts/");
    dm.set_directory(3, "/other fonts/");
    EXPECT_EQ(dm.get_directory(3), "/other fonts/");
    EXPECT_EQ(dm.get_directory(4), "");
    EXPECT_EQ(dm.add_directory("/media/import/"), 8u);
    EXPECT_EQ(dm.get_directory(8), "/media/import/");
    EXPECT_EQ(dm.next_id(), 9u);
}

TEST_F(directory_manager_test, startup_folders_follow_the_program_project_and_overrides)
{
    unsetenv("KESA_SKINS_DIR");
    unsetenv("KESA_FONTS_DIR");
    unsetenv("KESA_ASSETS_DIR");
    directory_manager& dm = directory_manager::instance();
    dm.register_startup_directories("/opt/tavin/bin", "/shows/demo");
    const std::pair<std::uint32_t, const char*> rows[] = {
        {dir_program, "/opt/tavin/bin/"},         {dir_bin32, "/opt/tavin/bin/../bin32/"},
        {dir_skin, "/opt/tavin/bin/../skin/"},    {dir_fonts, "/opt/tavin/bin/../fonts/"},
        {dir_fx, "/opt/tavin/bin/../fx/"},        {dir_project, "/shows/demo/"},
        {dir_config, "/shows/demo/config/"},      {dir_content, "/shows/demo/content/"},
        {dir_logs, "/shows/demo/logs/"},          {dir_models, "/shows/demo/models/"},
        {dir_plugins, "/shows/demo/plugins/"},    {dir_tmp, "/shows/demo/tmp/"},
        {dir_slac, "/shows/demo/slac/"},          {dir_assets, "/opt/tavin/bin/../assets/"},
        {14, ""},                                 {15, ""},
        {dir_data, "/shows/demo/data/"},          {dir_monitoring, "/shows/demo/monitoring/"},
        {dir_doc, "/opt/tavin/bin/../assets/doc/"},
    };
    for (const auto& [id, path] : rows)
        EXPECT_EQ(dm.get_directory(id), path) << id;
    EXPECT_EQ(dm.next_id(), 21u);

    setenv("KESA_SKINS_DIR", "/skins/dark", 1);
    setenv("KESA_FONTS_DIR", "/fonts", 1);
    setenv("KESA_ASSETS_DIR", "/assets", 1);
    dm.register_startup_directories("/opt/tavin/bin", "/shows/demo");
    EXPECT_EQ(dm.get_directory(dir_skin), "/skins/dark"); // as set: no separator added
    EXPECT_EQ(dm.get_directory(dir_fonts), "/fonts");
    EXPECT_EQ(dm.get_directory(dir_assets), "/assets/");
    EXPECT_EQ(dm.get_directory(dir_doc), "/assets/doc/");
    unsetenv("KESA_SKINS_DIR");
    unsetenv("KESA_FONTS_DIR");
    unsetenv("KESA_ASSETS_DIR");
}

TEST_F(directory_manager_test, threads_registering_at_once_get_distinct_ids)
{
    directory_manager& dm = directory_manager::instance();
    dm.register_startup_directories("/p", "/q");
    std::vector<std::thread> threads;
    std::vector<std::vector<std::uint32_t>> ids(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&dm, &ids, t] {
            for (int i = 0; i < 200; ++i) {
                ids[static_cast<std::size_t>(t)].push_back(dm.add_directory("/t" + std::to_string(t)));
                dm.set_directory(dir_skin, "/skin" + std::to_string(i)); // replaced while others read
                EXPECT_FALSE(dm.get_directory(dir_skin).empty());
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<std::uint32_t> all;
    for (int t = 0; t < 4; ++t)
        for (std::uint32_t id : ids[static_cast<std::size_t>(t)]) {
            all.insert(id);
            EXPECT_EQ(dm.get_directory(id), "/t" + std::to_string(t));
        }
    EXPECT_EQ(all.size(), 800u);
    EXPECT_EQ(dm.next_id(), 21u + 800u);
}

} // namespace
} // namespace kesa
