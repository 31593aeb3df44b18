// The editing operations on the scene tree that are not members of the
// scene graph: names of copies, moving primitives before, after or into
// another, and the primitives built from the objects of an imported model
// file (one record per object of the file).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class primitive;

/// One object of an imported model file.
struct model_node_record {
    std::string name;
    std::int32_t kind = 0; ///< 1 mesh, 2 camera, any other an empty node
    vec3 position{0.0, 0.0, 0.0};
    vec3 scale{1.0, 1.0, 1.0};
    vec3 rotation{0.0, 0.0, 0.0}; ///< Euler angles, degrees
    bool visible = true;
    std::string mesh_name;
    double fovy = 53.0;
    vec2 lens_shift{0.0, 0.0};
    std::string parent_name; ///< empty: none
};

/// A collection of an imported model file: its child collections and the
/// objects it lists, by name.
struct model_collection_record {
    std::string name;
    std::vector<std::string> children;
    std::vector<std::string> objects;
};

/// Reads the objects and collections of a model file of the Blender kind
/// by its model name; installed by the model import, false when it cannot.
using blend_file_reader = std::function<bool(const std::string& model_name, std::vector<model_node_record>& objects,
                                             std::vector<model_collection_record>& collections)>;
void set_blend_file_reader(blend_file_reader reader);
const blend_file_reader& get_blend_file_reader();

/// "Projector 1" gives "Projector 2", "Projector" gives "Projector 1"; a
/// digit run too long for an int keeps the name and appends the separator
/// and 1; an empty name gives the separator and 1.
std::string next_copy_name(const std::string& name, char separator);

/// Moves the primitives of `ids` (found below `root`) into `target` (as its
/// first children) or before or after it, keeping their order; ancestors
/// win over their descendants in the list. False, changing nothing, when
/// the target is not below the root or lies inside a primitive to move; a
/// target among the primitives to move stays where it is.
bool move_primitives(primitive* root, const std::vector<std::int32_t>& ids, std::int32_t target_id, bool after,
                     bool into);

/// One imported object as an object (meshes), a virtual camera (cameras) or
/// a null, placed, labelled and shown as the record says.
std::shared_ptr<primitive> create_primitive_from_node(const model_node_record& node, const std::string& prefix);

/// The primitives of a model file's objects, parented as the file says, and
/// one group per collection; the caller attaches those still without parent.
std::vector<std::shared_ptr<primitive>> build_blend_primitives(const std::vector<model_node_record>& objects,
                                                               const std::vector<model_collection_record>& collections,
                                                               const std::string& prefix);

} // namespace kesa::sg
