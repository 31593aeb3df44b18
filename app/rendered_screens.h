// Which screens of the current sequence this server renders, by its role in
// the cluster: a controller renders every screen, a display the screens its
// own outputs show, a Dravel server none of the screens bound to the scene.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kesa {

class sivrel_model;

/// The ids of the scene primitives that the projector (a display primitive
/// id) shows. By default the objects its current key lights (its
/// visibility list); a source installed here answers instead (null puts
/// the default back).
using projector_screens_source = std::function<std::vector<std::int32_t>(std::int32_t projector_id)>;
void set_projector_screens_source(projector_screens_source source);

/// The render list of this server's role: roles 0 and 4 every primitive of
/// the scene, role 3 none, roles 1 and 2 what each local output's projector
/// shows, in output order.
std::vector<std::int32_t> rendered_screen_ids(sivrel_model& model);

/// Hands the render list to the show's current sequence (before each show render).
void update_rendered_screens(sivrel_model& model);

} // namespace kesa
