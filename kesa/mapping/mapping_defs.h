// The records of the parameter mapping: the local and external side of a
// binding, one binding, and a named set of bindings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kesa/static_tables.h"

namespace kesa {

class auto_parameter;

/// The local side of a mapping: which toolkit item, its range and value.
struct local_event_data {
    std::string name;
    std::int32_t id = -1;
    std::string string_id;
    std::int32_t item_type = 0;
    std::int32_t event_type = -1;
    double value = 0.0;
    double last_external_value = 0.0;
    double min_value = 0.0;
    double max_value = 0.0;
    double rescale_min = 0.0;
    double rescale_max = 0.0;
    double list_caller_id = -1.0;
    std::vector<std::int32_t> l_values;
    std::vector<std::int32_t> held_values; ///< held in memory only, never written
};

namespace mapping {

/// The external side of a mapping: which control, its range and the mapping mode.
struct external_event_data {
    double value = 0.0;
    double min_value = 0.0;
    double max_value = 0.0;
    double rescale_min = 0.0;
    double rescale_max = 0.0;
    std::int32_t mapping_mode = 0;
    std::map<std::int32_t, std::shared_ptr<auto_parameter>> parameters;
    std::map<std::string, std::string> tags;
};

} // namespace mapping

/// One binding of an external control to a local item.
struct mapping_data {
    std::int32_t id = -1;
    std::string external_device_type = no_type_text;
    local_event_data local_event;
    mapping::external_event_data external_event;
    bool dynamic = false;
    bool active = true; ///< held in memory only
};

/// A named set of bindings grouped by external device type.
struct mapping_preset {
    using mapping_map = std::map<std::string, std::vector<mapping_data>>;

    mapping_preset() = default;
    /// Copies the bindings; the next binding id is one more than the largest
    /// id among them, or 0 when there is none (or none above -1).
    mapping_preset(std::string name, std::int32_t id, const mapping_map& mappings);

    /// The next binding id, counted on (a counter read at the largest id
    /// stays there rather than overflow).
    std::int32_t take_mapping_id();

    mapping_map mappings;
    std::string name;
    std::int32_t id = -1;
    std::int32_t next_generate_mapping_data_id = 0;
};

} // namespace kesa
