#include "kesa/sg/modeling_panel.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <sstream>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/log_stream.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/vision/sparse_icp.h"

namespace kesa::sg {

namespace {

// Nearest neighbours each vertex normal is estimated from.
constexpr std::size_t normal_neighbours = 40;
constexpr int new_primitives_event_type = 42;

std::shared_ptr<model_3d> library_mesh_with_faces(const primitive& p)
{
    if (!p.is_type_of(object_type))
        return nullptr;
    auto mesh = model_library::instance().find_model(p.get_model_name());
    return mesh && mesh->face_count() > 0 ? mesh : nullptr;
}

std::shared_ptr<primitive> new_primitive(std::int32_t type, const std::string& model_name, const std::string& label)
{
    auto p = scene_graph::create_primitive(static_cast<std::uint32_t>(type), model_name);
    if (!p)
        return nullptr;
    p->set_label(label);
    p->invalidate_caches();
    return p;
}

std::int32_t find_root(std::vector<std::int32_t>& parent, std::int32_t x)
{
    while (parent[static_cast<std::size_t>(x)] != x) {
        parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
        x = parent[static_cast<std::size_t>(x)];
    }
    return x;
}

// Faces sharing an edge (by its two vertices, either direction) belong to
// one component; components are numbered by their lowest face and list
// their faces in order.
std::vector<std::vector<std::int32_t>> face_components(const std::vector<std::vector<std::int32_t>>& faces)
{
    std::vector<std::int32_t> parent(faces.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> edge_owner;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const auto& ring = faces[f];
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const std::int32_t a = ring[k];
            const std::int32_t b = ring[(k + 1) % ring.size()];
            const auto key = std::minmax(a, b);
            const auto [it, fresh] = edge_owner.emplace(std::make_pair(key.first, key.second), static_cast<std::int32_t>(f));
            if (fresh)
                continue;
            const std::int32_t ra = find_root(parent, it->second);
            const std::int32_t rb = find_root(parent, static_cast<std::int32_t>(f));
            parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
        }
    }
    std::vector<std::vector<std::int32_t>> out;
    std::map<std::int32_t, std::size_t> index_of_root;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const std::int32_t r = find_root(parent, static_cast<std::int32_t>(f));
        const auto [it, fresh] = index_of_root.emplace(r, out.size());
        if (fresh)
            out.emplace_back();
        out[it->second].push_back(static_cast<std::int32_t>(f));
    }
    return out;
}

} // namespace

modeling_panel::modeling_panel(scene_graph& scene, int base_id) : scene_(scene), base_id_(base_id)
{
    export_writer_ = [](std::ostream& os, const std::vector<primitive*>& primitives) {
        for (primitive* p : primitives)
            p->save(os, true);
    };
    event_sink_ = [](int type, int id, const std::string& text) {
        kglui::event e(type, id);
        e.s_value = text;
        kglui::kglui_interface::instance().dispatch_event(std::move(e));
    };
}

void modeling_panel::handle_event(int control_id, bool network_event, int value)
{
    if (network_event)
        return;
    const int offset = control_id - base_id_;
    if (offset == partition_mesh_offset)
        partition_mesh();
    else if (offset == merge_mesh_offset)
        merge_mesh();
    else if (offset == duplicate_mesh_offset)
        duplicate_mesh();
    else if (offset == uv_map_type_offset)
        uv_map_type_ = value;
}

void modeling_panel::post_new_primitives(const std::vector<primitive*>& primitives)
{
    std::ostringstream os;
    if (export_writer_)
        export_writer_(os, primitives);
    if (event_sink_)
        event_sink_(new_primitives_event_type, base_id_ + new_primitives_offset, os.str());
}

void modeling_panel::duplicate_mesh()
{
    for (primitive* p : scene_.get_selected_primitives()) {
        primitive* target = nullptr;
        if (p->is_type_of(depth_sensor_type)) {
            target = scene_.add_primitive("", nullptr);
            if (target) {
                target->set_label(p->get_label() + " dup");
                target->invalidate_caches();
            }
        } else if (!p->is_type_of(object_type)) {
            continue;
        }
        const auto source = p->get_model();
        if (!source)
            continue;
        if (!target)
            target = scene_.duplicate_primitive(p->get_id(), -1);
        if (!target)
            continue;
        auto mesh = std::make_shared<model_3d>();
        mesh->append(*source, affine3x4{});
        mesh->name_ = mesh->display_name_ = target->get_label() + ".obj";
        target->set_model_name(mesh->name_, false);
        mesh_created_.emit(*mesh);
        post_new_primitives({target});
    }
}

void modeling_panel::merge_mesh()
{
    const auto selected = scene_.get_selected_primitives();
    if (selected.empty())
        return;
    auto mesh = std::make_shared<model_3d>();
    std::string name;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const auto source = library_mesh_with_faces(*selected[i]);
        if (!source)
            continue;
        name += selected[i]->get_label();
        if (i + 1 != selected.size())
            name += "_";
        mesh->append(*source, selected[i]->get_world_matrix(false));
    }
    name += ".obj";
    mesh->name_ = mesh->display_name_ = name;
    auto merged = new_primitive(object_type, mesh->name_, mesh->display_name_);
    if (!merged)
        return;
    scene_.add_subtree(merged, true);
    mesh_created_.emit(*mesh);
    post_new_primitives({merged.get()});
}

void modeling_panel::partition_mesh()
{
    for (primitive* p : scene_.get_selected_primitives()) {
        const auto source = library_mesh_with_faces(*p);
        if (!source)
            continue;
        auto group = new_primitive(null_primitive_type, "", p->get_label());
        if (!group)
            continue;
        const model_3d& m = *source;
        std::vector<std::vector<std::int32_t>> faces;
        for (std::int32_t f = 0; f < m.face_count(); ++f) {
            std::vector<std::int32_t> ring;
            for (std::int32_t h : m.face_halfedges(f))
                ring.push_back(m.get_start_vertex(h));
            faces.push_back(std::move(ring));
        }
        const std::vector<vec3>& positions = m.positions();
        const auto normals = vision::estimate_normals(positions, normal_neighbours);
        const auto components = face_components(faces);
        for (std::size_t k = 0; k < components.size(); ++k) {
            auto part = std::make_shared<model_3d>();
            part->name_ = part->display_name_ = p->get_label() + "_" + std::to_string(k) + ".obj";
            std::vector<std::int32_t> used;
            for (std::int32_t f : components[k])
                used.insert(used.end(), faces[static_cast<std::size_t>(f)].begin(), faces[static_cast<std::size_t>(f)].end());
            std::sort(used.begin(), used.end());
            used.erase(std::unique(used.begin(), used.end()), used.end());
            std::map<std::int32_t, std::int32_t> new_index;
            for (std::int32_t v : used) {
                new_index[v] = part->add_vertex(positions[static_cast<std::size_t>(v)]);
                part->normals_.push_back(normals[static_cast<std::size_t>(v)]);
            }
            for (std::int32_t f : components[k]) {
                std::vector<std::int32_t> ring;
                for (std::int32_t v : faces[static_cast<std::size_t>(f)])
                    ring.push_back(new_index[v]);
                const std::int32_t added = part->add_face(ring);
                if (added < 0)
                    continue;
                // A face added onto vertex copies (non-manifold) has no
                // normal of its own in the pool.
                for (std::int32_t h : part->face_halfedges(added))
                    if (part->get_start_vertex(h) < static_cast<std::int32_t>(part->normals_.size()))
                        part->normal_index(h) = part->get_start_vertex(h);
            }
            part->generate_texture_coordinates(uv_map_type_);
            part->update_bounds();
            model_library::instance().add_model(part);
            mesh_created_.emit(*part);
            auto child = new_primitive(object_type, part->name_, part->display_name_);
            if (child)
                group->add_child(child);
        }
        scene_.add_subtree(group, true);
        post_new_primitives({group.get()});
    }
}

} // namespace kesa::sg
