#include "kesa/monitoring/section_id.h"

namespace kesa::monitoring {

std::uint32_t section_hash_add(std::uint32_t state, std::string_view bytes)
{
    std::uint32_t h = state;
    for (char c : bytes) {
        // Bytes above 127 count as negative; every host must hash them alike.
        h += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        h += h << 10;
        h ^= h >> 6;
    }
    return h;
}

std::uint32_t section_hash_finish(std::uint32_t state)
{
    std::uint32_t h = state;
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

std::uint32_t section_id(std::string_view path)
{
    return section_hash_finish(section_hash_add(0, path));
}

std::string_view section_path_prefix(std::string_view parent)
{
    std::size_t end = parent.size();
    while (end > 0 && (parent[end - 1] == '/' || parent[end - 1] == '\\'))
        --end;
    return parent.substr(0, end);
}

std::string join_section_path(std::string_view parent, std::string_view name)
{
    if (parent.empty())
        return std::string(name);
    const std::string_view prefix = section_path_prefix(parent);
    std::string path;
    path.reserve(prefix.size() + 1 + name.size());
    path.append(prefix);
    path.push_back('\\');
    path.append(name);
    return path;
}

} // namespace kesa::monitoring
