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

mapping_preset* mapping_manager::current()
{
    if (current_preset_ < 0 || current_preset_ >= static_cast<std::int32_t>(presets_.size()))
        return nullptr;
    return &presets_[static_cast<std::size_t>(current_preset_)];
}

void mapping_manager::reserve_ids(const mapping_preset::mapping_map& map)
{
    for (const auto& [type, list] : map)
        for (const mapping_data& m : list)
            if (m.id >= next_mapping_id_)
                next_mapping_id_ = m.id + 1;
}

void mapping_manager::add_mapping(const mapping_data& m)
{
    std::lock_guard lock(mutex_);
    mappings_[m.external_device_type].push_back(m);
    reserve_ids(mappings_);
}

void mapping_manager::add_preset(const mapping_preset& p)
{
    std::lock_guard lock(mutex_);
    presets_.push_back(p);
    reserve_ids(p.mappings);
}

std::vector<mapping_preset> mapping_manager::presets() const
{
    std::lock_guard lock(mutex_);
    return presets_;
}

void mapping_manager::set_current_preset(std::int32_t index)
{
    std::lock_guard lock(mutex_);
    current_preset_ = index;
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
    presets_.clear();
    current_preset_ = -1;
    next_mapping_id_ = 0;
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

void mapping_manager::set_dynamic_mappings_state(const std::string& key, std::int32_t state)
{
    if (key.empty())
        return;
    std::lock_guard lock(mutex_);
    const bool on = state != 0;
    const auto apply = [&](mapping_preset::mapping_map& map) {
        for (auto& [type, list] : map)
            for (mapping_data& m : list)
                if (m.dynamic && m.active != on && target_path(m).find(key) != std::string::npos) {
                    m.active = on;
                    changed_ = true;
                }
    };
    apply(mappings_);
    if (mapping_preset* p = current())
        apply(p->mappings);
}

void mapping_manager::write_mappings_xml(std::ostream& os, const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return;
    std::lock_guard lock(mutex_);
    xml_utils::xml_writer w(os);
    w.begin("mappings");
    const auto copy_in = [&](mapping_preset::mapping_map& map) {
        for (auto& [type, list] : map) {
            // The copies go to the end of the list they were taken from and are not copied again.
            const std::size_t n = list.size();
            for (std::size_t i = 0; i < n; ++i) {
                const auto at = target_path(list[i]).find(from);
                if (at == std::string::npos)
                    continue;
                mapping_data copy = list[i];
                copy.id = next_mapping_id_++;
                copy.local_event.string_id.replace(at, from.size(), to);
                if (copy.dynamic)
                    copy.active = false;
                write_mapping(w, copy);
                list.push_back(std::move(copy));
            }
        }
    };
    copy_in(mappings_);
    for (mapping_preset& p : presets_)
        copy_in(p.mappings);
    w.end("mappings");
    changed_ = true;
}

void mapping_manager::write_item_mappings_xml(std::ostream& os, const std::string& path, std::int32_t item_id)
{
    std::lock_guard lock(mutex_);
    xml_utils::xml_writer w(os);
    w.begin("mappings");
    const auto cut_from = [&](mapping_preset::mapping_map& map) {
        for (auto& [type, list] : map)
            for (auto m = list.begin(); m != list.end();) {
                if (target_path(*m).find(path) == std::string::npos ||
                    (item_id != -1 && m->local_event.id != item_id)) {
                    ++m;
                    continue;
                }
                write_mapping(w, *m);
                m = list.erase(m);
            }
    };
    // An empty path would match every mapping: nothing is cut for it.
    if (!path.empty()) {
        cut_from(mappings_);
        for (mapping_preset& p : presets_)
            cut_from(p.mappings);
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

bool mapping_manager::mappings_changed() const
{
    std::lock_guard lock(mutex_);
    return changed_;
}

void mapping_manager::acknowledge_change()
{
    std::lock_guard lock(mutex_);
    changed_ = false;
}

} // namespace kesa::mapping
