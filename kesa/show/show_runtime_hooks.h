// The calls a layer makes into subsystems that are not part of the show
// model (cues, recorded control data, the clip editor, the media path lookup
// and the per-frame media update). Each subsystem installs
// its handler when it is built; an empty handler makes the step do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kesa/timing/time.h"

namespace kesa::show {

class layer;
class layer_container;

struct show_runtime_hooks {
    /// Runs a cue's events (`cue_interface::execute_cue` (id, 1)).
    std::function<void(std::int32_t cue_id)> execute_cue;
    /// Reads a shadow session's recorded events at a time inside the clip.
    std::function<void(std::int32_t session_id, const timing::time& t)> read_shadow_session;
    /// The clip editor's per-frame step for a layer's current clip.
    std::function<void(layer&, layer_container&)> on_container_active;
    /// The per-frame media update of a layer's current media clip.
    std::function<void(layer&)> update_media;
    /// The file of a media name (empty when unknown). Without a handler the
    /// name itself is the path.
    std::function<std::string(const std::string& media_name)> media_path;
};

/// The process-wide hooks (main thread).
show_runtime_hooks& runtime_hooks();

} // namespace kesa::show
