#include "kesa/monitoring/section_id.h"

namespace kesa::monitoring {

std::uint32_t section_id(std::string_view path)
{
    std::uint32_t h = 0;
    for (char c : path) {
        // Bytes above 127 count as negative; every host must hash them alike.
        h += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

std::string join_section_path(std::string_view parent, std::string_view name)
{
    std::size_t end = parent.size();
    while (end > 0 && (parent[end - 1] == '/' || parent[end - 1] == '\\'))
        --end;
    if (parent.empty())
        return std::string(name);
    std::string path;
    path.reserve(end + 1 + name.size());
    path.append(parent.substr(0, end));
    path.push_back('\\');
    path.append(name);
    return path;
}

} // namespace kesa::monitoring
