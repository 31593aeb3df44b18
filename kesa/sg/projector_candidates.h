// The scene objects a projector lights: the ids of its current key's
// visibility list (the current fixture record's, else every view's), which
// the blending and the servers' choice of screens to render both follow.
#pragma once

#include <cstdint>
#include <vector>

namespace kesa::sg {

class projector_animation_key;
class scene_graph;

/// Each id once, in list order. With a current fixture index the current
/// list serves (the fixture record's, else the current view's, else every
/// view's); without one every view's list in turn.
std::vector<std::int32_t> get_candidate_ids(const projector_animation_key& key);

/// `get_candidate_ids` of the current key of the primitive `projector_id`;
/// empty when that id names no projector, camera or moving light.
std::vector<std::int32_t> projector_screen_ids(scene_graph& sg, std::int32_t projector_id);

} // namespace kesa::sg
