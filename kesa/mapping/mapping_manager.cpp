#include "kesa/mapping/mapping_manager.h"

#include <ostream>

#include "kesa/xml_utils.h"

namespace kesa::mapping {

namespace {

const std::string& target_path(const mapping_data& m)
{
    return m.local_event.string_id;
}

/// The value and ranges both sides of a mapping keep.
template <class Side>
void write_value_and_ranges(xml_utils::xml_writer& w, const Side& side)
{
    w.write("value", side.value);
    w.write("min_value", side.min_value);
    w.write("max_value", side.max_value);
    w.write("rescale_min", side.rescale_min);
    w.write("rescale_max", side.rescale_max);
}

void write_mapping(xml_utils::xml_writer& w, const mapping_data& m)
{
    w.write("mapping_data", [&](xml_utils::xml_writer w) {
        w.write("external_device_type", m.external_device_type);
        w.write("id", m.id);
        w.write("dynamic", m.dynamic);
        const local_event_data& l = m.local_event;
        w.write("local_event", [&](xml_utils::xml_writer w) {
            w.write("name", l.name);
            w.write("id", l.id);
            w.write("string_id", l.string_id);
            w.write("item_type", l.item_type);
            w.write("event_type", l.event_type);
            write_value_and_ranges(w, l);
            w.write("last_external_value", l.last_external_value);
            w.write("list_caller_id", l.list_caller_id);
            for (std::int32_t v : l.l_values)
                w.write("l_value", v);
        });
        const external_event_data& e = m.external_event;
        w.write("external_event", [&](xml_utils::xml_writer w) {
            write_value_and_ranges(w, e);
            w.write("mapping_mode", e.mapping_mode);
            for (const auto& [key, value] : e.tags)
                w.write("tag", [&](xml_utils::xml_writer w) {
                    w.write("key", key);
                    w.write("value", value);
                });
        });
    });
}

} // namespace

mapping_manager& mapping_manager::instance()
{
    static mapping_manager manager;
    return manager;
}

void mapping_manager::add_mapping(const mapping_data& m)
{
    std::lock_guard lock(mutex_);
    mappings_[m.external_device_type].push_back(m);
}

std::vector<mapping_data> mapping_manager::mappings() const
{
    std::lock_guard lock(mutex_);
    std::vector<mapping_data> all;
    for (const auto& [type, list] : mappings_)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

void mapping_manager::clear()
{
    std::lock_guard lock(mutex_);
    mappings_.clear();
    reset_ = true;
}

void mapping_manager::set_mappings_active(const std::string& text, bool state)
{
    std::lock_guard lock(mutex_);
    for (auto& [type, list] : mappings_)
        for (mapping_data& m : list)
            if (m.active != state && target_path(m).find(text) != std::string::npos)
                m.active = state;
}

void mapping_manager::write_item_mappings_xml(std::ostream& os, const std::string& path, std::int32_t device_index)
{
    std::lock_guard lock(mutex_);
    xml_utils::xml_writer w(os);
    w.begin("mappings");
    std::int32_t index = 0;
    for (auto& [type, list] : mappings_) {
        if (device_index < 0 || device_index == index)
            for (auto m = list.begin(); m != list.end();) {
                if (target_path(*m).find(path) == std::string::npos) {
                    ++m;
                    continue;
                }
                write_mapping(w, *m);
                m = list.erase(m);
            }
        ++index;
    }
    w.end("mappings");
}

bool mapping_manager::mappings_were_reset() const
{
    std::lock_guard lock(mutex_);
    return reset_;
}

void mapping_manager::acknowledge_reset()
{
    std::lock_guard lock(mutex_);
    reset_ = false;
}

} // namespace kesa::mapping
