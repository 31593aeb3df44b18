// The editor's object manipulator, as far as the scene graph builds it: one
// of three, each knowing its scene.
#pragma once

#include "kesa/sg/scene_graph_member.h"

namespace kesa::sg {

class object_manipulator : public scene_graph_member {};

} // namespace kesa::sg
