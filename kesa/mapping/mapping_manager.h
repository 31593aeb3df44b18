// The process-wide store of parameter mappings as the show reaches it: a
// mapping knows its local target by a text path (the local item's string
// id), and the show switches, writes out and removes mappings by the part of
// that path that names one of its items.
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

    /// Adds a binding under its external device type.
    void add_mapping(const mapping_data& m);
    /// Every binding, device types in name order.
    std::vector<mapping_data> mappings() const;
    /// Drops every binding and raises the reset flag.
    void clear();

    /// Sets the active state of every mapping whose target path contains `text`.
    void set_mappings_active(const std::string& text, bool state);
    /// Writes "<mappings>" holding every mapping whose target path contains
    /// `path` (of the device type at `device_index` in name order, of every
    /// device for -1) and removes them from the store.
    void write_item_mappings_xml(std::ostream& os, const std::string& path, std::int32_t device_index);

    /// Whether the mappings were reset since the last acknowledgement.
    bool mappings_were_reset() const;
    void acknowledge_reset();

private:
    mapping_manager() = default;

    mutable std::recursive_mutex mutex_;
    mapping_preset::mapping_map mappings_;
    bool reset_ = false;
};

} // namespace kesa::mapping
