// The three operations of the scene editor's modeling panel that make new
// meshes from the meshes of selected objects: Duplicate Mesh (an own copy),
// Merge Mesh (one object in world coordinates) and Partition Mesh (one
// object per connected component, under a new group).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "kesa/signal.h"

namespace kesa::sg {

class model_3d;
class primitive;
class scene_graph;

class modeling_panel {
public:
    /// Offsets of the panel's controls and events from its base id.
    enum control_offset : int {
        partition_mesh_offset = 2710,
        merge_mesh_offset = 2711,
        uv_map_type_offset = 2712,
        duplicate_mesh_offset = 2715,
        new_primitives_offset = 2389,
    };
    /// Writes the exchange form of the primitives (the primitive export
    /// writer); the default writes each primitive's own element with its
    /// children.
    using export_writer = std::function<void(std::ostream&, const std::vector<primitive*>&)>;
    /// Sends a toolkit event (type, control id, text); the default hands it
    /// to the toolkit interface's dispatch.
    using event_sink = std::function<void(int, int, const std::string&)>;

    modeling_panel(scene_graph& scene, int base_id);

    void duplicate_mesh();
    void merge_mesh();
    void partition_mesh();
    /// Dispatches the export of the primitives as the event of type 42 with
    /// id base + 2389, so that other servers re-create the result.
    void post_new_primitives(const std::vector<primitive*>& primitives);
    /// Runs the operation of a local button event; events received from
    /// another server do nothing here.
    void handle_event(int control_id, bool network_event, int value);

    scene_graph& scene_;
    int base_id_ = 0;
    /// 1 planar, 2 cylindrical, 3 spherical (the "UV Map Type" entries).
    int uv_map_type_ = 1;
    /// Every mesh these operations create.
    signal<model_3d&> mesh_created_;
    export_writer export_writer_;
    event_sink event_sink_;
};

} // namespace kesa::sg
