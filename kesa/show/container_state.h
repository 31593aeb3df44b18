// A clip's state block: its kind and every kind-specific setting, with the
// nested blocks (alpha transfer, audio routing, composition, effect sources,
// particle system, colour correction, effect stack, shadow session, marker).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "kesa/color/color_correction_data.h"
#include "kesa/serializable.h"
#include "kesa/timing/time.h"

namespace kesa::media::fx {
class stack_fx;
}
namespace kesa::shadow {
class shadow_engine;
}

namespace kesa::show {

/// The clip kinds by number (the state's `media_mode`).
namespace clip_kind {
inline constexpr std::int32_t empty = 0;
inline constexpr std::int32_t media = 1;
inline constexpr std::int32_t fx_stack = 3;
inline constexpr std::int32_t cue = 5;
inline constexpr std::int32_t input_device = 9;
inline constexpr std::int32_t proxy = 12;
inline constexpr std::int32_t composer = 13;
inline constexpr std::int32_t master = 14;
inline constexpr std::int32_t virtual_projector = 15;
inline constexpr std::int32_t fx_graph = 19;
inline constexpr std::int32_t composition = 20;
inline constexpr std::int32_t shadow_session = 21;
inline constexpr std::int32_t graph_v2 = 22;
inline constexpr std::int32_t marker = 23;
inline constexpr std::int32_t scheduler = 24;
inline constexpr std::int32_t count = 25;
} // namespace clip_kind

/// Takes a clip's alpha from another layer.
struct alpha_transfer {
    double brightness = 0.0;
    double contrast = 1.0;
    double gamma = 1.0;
    std::int32_t source_layer_id = -1;
    bool disable_alpha_transfer = false;
    bool alpha_from_intensity = false;
    bool alpha_invert = false;
    bool show_alpha = false;
};

/// The clip's audio routing.
struct audio_config {
    bool auto_chan = true;
    std::int32_t device_idx = 0;
    std::map<std::int32_t, std::int32_t> channel_map{{-1, 1}};
};

/// What a composition clip plays.
struct composition_state {
    std::int32_t id = -1;
    bool custom = false;
    std::int32_t w = 1280;
    std::int32_t h = 720;
    std::int32_t region = -1;
    bool tc_enable = false;
    std::int32_t tc_id = -1;
};

/// The sources of a stack clip's effects.
struct fx_sources {
    std::int32_t fxtid = -1;
    std::map<std::int32_t, std::int32_t> fxtsrcs;
    std::set<std::int64_t> unlinked_sources;
};

/// The "Graph V2" block (no content of its own).
struct graph_v2_state {};

/// A particle system clip's sources.
struct particle_system_state {
    std::int32_t psid = -1;
    std::int32_t vcid = -1;
    std::map<std::int32_t, std::int32_t> tsid;
    std::map<std::int32_t, std::int32_t> prim_src_id;
};

/// A marker clip's record.
class marker_state : public serializable<marker_state> {
public:
    virtual ~marker_state() = default;
    std::int32_t id = 0;
    std::int32_t sub_id = 0;
    std::string notes = "Notes";
};

/// A shadow session clip's session, stretch and playback engine. Copies
/// carry only the engine's masks and option; the rest of the engine is new.
struct shadow_session_state {
    shadow_session_state();
    shadow_session_state(const shadow_session_state& o);
    shadow_session_state& operator=(const shadow_session_state& o);
    ~shadow_session_state();

    std::int32_t s_id = -1;
    timing::time s_os;
    timing::time s_oe;
    std::unique_ptr<shadow::shadow_engine> engine;
};

/// The clip state block. Owns its effect stack; its colour-correction entry
/// is registered with the colour-correction service for as long as the
/// state lives, and a copy gets an entry of its own.
class container_state {
public:
    container_state();
    container_state(const container_state& o);
    container_state& operator=(const container_state& o);
    ~container_state();

    /// Sets the kind: raises `media_mode_changed` when it differs; kind 3
    /// gets a new empty effect stack, any other kind loses its stack.
    void set_media_mode(std::int32_t kind);
    /// Sets the media name; raises `media_mode_changed` when it differs.
    void set_media_name(const std::string& name);
    /// Sets the effect name; raises `media_mode_changed` when it differs.
    void set_fx_name(const std::string& name);

    std::int32_t media_mode = 0;
    double cmix = 0.0;
    double auto_scroll = 0.0;
    double fade_in = 0.0;
    double fade_out = 0.0;
    double fade_factor = 1.0;
    double preload = 0.0;
    std::string media_name;
    std::string file_extension = ".mov";
    std::string fx_name;
    std::int32_t fx_src_1 = -1;
    std::int32_t fx_src_2 = -1;
    std::int32_t proxy_source_output_index = 0;
    bool proxy_draw_only_in_composer = false;
    bool mlp = false;
    std::int32_t cue_id = -1;
    std::int32_t sequence_id = -1;
    std::int32_t input_id = -1;
    std::int32_t virtual_projector_id = -1;
    timing::time offset_start;
    timing::time offset_end;
    /// A held in or out point stays where it is when the clip is trimmed or
    /// changes kind.
    bool offset_start_held = false;
    bool offset_end_held = false;
    std::string hostname;
    std::string password;
    std::int32_t pid = 1;
    std::array<double, 4> cc_v2{0.3, 0.3, 0.3, 1.0};
    std::unique_ptr<media::fx::stack_fx> fxs;
    fx_sources fxts;
    graph_v2_state gv2s;
    particle_system_state pss;
    alpha_transfer cats;
    std::shared_ptr<color_correction_data> cccs;
    composition_state comst;
    audio_config apst;
    shadow_session_state sss;
    marker_state ms;
    std::int32_t playlist_id = -1;
    bool virtual_projector_shadows = false;
    double virtual_projector_normal_shading = 0.0;
    double virtual_projector_inner_fade = 0.0;
    double virtual_projector_outer_fade = 0.0;
    double virtual_projector_vertex_clipping = 0.0;
    bool virtual_projector_flag = false;
    bool media_mode_changed = false;
    bool lock_in_point = false;
    bool lock_out_point = false;
    bool lock_duration = false;
    bool unwritten_a = false;
    bool unwritten_b = true;
    std::int32_t linked_fixture_id = -1;
    std::int64_t stamp = 0;

private:
    void copy_fields(const container_state& o);
};

} // namespace kesa::show
