#include "kesa/system/file_stream.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

using namespace kesa::system;

namespace {

constexpr std::uint32_t unbuffered = file_flag_no_buffering;
constexpr std::uint32_t overlapped = file_flag_overlapped;

std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed)
{
    std::vector<std::uint8_t> v(n);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        const std::uint32_t r = rng();
        std::memcpy(v.data() + i, &r, 4);
    }
    for (std::size_t i = n / 4 * 4; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(rng());
    return v;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// A buffer whose start is on the cluster grid (plus `shift` bytes).
struct aligned_buffer {
    explicit aligned_buffer(std::size_t n, std::size_t shift = 0) : storage(n + shift + 4096)
    {
        auto p = reinterpret_cast<std::uintptr_t>(storage.data());
        data = reinterpret_cast<std::uint8_t*>((p + 4095) / 4096 * 4096) + shift;
    }
    std::vector<std::uint8_t> storage;
    std::uint8_t* data;
};

int count_threads(const std::string& name)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        std::getline(comm, line);
        n += line == name ? 1 : 0;
    }
    return n;
}

int count_open_fds()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

/// The file systems the stream tests run on: the temporary folder's (a disk
/// file system), tmpfs, and, inside the private mount namespace made by the
/// last test of this file, ramfs (which refuses unbuffered I/O).
struct file_system {
    std::string name;
    std::string folder;
    bool unbuffered_works;
};

void PrintTo(const file_system& fs, std::ostream* os)
{
    *os << fs.name;
}

std::vector<file_system> file_systems()
{
    if (const char* ramfs = std::getenv("KESA_FILE_STREAM_RAMFS"))
        return {{"ramfs", ramfs, false}};
    std::vector<file_system> v = {{"disk", kesa::test::temp_dir(), true}};
    if (std::filesystem::is_directory("/dev/shm"))
        v.push_back({"tmpfs", "/dev/shm", true});
    return v;
}

class file_stream_on : public testing::TestWithParam<file_system> {
protected:
    void SetUp() override
    {
        std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');
        folder_ = GetParam().folder + "/kesa_file_stream_" + std::to_string(::getpid()) + "_" + test;
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
};

} // namespace

TEST_P(file_stream_on, reads_until_the_end_in_every_mode)
{
    // Three clusters and a bit: the last read is shortened and off the grid.
    kesa::test::log_capture log;
    const std::vector<std::uint8_t> content = random_bytes(3 * 4096 + 123, 1);
    write_file(path("in.bin"), content);
    struct mode_t {
        const char* name;
        std::int32_t mode;
        std::uint32_t flags;
    } modes[] = {
        {"plain", 0, 0},
        {"unbuffered", 0, unbuffered},
        {"overlapped", 0, overlapped},
        {"overlapped unbuffered", 0, overlapped | unbuffered},
        {"threaded", open_mode_binary, overlapped | unbuffered},
    };
    for (const auto& m : modes) {
        for (std::uint64_t chunk : {1000u, 4096u, 5000u, 20000u}) {
            ifile_stream in;
            in.open(path("in.bin"), m.mode, m.flags);
            ASSERT_TRUE(in.is_open()) << m.name;
            EXPECT_EQ(in.is_unbuffered(), (m.flags & unbuffered) != 0 && GetParam().unbuffered_works) << m.name;
            EXPECT_EQ(in.size(), content.size());
            aligned_buffer buffer(chunk);
            std::vector<std::uint8_t> got;
            int reads = 0;
            while (!in.eof() && reads++ < 100) {
                in.read_file(buffer.data, chunk);
                got.insert(got.end(), buffer.data, buffer.data + in.gcount());
            }
            EXPECT_EQ(got, content) << m.name << " in chunks of " << chunk;
            EXPECT_EQ(in.tellg(), content.size()) << m.name;
            EXPECT_TRUE(in.eof()) << m.name;
            EXPECT_TRUE(in.good() == false && in.fail() == false) << m.name;
        }
    }
    // The buffered fallback is logged once per process, not once per file.
    EXPECT_LE(log.containing("unbuffered I/O is not supported").size(), 1u);
}

TEST_P(file_stream_on, reads_at_unaligned_offsets_and_addresses_and_at_the_end)
{
    const std::vector<std::uint8_t> content = random_bytes(10000, 2);
    write_file(path("in.bin"), content);
    ifile_stream in;
    in.open(path("in.bin"), 0, unbuffered);
    ASSERT_TRUE(in.is_open());

    struct read_t {
        std::uint64_t at, count;
        std::size_t shift; // buffer address off the grid by this much
    } reads[] = {{0, 1, 0}, {1, 4095, 3}, {4096, 4096, 0}, {4000, 5000, 0}, {4096, 100, 7}, {9990, 5, 1}};
    for (const auto& r : reads) {
        aligned_buffer buffer(r.count, r.shift);
        in.seekg(r.at);
        in.read_file(buffer.data, r.count);
        ASSERT_EQ(in.gcount(), r.count) << r.at;
        EXPECT_TRUE(std::equal(buffer.data, buffer.data + r.count, content.begin() + static_cast<std::ptrdiff_t>(r.at)))
            << r.at << "+" << r.count;
        EXPECT_EQ(in.tellg(), r.at + r.count);
    }

    // A read reaching past the end is shortened and ends the stream at once.
    aligned_buffer buffer(8192);
    in.seekg(std::uint64_t{9000});
    in.read_file(buffer.data, 8192);
    EXPECT_EQ(in.gcount(), 1000u);
    EXPECT_TRUE(in.eof());
    // At the end nothing more is read, and a seek does not clear the state.
    in.read_file(buffer.data, 10);
    EXPECT_EQ(in.gcount(), 0u);
    in.seekg(std::uint64_t{0});
    in.read_file(buffer.data, 10);
    EXPECT_EQ(in.gcount(), 0u);
    EXPECT_FALSE(in.seekg(5, seek_begin));
    in.clear();
    EXPECT_TRUE(in.seekg(-10, seek_end));
    in.read_file(buffer.data, 10);
    EXPECT_EQ(in.gcount(), 10u);
    EXPECT_TRUE(std::equal(buffer.data, buffer.data + 10, content.end() - 10));
}

TEST_P(file_stream_on, threaded_reads_split_into_16_mib_parts)
{
    const std::uint64_t mib = 1024 * 1024;
    const std::vector<std::uint8_t> content = random_bytes(40 * mib + 777, 3);
    write_file(path("big.bin"), content);
    aligned_buffer buffer(content.size());

    ifile_stream in;
    in.open(path("big.bin"), open_mode_binary, overlapped | unbuffered);
    ASSERT_TRUE(in.get_async_threaded());

    // One request of 40 MiB and a bit: three parts, read at once.
    in.read_async(buffer.data, content.size());
    EXPECT_TRUE(in.wait_async());
    EXPECT_EQ(in.gcount(), content.size());
    EXPECT_EQ(std::memcmp(buffer.data, content.data(), content.size()), 0);
    EXPECT_EQ(count_threads("file_reader"), 3);
    EXPECT_EQ(in.tellg(), content.size());

    // Exactly 32 MiB: three readers, the last with nothing to read.
    in.seekg(std::uint64_t{mib});
    std::memset(buffer.data, 0, 32 * mib);
    in.read_async(buffer.data, 32 * mib);
    EXPECT_TRUE(in.wait_async());
    EXPECT_EQ(in.gcount(), 32 * mib);
    EXPECT_EQ(std::memcmp(buffer.data, content.data() + mib, 32 * mib), 0);
    EXPECT_EQ(count_threads("file_reader"), 3);

    // One reader: the three are replaced.
    in.seekg(std::uint64_t{123});
    in.read_file(buffer.data, 5000);
    EXPECT_EQ(in.gcount(), 5000u);
    EXPECT_EQ(std::memcmp(buffer.data, content.data() + 123, 5000), 0);
    EXPECT_EQ(count_threads("file_reader"), 1);

    in.close();
    EXPECT_EQ(count_threads("file_reader"), 0);
}

TEST_P(file_stream_on, buffered_writes_go_out_in_whole_clusters)
{
    for (std::uint32_t flags : {0u, unbuffered}) {
        ofile_stream out;
        out.open(path("buffered.bin"), 0, flags);
        ASSERT_TRUE(out.is_open());
        EXPECT_EQ(out.is_unbuffered(), flags != 0 && GetParam().unbuffered_works);
        out.set_buffer_size(5000); // rounded up to 8192
        const std::vector<std::uint8_t> data = random_bytes(8192, 4);

        out.write(data.data(), 100);
        EXPECT_EQ(out.tellp(false), 0u);
        EXPECT_EQ(out.tellp(true), 100u);
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(out.tellp(false), 4096u); // 100 bytes and the padding
        EXPECT_EQ(std::filesystem::file_size(path("buffered.bin")), 4096u);

        // Filling the buffer exactly writes nothing yet; the next write does.
        out.write(data.data(), 8192);
        EXPECT_EQ(out.tellp(false), 4096u);
        out.write(data.data(), 1);
        EXPECT_EQ(out.tellp(false), 4096u + 8192u);
        out.set_file_size(4096 + 8192 + 1);
        EXPECT_EQ(out.tellp(false), 0u);
        EXPECT_EQ(out.size(), 4096u + 8192u + 1u);
        out.close();

        const std::vector<std::uint8_t> file = read_whole(path("buffered.bin"));
        ASSERT_EQ(file.size(), 4096u + 8192u + 1u);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + 100, file.begin()));
        EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + 4096));
        EXPECT_EQ(file.back(), data[0]);
    }
}

TEST_P(file_stream_on, direct_and_overlapped_writes_at_any_size)
{
    const std::vector<std::uint8_t> data = random_bytes(20000, 5);
    for (std::uint32_t flags : {0u, unbuffered}) {
        ofile_stream out;
        out.open(path("direct.bin"), 0, flags);
        ASSERT_TRUE(out.is_open());
        std::uint64_t at = 0;
        for (std::uint64_t n : {1u, 5000u, 4096u, 7u, 8192u}) {
            out.write(data.data() + at, n);
            at += n;
        }
        EXPECT_EQ(out.tellp(false), at);
        // Straight from the caller's memory, off the grid.
        EXPECT_EQ(out.write_async(data.data() + at, 2000), at);
        EXPECT_TRUE(out.wait_write());
        at += 2000;
        EXPECT_EQ(out.size(), at);
        out.close();
        const std::vector<std::uint8_t> file = read_whole(path("direct.bin"));
        EXPECT_EQ(file, std::vector<std::uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(at)));
    }

    // Appending keeps the content and starts at its end; without it the file
    // starts empty.
    write_file(path("old.bin"), std::vector<std::uint8_t>(1000, 9));
    {
        ofile_stream out;
        out.open(path("old.bin"), open_mode_trunc, unbuffered);
        EXPECT_EQ(out.tellp(false), 1000u);
        out.write(data.data(), 10);
    }
    std::vector<std::uint8_t> file = read_whole(path("old.bin"));
    ASSERT_EQ(file.size(), 1010u);
    EXPECT_EQ(file[999], 9);
    EXPECT_EQ(file[1000], data[0]);
    {
        ofile_stream out;
        out.open(path("old.bin"), open_mode_out, unbuffered);
        EXPECT_EQ(out.size(), 0u);
    }
    EXPECT_EQ(std::filesystem::file_size(path("old.bin")), 0u);
}

TEST_P(file_stream_on, seeks_and_pre_sizing)
{
    const std::vector<std::uint8_t> data = random_bytes(3 * 4096, 6);
    ofile_stream out;
    out.open(path("sized.bin"), 0, unbuffered);
    out.set_file_size(1 << 20);
    EXPECT_EQ(out.size(), 1u << 20);
    EXPECT_EQ(out.tellp(false), 0u);
    EXPECT_EQ(std::filesystem::file_size(path("sized.bin")), 1u << 20);

    out.set_buffer_size(8192);
    out.seekp(std::uint64_t{2 * 4096}); // on the grid: buffering stays on
    out.write(data.data(), 10);
    EXPECT_EQ(out.tellp(false), 2u * 4096u);
    out.seekp(std::uint64_t{100}); // flushes a whole cluster, then turns buffering off
    out.write(data.data() + 10, 10);
    EXPECT_EQ(out.tellp(false), 110u);
    EXPECT_TRUE(out.seekp(0, seek_end));
    EXPECT_EQ(out.tellp(false), 1u << 20);
    out.set_file_size(3 * 4096);
    out.close();
    const std::vector<std::uint8_t> file = read_whole(path("sized.bin"));
    ASSERT_EQ(file.size(), 3u * 4096u);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 10, file.begin() + 2 * 4096));
    EXPECT_TRUE(std::equal(data.begin() + 10, data.begin() + 20, file.begin() + 100));
}

INSTANTIATE_TEST_SUITE_P(all, file_stream_on, testing::ValuesIn(file_systems()),
                         [](const testing::TestParamInfo<file_system>& info) { return info.param.name; });

TEST(file_stream, failures_are_reported_not_hidden)
{
    kesa::test::log_capture log;
    ifile_stream in;
    in.open(kesa::test::temp_dir() + "/missing.bin", 0, unbuffered);
    EXPECT_FALSE(in.is_open());
    EXPECT_TRUE(in.fail());
    ofile_stream out;
    out.open(kesa::test::temp_dir() + "/no/such/folder/x.bin", 0, 0);
    EXPECT_FALSE(out.is_open());
    EXPECT_FALSE(out.good());
    EXPECT_TRUE(log.records().empty());

    // A closed stream ignores writes, including ones from the caller's memory.
    const std::uint8_t bytes[16] = {};
    EXPECT_EQ(out.write_async(bytes, sizeof bytes), 0u);
    EXPECT_TRUE(out.wait_write());
    EXPECT_FALSE(out.flush());

    // Every write to /dev/full fails with "no space left".
    out.open("/dev/full", 0, 0);
    ASSERT_TRUE(out.is_open());
    out.set_file_size(1000);
    EXPECT_EQ(log.containing("Cannot set file size to : 1000").size(), 1u);
    EXPECT_EQ(out.size(), 0u); // the size is not recorded when it could not be set
    out.write(bytes, sizeof bytes);
    EXPECT_FALSE(out.wait_write());
    EXPECT_FALSE(out.good());
    EXPECT_EQ(out.tellp(false), 0u);
    EXPECT_EQ(log.containing("ofile_stream write error").size(), 1u);
    // The failed stream refuses the next write instead of putting it where
    // the lost data belongs.
    out.write(bytes, sizeof bytes);
    EXPECT_TRUE(out.wait_write());
    EXPECT_EQ(log.containing("ofile_stream write error").size(), 1u);
    out.clear();
    out.write(bytes, sizeof bytes);
    EXPECT_FALSE(out.wait_write());
    out.close();
}

TEST(file_stream, closed_input_files_are_closed_in_the_background)
{
    const std::string path = kesa::test::temp_dir() + "/closer.bin";
    write_file(path, random_bytes(100, 7));
    {
        ifile_stream warm_up; // starts the closer thread
        warm_up.open(path, 0, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int before = count_open_fds();
    for (int i = 0; i < 20; ++i) {
        ifile_stream in;
        in.open(path, 0, overlapped);
        ASSERT_TRUE(in.is_open());
    }
    for (int i = 0; i < 200 && count_open_fds() > before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(count_open_fds(), before);
    EXPECT_EQ(count_threads("handle_closer"), 1);
}

TEST(file_stream, low_io_priority_applies_to_the_writes)
{
    kesa::test::log_capture log;
    ofile_stream out;
    out.open(kesa::test::temp_dir() + "/low.bin", 0, 0);
    out.set_low_io_priority();
    EXPECT_TRUE(log.containing("SetFileInformationByHandle").empty());
    out.write("abc", 3);
    EXPECT_TRUE(out.wait_write());
}

TEST(file_stream, runs_on_a_file_system_without_unbuffered_io)
{
    if (std::getenv("KESA_FILE_STREAM_RAMFS"))
        GTEST_SKIP() << "already inside the mount namespace";
    if (std::system("unshare -rm true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no private mount namespaces here";
    const std::string ramfs = kesa::test::make_temp_subdir("ramfs");
    // The same stream tests, run again by this program inside a private mount
    // namespace on a ramfs, which refuses O_DIRECT: the buffered fallback.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string cmd = "unshare -rm sh -c 'mount -t ramfs none \"$0\" && KESA_FILE_STREAM_RAMFS=\"$0\" exec \"$1\" "
                            "--gtest_brief=1 --gtest_filter=all/file_stream_on.*' '" +
                            ramfs + "' '" + exe + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}
