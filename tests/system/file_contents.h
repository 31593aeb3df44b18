// Reading and writing whole small files in the folder tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace kesa::test {

inline void write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace kesa::test
