// What the scene takes from a .blend file: one mesh per mesh object for the
// mesh library, and the object and collection records from which the scene
// import builds primitives.
#include <cmath>

#include "kesa/sg/blend_file.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/scene_editing.h"

namespace kesa::sg {

std::shared_ptr<model_3d> convert_blender_mesh(const std::string& prefix, const blender_mesh& mesh)
{
    auto m = std::make_shared<model_3d>();
    m->display_name_ = mesh.mesh_name;
    m->name_ = prefix + mesh.mesh_name;
    for (const auto& p : mesh.positions)
        m->add_vertex(vec3{p[0], p[1], p[2]});
    const bool has_uv = !mesh.loop_tex_coords.empty();
    const bool has_normals = !mesh.vertex_normals.empty();
    const auto loop_count = static_cast<std::int64_t>(mesh.loops.size());
    for (const auto& [first, count] : mesh.polygons) {
        // A polygon must name loops that exist, and its loops vertices that
        // exist: anything else is a damaged file, and the face is left out.
        if (count > 0 && (first < 0 || std::int64_t{first} + count > loop_count))
            continue;
        std::vector<std::int32_t> corners;
        bool valid = true;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t v = mesh.loops[static_cast<std::size_t>(first + k)].first;
            if (v < 0 || v >= m->vertex_count())
                valid = false;
            corners.push_back(v);
        }
        if (!valid)
            continue;
        const std::int32_t f = m->add_face(corners);
        if (f < 0)
            continue;
        const std::int32_t start = m->face_halfedge(f);
        if (start < 0)
            continue;
        std::int32_t h = start;
        for (std::int32_t k = 0; h >= 0 && k < count; ++k) {
            const auto loop = static_cast<std::size_t>(first + k);
            if (has_uv && loop < mesh.loop_tex_coords.size()) {
                const auto& t = mesh.loop_tex_coords[loop];
                m->tex_coords_.push_back(vec3{t[0], t[1], t[2]});
                m->tex_coord_index(h) = static_cast<std::int32_t>(m->tex_coords_.size() - 1);
            }
            const auto v = static_cast<std::size_t>(mesh.loops[loop].first);
            if (has_normals && v < mesh.vertex_normals.size()) {
                const auto& n = mesh.vertex_normals[v];
                m->normals_.push_back(vec3{n[0], n[1], n[2]});
                m->normal_index(h) = static_cast<std::int32_t>(m->normals_.size() - 1);
            }
            h = m->next(h);
            if (h == start)
                break;
        }
    }
    m->update_bounds();
    return m;
}

std::vector<std::shared_ptr<model_3d>> load_blend_models(const std::string& path)
{
    const blend_file file(path);
    std::vector<std::shared_ptr<model_3d>> meshes;
    for (const auto& object : file.objects())
        if (object->kind == 1)
            meshes.push_back(convert_blender_mesh(file.file_name() + "|", static_cast<const blender_mesh&>(*object)));
    return meshes;
}

namespace {

// The records the scene import builds its primitives from.
bool read_blend_records(const std::string& model_name, std::vector<model_node_record>& objects,
                        std::vector<model_collection_record>& collections)
{
    const blend_file file(model_name);
    if (file.blocks().empty())
        return false;
    for (const auto& o : file.objects()) {
        model_node_record r;
        r.name = o->name;
        r.kind = o->kind;
        r.position = vec3{o->location[0], o->location[1], o->location[2]};
        r.scale = vec3{o->scale[0], o->scale[1], o->scale[2]};
        r.rotation = vec3{o->rotation[0], o->rotation[1], o->rotation[2]};
        r.visible = o->visible;
        r.parent_name = o->parent_name;
        if (o->kind == 1) {
            r.mesh_name = static_cast<const blender_mesh&>(*o).mesh_name;
        } else if (o->kind == 2) {
            const auto& c = static_cast<const blender_camera&>(*o);
            r.fovy = c.fov_y;
            r.lens_shift = vec2{c.shift_x, c.shift_y};
        }
        objects.push_back(std::move(r));
    }
    for (const auto& c : file.collections())
        collections.push_back(model_collection_record{c->name, c->children, c->objects});
    return true;
}

// The scene import learns of the reader when this library is loaded.
const bool registered = [] {
    set_blend_file_reader(read_blend_records);
    return true;
}();

} // namespace

} // namespace kesa::sg
