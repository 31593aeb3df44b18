// The process-wide store of parameter mappings as the show reaches it: a
// mapping knows its local target by a text path (the local item's string
// id), and the show switches, copies, writes out and removes mappings by the
// part of that path that names one of its items.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/mapping/mapping_defs.h"

namespace kesa::mapping {

class mapping_manager {
public:
    static mapping_manager& instance();

    mapping_manager(const mapping_manager&) = delete;
    mapping_manager& operator=(const mapping_manager&) = delete;

    /// Adds a binding to the global list under its external device type.
    void add_mapping(const mapping_data& m);
    /// Every binding of the global list, device types in name order.
    std::vector<mapping_data> mappings() const;
    /// Adds a preset of bindings.
    void add_preset(const mapping_preset& p);
    /// Copies of the presets, in the order they were added.
    std::vector<mapping_preset> presets() const;
    /// Selects the preset whose bindings follow the global ones; -1 for none.
    void set_current_preset(std::int32_t index);
    /// Drops every binding and preset and raises the reset flag.
    void clear();

    /// Sets the active state of every mapping whose target path contains `text`.
    void set_mappings_active(const std::string& text, bool state);
    /// Sets the runtime flag of every dynamic binding (global and current
    /// preset) whose target path holds `key`; nothing for an empty key.
    void set_dynamic_mappings_state(const std::string& key, std::int32_t state);
    /// Adds, for every binding (global and presets) whose target path holds
    /// `from`, a copy with a new id and `from` replaced by `to`, and writes the
    /// copies as "<mappings>". Nothing when either key is empty.
    void write_mappings_xml(std::ostream& os, const std::string& from, const std::string& to);
    /// Writes "<mappings>" holding every mapping, global or in a preset,
    /// whose target path contains `path` (and whose local item id is
    /// `item_id`, unless -1) and removes them from the store. An empty path
    /// cuts nothing.
    void write_item_mappings_xml(std::ostream& os, const std::string& path, std::int32_t item_id);

    /// Whether the mappings were reset since the last acknowledgement.
    bool mappings_were_reset() const;
    void acknowledge_reset();
    /// Whether a switch or a copy changed the mappings since the last acknowledgement.
    bool mappings_changed() const;
    void acknowledge_change();

private:
    mapping_manager() = default;

    mapping_preset* current();
    /// Keeps new ids above every id the store holds.
    void reserve_ids(const mapping_preset::mapping_map& map);

    mutable std::recursive_mutex mutex_;
    mapping_preset::mapping_map mappings_;
    std::vector<mapping_preset> presets_;
    std::int32_t current_preset_ = -1;
    std::int32_t next_mapping_id_ = 0;
    bool reset_ = false;
    bool changed_ = false;
};

} // namespace kesa::mapping
