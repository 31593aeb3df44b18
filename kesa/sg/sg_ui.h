// The scene editor, as far as the scene graph needs it: it is built inside
// the scene graph and then told which scene it edits.
#pragma once

#include "kesa/sg/scene_graph_member.h"

namespace kesa::sg {

class sg_ui : public scene_graph_member {};

} // namespace kesa::sg
