#include "kesa/show/show_helpers.h"

#include "kesa/gl/ui/kglui/timeline_widget.h"

namespace kesa::show {

std::int32_t control_type_collection::category_id(const std::string& name)
{
    std::uint32_t h = 0;
    const auto count = static_cast<std::uint32_t>(name.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto c = static_cast<std::int8_t>(name[i]);
        h += static_cast<std::uint32_t>(static_cast<std::int32_t>(c));
        h *= 1025u;
        h ^= h >> 6;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return static_cast<std::int32_t>(h);
}

std::int32_t control_type_collection::add_category(const std::string& name)
{
    const std::int32_t id = category_id(name);
    names[id] = name;
    return id;
}

void add_timeline_id(kglui::timeline_widget* strip, std::int32_t id)
{
    if (id >= 0 && strip)
        strip->ids.push_back(id);
}

} // namespace kesa::show
