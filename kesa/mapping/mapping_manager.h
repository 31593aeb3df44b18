// The parameter mapping manager as the show's editing uses it: the global
// bindings and the presets, searched by their local item text.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/mapping/mapping_defs.h"

namespace kesa {

/// The process's bindings of external controls to local items.
class mapping_manager {
public:
    /// The singleton, made on first use.
    static mapping_manager& instance();

    /// Sets the runtime flag of every dynamic binding (global and current
    /// preset) whose local item text holds `key`; nothing for an empty key.
    void set_dynamic_mappings_state(const std::string& key, std::int32_t state);
    /// Adds, for every binding whose local item text holds `from`, a copy
    /// with a new id and `from` replaced by `to`; writes the copies as
    /// "<mappings>" text. Nothing when either key is empty.
    void write_mappings_xml(std::ostream& os, const std::string& from, const std::string& to);

    /// Every binding, global ones first, then each preset's.
    std::vector<mapping_data*> all_mappings();

    mapping_preset::mapping_map global_mappings;
    std::vector<mapping_preset> presets;
    std::int32_t current_preset = -1;
    std::int32_t next_mapping_id = 0;
    bool changed = false;

private:
    mapping_preset* current();
};

} // namespace kesa
