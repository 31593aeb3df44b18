// Constant vocabularies of the framework shared by several components: the
// global key bindings, the clip kind names, the "No Type" text and the lock
// of the media encoders.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

namespace kesa {

/// One key binding: a key name in a context.
struct key_binding {
    const char* key;
    const char* context;
    std::int32_t value;
};

/// The eighteen bindings of the "Global" context.
extern const std::array<key_binding, 18> global_key_bindings;

/// The registry value that names the install folder, as the Host Keeper
/// program is started with it ("InstallDir").
extern const char* const host_keeper_install_dir;

/// Names of the clip kinds of the show model, by kind number (0 to 24).
extern const std::array<const char*, 25> clip_kind_names;

/// What the mapping manager shows for an item or device without a type.
extern const char* const no_type_text;

/// An RGBA colour of the shared constants.
using rgba_constant = std::array<double, 4>;

/// Full red and cyan, each at alpha 0.8: the time line's, regions' and
/// keyframe editor's colours.
extern const rgba_constant red_alpha_08;
extern const rgba_constant cyan_alpha_08;

/// The three data type names: "Scalar", "Texture", "Voxel".
extern const std::array<const char*, 3> data_type_names;

/// The keys of the display-identification options in the scene's
/// display-options element.
extern const std::array<const char*, 12> display_ident_option_keys;

/// Held by the media encoders around their set-up and use.
std::recursive_mutex& encoder_mutex();

} // namespace kesa
