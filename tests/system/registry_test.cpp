// The file-backed registry: both hives, the combined read, names, types and
// how the hive files are written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "kesa/system/registry.h"
#include "tests/support/test_support.h"
#include "tests/system/file_contents.h"

namespace kesa::system {
namespace {

const std::string key = "Software\\Ostrel\\software\\tavin";

// Each test gets hive files of its own.
class registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = test::make_temp_subdir("registry");
        setenv("KESA_REGISTRY_DIR", dir_.c_str(), 1);
    }
    std::string dir_;
};

using test::read_file;

TEST_F(registry, values_round_trip_in_each_hive)
{
    for (registry_root root : {hklm, hkcu}) {
        SCOPED_TRACE(root);
        const std::string text = root == hklm ? "/opt/tavin" : "/home/show/Tavin Projects";
        ASSERT_TRUE(create_registry_key(key, root));
        EXPECT_TRUE(set_registry_value(key, "ProjectsDir", text, root));
        EXPECT_TRUE(set_registry_value(key, "Flags", -5, root));
        std::string s;
        std::int32_t n = 0;
        EXPECT_TRUE(get_registry_value(key, "ProjectsDir", s, root));
        EXPECT_EQ(s, text);
        EXPECT_TRUE(get_registry_value(key, "Flags", n, root));
        EXPECT_EQ(n, -5);
        EXPECT_TRUE(std::filesystem::exists(get_registry_file(root)));
        EXPECT_EQ(std::filesystem::path(get_registry_file(root)).parent_path(), dir_);
    }
    // A second write replaces the value.
    EXPECT_TRUE(set_registry_value(key, "ProjectsDir", "/elsewhere", hkcu));
    std::string s;
    EXPECT_TRUE(get_registry_value(key, "ProjectsDir", s, hkcu));
    EXPECT_EQ(s, "/elsewhere");
}

TEST_F(registry, combined_read_prefers_the_current_user)
{
    ASSERT_TRUE(create_registry_key(key, hklm));
    ASSERT_TRUE(create_registry_key(key, hkcu));
    ASSERT_TRUE(set_registry_value(key, "both", "machine", hklm));
    ASSERT_TRUE(set_registry_value(key, "both", "user", hkcu));
    ASSERT_TRUE(set_registry_value(key, "machine only", "machine", hklm));
    ASSERT_TRUE(set_registry_value(key, "number", 7, hklm));
    const struct {
        const char* name;
        registry_root root;
        const char* expected;
    } rows[] = {
        {"both", hkcu_else_hklm, "user"},         {"both", hklm, "machine"},
        {"both", hkcu, "user"},                   {"machine only", hkcu_else_hklm, "machine"},
        {"machine only", hkcu, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " root " + std::to_string(r.root));
        std::string s = "untouched";
        EXPECT_EQ(get_registry_value(key, r.name, s, r.root), r.expected != nullptr);
        EXPECT_EQ(s, r.expected ? r.expected : "untouched");
    }
    std::int32_t n = 0;
    EXPECT_TRUE(get_registry_value(key, "number", n, hkcu_else_hklm));
    EXPECT_EQ(n, 7);
}

TEST_F(registry, value_names_match_exactly_while_key_paths_ignore_case)
{
    ASSERT_TRUE(create_registry_key(key, hkcu));
    ASSERT_TRUE(set_registry_value(key, "ProjectsDir", "/p", hkcu));
    std::string s;
    EXPECT_FALSE(get_registry_value(key, "projectsdir", s, hkcu));
    EXPECT_FALSE(get_registry_value(key, "ProjectsDir ", s, hkcu));
    EXPECT_TRUE(get_registry_value("SOFTWARE/ostrel\\Software\\Tavin\\", "ProjectsDir", s, hkcu));
    EXPECT_EQ(s, "/p");
    // A name differing in case is a value of its own.
    ASSERT_TRUE(set_registry_value(key, "projectsdir", "/q", hkcu));
    EXPECT_TRUE(get_registry_value(key, "ProjectsDir", s, hkcu));
    EXPECT_EQ(s, "/p");
}

TEST_F(registry, writes_need_an_existing_key_and_a_writable_hive)
{
    test::log_capture log;
    EXPECT_FALSE(set_registry_value(key, "v", "x", hkcu));
    EXPECT_TRUE(create_registry_key(key, hkcu));
    EXPECT_TRUE(set_registry_value(key, "v", "x", hkcu));
    // Parents of a created key exist too.
    EXPECT_TRUE(set_registry_value("software\\ostrel", "v", 1, hkcu));
    EXPECT_FALSE(set_registry_value("software\\ostrel\\soft", "v", 1, hkcu)); // not a whole part
    EXPECT_TRUE(log.records().empty());

    // Root 2 is for reading only: one assertion report per refused call.
    EXPECT_FALSE(create_registry_key(key, hkcu_else_hklm));
    EXPECT_FALSE(set_registry_value(key, "v", "x", hkcu_else_hklm));
    EXPECT_FALSE(set_registry_value(key, "v", 1, hkcu_else_hklm));
    EXPECT_EQ(log.containing("create_registry_key() doesn't support hcku_else_hklm").size(), 1u);
    EXPECT_EQ(log.containing("set_registry_value() doesn't support hcku_else_hklm").size(), 2u);

    // A hive that cannot be written fails like a key that cannot be opened:
    // false, and no report.
    log.clear();
    std::ofstream(dir_ + "/plain_file") << "x";
    setenv("KESA_REGISTRY_DIR", (dir_ + "/plain_file/registry").c_str(), 1);
    EXPECT_FALSE(create_registry_key(key, hkcu));
    EXPECT_FALSE(set_registry_value(key, "v", "x", hkcu));
    EXPECT_TRUE(log.records().empty());
}

TEST_F(registry, integers_read_the_first_four_bytes_and_never_past_the_value)
{
    ASSERT_TRUE(create_registry_key(key, hkcu));
    ASSERT_TRUE(set_registry_value(key, "short", "abc", hkcu)); // 3 bytes without the zero
    ASSERT_TRUE(set_registry_value(key, "four", "abcd", hkcu));
    ASSERT_TRUE(set_registry_value(key, "min", INT32_MIN, hkcu));
    std::int32_t n = 42;
    EXPECT_FALSE(get_registry_value(key, "short", n, hkcu));
    EXPECT_EQ(n, 42);
    EXPECT_TRUE(get_registry_value(key, "four", n, hkcu));
    EXPECT_EQ(n, 0x64636261);
    EXPECT_TRUE(get_registry_value(key, "min", n, hkcu));
    EXPECT_EQ(n, INT32_MIN);
    std::string s;
    EXPECT_TRUE(get_registry_value(key, "min", s, hkcu)); // a number's data is its four bytes
    EXPECT_EQ(s, std::string("\0\0\0\x80", 4));
}

TEST_F(registry, texts_and_binary_data_keep_every_byte)
{
    ASSERT_TRUE(create_registry_key(key, hkcu));
    const std::string texts[] = {"", "a<b&c>", "two\nlines", "ends with CR\r", std::string("zero\0inside", 11),
                                 "C:\\shows\\a & b.svd", "&lt; stays"};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        ASSERT_TRUE(set_registry_value(key, "t" + std::to_string(i), texts[i], hkcu));
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        std::string s = "?";
        EXPECT_TRUE(get_registry_value(key, "t" + std::to_string(i), s, hkcu));
        EXPECT_EQ(s, texts[i]) << i;
    }

    // A binary value (as another tool may store it) is read whole; a text
    // value drops only its terminating zero.
    std::ofstream(get_registry_file(hklm)) << "<registry>\n<key>\n<path>\nSoftware\\Tool\n</path>\n"
                                              "<value>\n<name>\nblob\n</name>\n<type>\n3\n</type>\n<data>\n00ff00\n</data>\n</value>\n"
                                              "<value>\n<name>\nsz\n</name>\n<type>\n1\n</type>\n<data>\n61626300\n</data>\n</value>\n"
                                              "</key>\n</registry>\n";
    std::string s;
    EXPECT_TRUE(get_registry_value("Software\\Tool", "blob", s, hklm));
    EXPECT_EQ(s, std::string("\0\xff\0", 3));
    EXPECT_TRUE(get_registry_value("Software\\Tool", "sz", s, hklm));
    EXPECT_EQ(s, "abc");
}

TEST_F(registry, hive_files_are_replaced_whole_and_never_over_an_unreadable_one)
{
    ASSERT_TRUE(create_registry_key(key, hkcu));
    // Writers in several threads: every value lands, no temporary file stays.
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                set_registry_value(key, "v" + std::to_string(t) + "_" + std::to_string(i), t * 100 + i, hkcu);
        });
    for (auto& w : writers)
        w.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i) {
            std::int32_t n = -1;
            EXPECT_TRUE(get_registry_value(key, "v" + std::to_string(t) + "_" + std::to_string(i), n, hkcu));
            EXPECT_EQ(n, t * 100 + i);
        }
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // A damaged hive is reported, read as empty and left as it is.
    const std::string damaged = "<registry>\n<key>\n<path>\nSoftware\n</path>\n<value>\n<name>\nx";
    std::ofstream(get_registry_file(hkcu)) << damaged;
    test::log_capture log;
    std::string s;
    EXPECT_FALSE(get_registry_value("Software", "x", s, hkcu));
    EXPECT_FALSE(set_registry_value("Software", "y", "z", hkcu));
    EXPECT_EQ(read_file(get_registry_file(hkcu)), damaged);
    EXPECT_FALSE(log.containing("cannot be read").empty());
}

} // namespace
} // namespace kesa::system
