// The bindings' search and copy by local item text.
#include "kesa/mapping/mapping_manager.h"

#include <ostream>

namespace kesa {

mapping_manager& mapping_manager::instance()
{
    static mapping_manager manager;
    return manager;
}

mapping_preset* mapping_manager::current()
{
    if (current_preset < 0 || current_preset >= static_cast<std::int32_t>(presets.size()))
        return nullptr;
    return &presets[static_cast<std::size_t>(current_preset)];
}

std::vector<mapping_data*> mapping_manager::all_mappings()
{
    std::vector<mapping_data*> out;
    for (auto& [type, list] : global_mappings)
        for (auto& m : list)
            out.push_back(&m);
    for (auto& p : presets)
        for (auto& [type, list] : p.mappings)
            for (auto& m : list)
                out.push_back(&m);
    return out;
}

void mapping_manager::set_dynamic_mappings_state(const std::string& key, std::int32_t state)
{
    if (key.empty())
        return;
    const bool on = state != 0;
    const auto apply = [&](mapping_preset::mapping_map& map) {
        for (auto& [type, list] : map)
            for (auto& m : list)
                if (m.dynamic && m.active != on && m.local_event.string_id.find(key) != std::string::npos) {
                    m.active = on;
                    changed = true;
                }
    };
    apply(global_mappings);
    if (mapping_preset* p = current())
        apply(p->mappings);
}

void mapping_manager::write_mappings_xml(std::ostream& os, const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return;
    std::vector<mapping_data> copies;
    const auto copy_in = [&](mapping_preset::mapping_map& map) {
        for (auto& [type, list] : map) {
            const std::size_t n = list.size();
            for (std::size_t i = 0; i < n; ++i) {
                const auto at = list[i].local_event.string_id.find(from);
                if (at == std::string::npos)
                    continue;
                mapping_data copy = list[i];
                copy.id = next_mapping_id++;
                copy.local_event.string_id.replace(at, from.size(), to);
                if (copy.dynamic)
                    copy.active = false;
                copies.push_back(copy);
                list.push_back(std::move(copy));
            }
        }
    };
    copy_in(global_mappings);
    for (auto& p : presets)
        copy_in(p.mappings);
    os << "<mappings>\n";
    for (const auto& m : copies)
        os << "<mapping>\n<id>\n" << m.id << "\n</id>\n<local_item>\n" << m.local_event.string_id
           << "\n</local_item>\n</mapping>\n";
    os << "</mappings>\n";
    changed = true;
}

} // namespace kesa
