#include "kesa/sg/import_model_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <utility>

#include "kesa/log_stream.h"
#include "kesa/sg/fbx_loader.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_serializers.h"
#include "kesa/sg/obj_file_data.h"
#include "kesa/sg/vec3_ops.h"

namespace kesa::sg {

namespace {

std::string lower_extension(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool read_obj(const std::string& path, model_3d& mesh)
{
    std::ifstream is(path, std::ios::binary);
    if (!is) {
        log_error() << "OBJ reader : cannot open " << path;
        return false;
    }
    obj_file_data obj;
    if (!obj.parse(is)) {
        log_error() << "OBJ reader : a face index lies outside its list in " << path;
        return false;
    }
    build_obj_mesh(obj, mesh);
    return true;
}

// Polygons are drawn as fans from their first corner, which is right only
// for convex ones: a face with a corner that turns against the face's normal
// is split into triangles.
void triangulate_concave_faces(model_3d& mesh)
{
    const std::int32_t faces = mesh.face_count();
    for (std::int32_t f = 0; f < faces; ++f) {
        if (mesh.face_corner_count(f) <= 3)
            continue;
        const vec3 n = mesh.face_normal(f);
        for (std::int32_t h : mesh.face_halfedges(f)) {
            const vec3 c = mesh.corner_normal(h);
            if (detail::dot(n, c) < -1e-8) {
                mesh.triangulate_concave_face(f);
                break;
            }
        }
    }
    for (const auto& child : mesh.children())
        triangulate_concave_faces(*child);
}

} // namespace

void build_obj_mesh(const obj_file_data& obj, model_3d& mesh)
{
    for (const auto& p : obj.positions)
        mesh.add_vertex(vec3{p[0], p[1], p[2]});
    for (const auto& n : obj.normals)
        mesh.normals_.push_back(vec3{n[0], n[1], n[2]});
    for (const auto& t : obj.tex_coords)
        mesh.tex_coords_.push_back(vec3{t[0], t[1], 0.0});
    for (const obj_face& face : obj.faces) {
        std::vector<std::int32_t> corners;
        for (std::uint64_t v : face.vertex_indices)
            corners.push_back(static_cast<std::int32_t>(v - 1));
        const std::int32_t f = mesh.add_face(corners);
        if (f < 0)
            continue;
        // Indices the entry gave, corner by corner; a face whose entries
        // leave some out keeps -1 there.
        const auto halfedges = mesh.face_halfedges(f);
        for (std::size_t i = 0; i < halfedges.size(); ++i) {
            if (i < face.normal_indices.size() && face.normal_indices.size() == halfedges.size())
                mesh.normal_index(halfedges[i]) = static_cast<std::int32_t>(face.normal_indices[i] - 1);
            if (i < face.tex_coord_indices.size() && face.tex_coord_indices.size() == halfedges.size())
                mesh.tex_coord_index(halfedges[i]) = static_cast<std::int32_t>(face.tex_coord_indices[i] - 1);
        }
    }
}

bool import_model_file(const std::string& path, model_3d& mesh)
{
    if (path.empty())
        return false;
    mesh.clear();
    const std::string ext = lower_extension(path);
    bool ok = false;
    if (ext == ".obj")
        ok = read_obj(path, mesh);
    else if (ext == ".fbx" || ext == ".3ds")
        ok = fbx_load(path, mesh, path.find("flat") != std::string::npos); // "stage_flat.fbx" loads as one mesh
    else {
        using reader = bool (*)(const std::string&, model_3d&);
        static const std::pair<const char*, reader> readers[] = {
            {".xsi", import_xsi_file}, {".rng", import_xsi_file}, {".idx", import_idx_file},
            {".igs", import_igs_file}, {".led", import_led_file}, {".xml", import_cgpoints_file},
            {".xyz", import_xyz_file}, {".dxf", import_dxf_file},
        };
        for (const auto& [extension, read] : readers)
            if (ext == extension)
                ok = read(path, mesh);
    }
    if (!ok)
        return false;
    triangulate_concave_faces(mesh);
    mesh.update_bounds();
    return true;
}

} // namespace kesa::sg
