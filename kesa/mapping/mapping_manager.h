// The process-wide store of parameter mappings as the show reaches it: a
// mapping knows its local target by a text path (the local item's string
// id), and the show switches, copies, writes out and removes mappings by the
// part of that path that names one of its items.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/mapping/mapping_defs.h"
#include "kesa/signal.h"

namespace kesa::mapping {

class mapping_manager {
public:
    static mapping_manager& instance();

    mapping_manager(const mapping_manager&) = delete;
    mapping_manager& operator=(const mapping_manager&) = delete;

    /// Adds a binding to the global preset under its external device type;
    /// a binding without an id (-1) takes the preset's next one.
    void add_mapping(const mapping_data& m);
    /// Every binding of the global preset, device types in name order.
    std::vector<mapping_data> mappings() const;
    /// A copy of the global preset ("Global Mappings", id 0).
    mapping_preset global_preset() const;
    /// Adds a preset of bindings.
    void add_preset(const mapping_preset& p);
    /// Copies of the presets, in the order they were added.
    std::vector<mapping_preset> presets() const;
    /// Selects by id the preset whose bindings follow the global ones; 0 (the
    /// global preset itself) or an id no preset has selects none.
    void set_current_preset_id(std::int32_t id);
    std::int32_t current_preset_id() const;
    std::int32_t next_generate_preset_id() const;
    /// The size of the panel's mapping area (width, height).
    std::array<std::int32_t, 2> mapping_widget_size() const;
    /// Drops every binding and preset, returns the persisted fields to their
    /// defaults and raises the reset flag.
    void clear();

    /// Writes the "<mapping_manager>" element: the current preset id, the
    /// preset id counter, the global preset, the mapping area size and the
    /// presets in order.
    std::ostream& write_xml(std::ostream& os) const;
    /// Reads a "<mapping_manager>" (or older "<mappable_io_module_manager>")
    /// element into the manager: the presets are replaced, the global
    /// preset's bindings only when its element is present. Afterwards the
    /// panel refresh, device sync, change and legacy-tag requests are raised
    /// and the change signal is emitted. When the next token opens neither, nothing
    /// is read and the stream is left where it was.
    void read_xml(std::istream& is);

    /// Told after a read replaced the mappings.
    signal<> change_signal;
    void notify_changed() { change_signal.emit(); }

    /// Sets the active state of every mapping whose target path contains `text`.
    void set_mappings_active(const std::string& text, bool state);
    /// Sets the runtime flag of every dynamic binding (global and current
    /// preset) whose target path holds `key`; nothing for an empty key.
    void set_dynamic_mappings_state(const std::string& key, std::int32_t state);
    /// Adds, for every binding (global and presets) whose target path holds
    /// `from`, a copy with its preset's next id and `from` replaced by `to`,
    /// and writes the copies as "<mappings>" (an empty fragment when either
    /// key is empty).
    void write_mappings_xml(std::ostream& os, const std::string& from, const std::string& to);
    /// Writes "<mappings>" holding every mapping, global or in a preset,
    /// whose target path contains `path` (and whose local item id is
    /// `item_id`, unless -1) and removes them from the store. An empty path
    /// cuts nothing.
    void write_item_mappings_xml(std::ostream& os, const std::string& path, std::int32_t item_id);

    /// Whether the mappings were reset since the last acknowledgement.
    bool mappings_were_reset() const;
    void acknowledge_reset();
    /// Whether a switch or a read changed the mappings since the last acknowledgement.
    bool mappings_changed() const;
    void acknowledge_change();

    /// Requests the next per-frame update serves: rebuild the panel, send
    /// every mapped value to its device, convert legacy tags.
    bool refresh_requested() const;
    bool sync_requested() const;
    bool legacy_check_pending() const;

private:
    mapping_manager();

    mapping_preset* current();
    void reset_persisted_fields();

    mutable std::recursive_mutex mutex_;
    mapping_preset global_;
    std::vector<mapping_preset> presets_;
    std::int32_t current_preset_id_ = 0;
    std::int32_t next_generate_preset_id_ = 1;
    std::array<std::int32_t, 2> mapping_widget_size_{1004, 150};
    bool reset_ = false;
    bool changed_ = false;
    bool refresh_requested_ = false;
    bool sync_requested_ = false;
    bool legacy_check_pending_ = true;
};

} // namespace kesa::mapping
