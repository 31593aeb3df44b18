// The LED processor editor, as far as the scene graph builds it: made with a
// reference into the scene editor, then given its scene.
#pragma once

#include "kesa/sg/scene_graph_member.h"

namespace kesa::sg {

class sg_ui;

class led_processor_ui : public scene_graph_member {
public:
    explicit led_processor_ui(sg_ui& editor) : editor_(editor) {}

    sg_ui& editor() const { return editor_; }

private:
    sg_ui& editor_;
};

} // namespace kesa::sg
