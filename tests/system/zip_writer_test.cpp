#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kesa/system/zip_writer.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
namespace ks = kesa::system;

namespace {

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

using kesa::test::read_file;

// Runs a command and returns its exit status and output.
int run(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    return pclose(pipe);
}

std::uint32_t u32_at(const std::string& s, std::size_t pos)
{
    return static_cast<unsigned char>(s[pos]) | (static_cast<unsigned char>(s[pos + 1]) << 8) |
           (static_cast<unsigned char>(s[pos + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<unsigned char>(s[pos + 3])) << 24);
}

std::uint16_t u16_at(const std::string& s, std::size_t pos)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[pos]) | (static_cast<unsigned char>(s[pos + 1]) << 8));
}

} // namespace

TEST(zip_writer, entry_names_stay_inside_the_target_folder)
{
    const std::pair<const char*, const char*> rows[] = {
        {"D:\\a.txt", "a.txt"},
        {"logs\\x.txt", "logs/x.txt"},
        {"C:/data/show/a.xml", "data/show/a.xml"},
        {"/tmp/show/../a.txt", "tmp/show/a.txt"},
        {"../../etc/passwd", "etc/passwd"},
        {"./a//b\\.\\c", "a/b/c"},
        {"..", ""},
    };
    for (const auto& [path, name] : rows)
        EXPECT_EQ(ks::zip_entry_name(path), name) << path;
}

TEST(zip_writer, empty_list_gives_the_end_record_alone)
{
    const std::string archive = kesa::test::make_temp_subdir("zip_empty") + "/e.zip";
    ASSERT_TRUE(ks::write_zip(ks::default_zip_method(), archive, {}));
    const std::string bytes = read_file(archive);
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(u32_at(bytes, 0), 0x06054b50u);
    EXPECT_EQ(bytes.substr(4), std::string(18, '\0'));
}

TEST(zip_writer, archive_passes_an_independent_check_and_unpacks_to_the_sources)
{
    const std::string dir = kesa::test::make_temp_subdir("zip_sources");
    fs::create_directories(dir + "/sub");
    std::mt19937 rng(3);
    std::string random(70000, '\0');
    for (char& c : random)
        c = static_cast<char>(rng());
    const std::vector<std::pair<std::string, std::string>> files = {
        {dir + "/a.txt", "first file\n"},
        {dir + "/empty.bin", ""},
        {dir + "/random.bin", random},
        {dir + "/sub/b.xml", std::string(50000, '<')},
    };
    for (const auto& [path, bytes] : files)
        write_file(path, bytes);
    const std::string archive = dir + "/out.zip";
    std::vector<std::string> sources = {files[2].first, files[0].first, files[3].first, files[1].first,
                                        files[0].first /* twice */, dir + "/missing.txt"};
    ASSERT_TRUE(ks::write_zip(ks::default_zip_method(), archive, sources));

    std::string out;
    ASSERT_EQ(run("python3 -m zipfile -t '" + archive + "'", out), 0) << out;
    const std::string unpacked = dir + "/unpacked";
    ASSERT_EQ(run("python3 -m zipfile -e '" + archive + "' '" + unpacked + "'", out), 0) << out;
    for (const auto& [path, bytes] : files) {
        const std::string copy = unpacked + "/" + ks::zip_entry_name(path);
        EXPECT_EQ(read_file(copy), bytes) << copy;
    }

    const std::string zip = read_file(archive);
    const std::size_t end = zip.size() - 22;
    ASSERT_EQ(u32_at(zip, end), 0x06054b50u);
    EXPECT_EQ(u16_at(zip, end + 8), 4u) << "one entry per distinct readable file";
    EXPECT_EQ(u16_at(zip, end + 10), 4u);

    // Entries in byte order of their paths: a.txt first, then empty.bin, whose
    // deflate data is the 2-byte empty block with CRC 0.
    EXPECT_EQ(u32_at(zip, 0), 0x04034b50u);
    EXPECT_EQ(u16_at(zip, 4), 20u);
    EXPECT_EQ(u16_at(zip, 8), 8u);
    EXPECT_EQ(u16_at(zip, 10), 0x0000u);
    EXPECT_EQ(u16_at(zip, 12), 0x0221u);
    EXPECT_EQ(u32_at(zip, 14), crc32(0, reinterpret_cast<const Bytef*>("first file\n"), 11));
    const std::size_t second = 30 + u16_at(zip, 26) + u32_at(zip, 18);
    EXPECT_EQ(u32_at(zip, second + 14), 0u);
    EXPECT_EQ(u32_at(zip, second + 18), 2u);
    EXPECT_EQ(u32_at(zip, second + 22), 0u);
    EXPECT_EQ(zip.substr(second + 30 + u16_at(zip, second + 26), 2), std::string("\x03\x00", 2));
}

TEST(zip_writer, stored_entries_hold_the_plain_bytes)
{
    const std::string dir = kesa::test::make_temp_subdir("zip_stored");
    write_file(dir + "/a.txt", "stored text");
    const std::string archive = dir + "/out.zip";
    ASSERT_TRUE(ks::write_zip(0, archive, {dir + "/a.txt"}));
    const std::string zip = read_file(archive);
    EXPECT_EQ(u16_at(zip, 8), 0u);
    EXPECT_EQ(zip.substr(30 + u16_at(zip, 26), 11), "stored text");
    std::string out;
    EXPECT_EQ(run("python3 -m zipfile -t '" + archive + "'", out), 0) << out;

    EXPECT_FALSE(ks::write_zip(12, dir + "/other.zip", {dir + "/a.txt"})) << "unknown methods are refused";
    EXPECT_FALSE(ks::write_zip(8, dir + "/no/such/folder/x.zip", {dir + "/a.txt"}));
}

TEST(zip_writer, files_too_large_for_the_format_are_refused_not_truncated)
{
    const std::string dir = kesa::test::make_temp_subdir("zip_large");
    const std::string big = dir + "/big.bin";
    {
        std::ofstream(big, std::ios::binary).put('\0');
        std::error_code ec;
        fs::resize_file(big, 0x100000000ull, ec); // sparse: no 4 GiB are written
        if (ec)
            GTEST_SKIP() << "cannot make a sparse 4 GiB file here: " << ec.message();
    }
    write_file(dir + "/small.txt", "small");
    kesa::test::log_capture log;
    const std::string archive = dir + "/out.zip";
    EXPECT_FALSE(ks::write_zip(8, archive, {big, dir + "/small.txt"}));
    EXPECT_EQ(log.containing("do not fit its 32-bit size fields").size(), 1u);
    std::string out;
    ASSERT_EQ(run("python3 -m zipfile -l '" + archive + "'", out), 0) << out;
    EXPECT_EQ(out.find("big.bin"), std::string::npos);
    EXPECT_NE(out.find("small.txt"), std::string::npos);
}
