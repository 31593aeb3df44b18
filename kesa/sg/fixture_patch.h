// A lighting console's fixture patch as the DMX side parses it (grandMA2 or
// grandMA3), and its import into the scene: one null for the file, one per
// layer, one per multi-instance fixture, one moving light per instance.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa {
class undoable_object;
}

namespace kesa::sg {

class primitive;
class sg_ui;

/// Offset from the editor's widget id base of the item whose event 42
/// refreshes the scene panels after an import.
constexpr std::int32_t scene_panels_refresh_offset = 14000;
constexpr std::int32_t scene_panels_refresh_event = 42;

/// A grandMA3 fixture; DMX addresses are absolute (universe x 512 +
/// channel + 1).
struct ma3_fixture {
    std::string name;
    std::int32_t fixture_id = -1;
    std::int32_t type_number = 0;
    std::string layer;
    vec3 position{0.0, 0.0, 0.0};
    vec3 rotation{0.0, 0.0, 0.0};
    vec3 scale{1.0, 1.0, 1.0};
    std::vector<std::int32_t> addresses;
    bool option_a = false;
    bool option_b = false;
    std::vector<ma3_fixture> sub_fixtures;
};

struct ma3_layer {
    std::vector<ma3_fixture> fixtures;
};

using ma3_layer_map = std::map<std::string, ma3_layer>;

struct ma2_instance {
    std::int32_t instance = 0;
    std::vector<std::int32_t> addresses;
    vec3 position{0.0, 0.0, 0.0};
    vec3 rotation{0.0, 0.0, 0.0};
    vec3 scale{1.0, 1.0, 1.0};
};

struct ma2_fixture {
    std::string name;
    std::int32_t fixture_id = -1;
    std::int32_t type_number = 0;
    std::string profile;
    std::vector<ma2_instance> instances;
};

struct ma2_layer {
    std::string name;
    std::vector<ma2_fixture> fixtures;
};

struct ma2_patch {
    std::string name;
    std::vector<ma2_layer> layers;
};

/// What the import needs of the DMX side: the patch parser, fixture
/// profiles and the patch of tracking fixtures. The DMX manager installs
/// itself; without it nothing is imported.
class fixture_patch_interface {
public:
    virtual ~fixture_patch_interface() = default;
    /// Fills one of the two results; false (with the parser's error in the
    /// log) for a file that is neither.
    virtual bool import_ma_patch(const std::string& path, ma2_patch& ma2, ma3_layer_map& ma3) = 0;
    /// The profile name of a fixture type number; empty when none.
    virtual std::string get_fixture_profile_name(std::int32_t type_number) = 0;
    virtual void add_tracker_patch(std::int32_t fixture_id, const std::string& profile, std::int32_t universe,
                                   std::int32_t channel) = 0;
    virtual void set_fixture_options(std::int32_t fixture_id, bool option_a, bool option_b) = 0;
    virtual void apply_current_preset() = 0;

    static fixture_patch_interface* get();
    static void set(fixture_patch_interface* dmx);
};

/// A moving light named after the fixture, placed at the given transform
/// and steering DMX fixture `fixture_id`; a missing profile is reported.
std::shared_ptr<primitive> create_moving_light(const std::string& fixture_name, const std::string& profile,
                                               std::int32_t type_number, std::int32_t fixture_id,
                                               std::int32_t instance, const std::vector<std::int32_t>& addresses,
                                               const vec3& position, const vec3& rotation, const vec3& scale);

/// Universe and channel (from 0) of an absolute DMX address (from 1);
/// false for an address below 1.
bool decode_dmx_address(std::int32_t address, std::int32_t& universe, std::int32_t& channel);

/// The layers of a grandMA3 patch under `parent`, sub-fixtures below their
/// moving light; tracking fixtures patch the enclosing moving light instead.
void build_fixture_layers(sg_ui& editor, const ma3_layer_map& layers, primitive& parent);

/// Imports the patch file into the editor's scene as one new subtree. The
/// whole scene goes on the undo stack first (under `undo_owner`, when it and
/// the undo manager record), even when the file then proves unreadable;
/// after an import the scene panels' refresh event is queued.
void import_fixture_patch(sg_ui& editor, const std::string& path, undoable_object* undo_owner);

} // namespace kesa::sg
