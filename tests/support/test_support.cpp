#include "tests/support/test_support.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kesa/log_manager.h"

namespace kesa::test {

namespace {
std::string g_temp_dir;
std::atomic<int> g_subdir_counter{0};
} // namespace

namespace detail {
void set_temp_dir(const std::string& dir)
{
    g_temp_dir = dir;
}
} // namespace detail

const std::string& temp_dir()
{
    return g_temp_dir;
}

std::string make_temp_subdir(const std::string& name)
{
    std::filesystem::path p = std::filesystem::path(g_temp_dir) / (name + "_" + std::to_string(g_subdir_counter++));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

std::string data_path(const std::string& relative)
{
    return std::string(KESA_TEST_DATA_DIR) + "/" + relative;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

log_capture::log_capture() : first_id_(log_manager::instance().next_id()) {}

std::vector<log_record> log_capture::records() const
{
    return log_manager::instance().get_messages("", 0xFFFFFFFFu, first_id_);
}

std::vector<log_record> log_capture::containing(const std::string& needle) const
{
    std::vector<log_record> out;
    for (auto& r : records())
        if (r.message.find(needle) != std::string::npos)
            out.push_back(r);
    return out;
}

void log_capture::clear()
{
    first_id_ = log_manager::instance().next_id();
}

} // namespace kesa::test
