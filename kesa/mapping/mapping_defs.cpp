// Defaults of the mapping records.
#include "kesa/mapping/mapping_defs.h"

#include <algorithm>
#include <limits>

namespace kesa {

mapping_preset::mapping_preset(std::string name_, std::int32_t id_, const mapping_map& mappings_)
    : mappings(mappings_), name(std::move(name_)), id(id_)
{
    std::int32_t largest = -1;
    for (const auto& [type, list] : mappings)
        for (const mapping_data& m : list)
            largest = std::max(largest, m.id);
    next_generate_mapping_data_id = largest == std::numeric_limits<std::int32_t>::max() ? largest : largest + 1;
}

std::int32_t mapping_preset::take_mapping_id()
{
    const std::int32_t id = next_generate_mapping_data_id;
    if (id < std::numeric_limits<std::int32_t>::max())
        ++next_generate_mapping_data_id;
    return id;
}

} // namespace kesa
