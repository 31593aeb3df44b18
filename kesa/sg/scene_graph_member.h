// The back reference that the scene graph's services receive once the scene
// graph is built.
#pragma once

namespace kesa::sg {

class scene_graph;

class scene_graph_member {
public:
    void set_scene_graph(scene_graph* sg) { sg_ = sg; }
    scene_graph* get_scene_graph() const { return sg_; }

private:
    scene_graph* sg_ = nullptr;
};

} // namespace kesa::sg
