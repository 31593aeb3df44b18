// The mesh of the scene: a half-edge polygon mesh whose element data live in
// typed property arrays. Half-edges 2e and 2e+1 are the two sides of edge e
// (opposite = index XOR 1); a half-edge stores its start vertex. Meshes are
// shared through the mesh library and found by name; they draw themselves
// through display lists rebuilt when flagged dirty.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kesa/composite.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/math/quad.h"
#include "kesa/sg/property_array.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class model_3d : public composite<model_3d> {
public:
    struct vertex_connectivity {
        std::int32_t halfedge = -1;
    };
    struct halfedge_connectivity {
        std::int32_t face = -1;
        std::int32_t vertex = -1; ///< start vertex
        std::int32_t next = -1;
        std::int32_t prev = -1;
    };
    struct face_connectivity {
        std::int32_t halfedge = -1;
    };
    struct wedge {
        std::int32_t index = -1;
    };

    model_3d();
    /// Releases its display lists (at once on a thread with a GL context,
    /// else through the release queue that the next drawing drains).
    ~model_3d() override;
    model_3d(const model_3d&) = delete;
    model_3d& operator=(const model_3d&) = delete;

    /// Immediate drawing; `positions`, when given, replaces the stored
    /// positions for the vertex indices below its size.
    virtual void draw(const std::vector<vec3>* positions = nullptr);
    /// Cached drawing through the mesh display list (or the current
    /// animation frame, which then advances).
    virtual void render(const std::vector<vec3>* positions = nullptr);
    /// The vertices as smoothed points, with their colours (/ 255) and, when
    /// there is one per vertex, their texture coordinates; `positions`
    /// replaces the stored positions when given.
    void render_points(const std::vector<vec3>* positions = nullptr);
    /// The layout `render_points` uses: bit 0 colours, bit 1 texture
    /// coordinates.
    int point_layout() const;
    /// One line per face corner along its normal, cached.
    virtual void render_normals(const vec3& colour, double length);

    std::int32_t vertex_count() const { return static_cast<std::int32_t>(vertices_.count_); }
    std::int32_t halfedge_count() const { return static_cast<std::int32_t>(halfedges_.count_); }
    std::int32_t edge_count() const { return static_cast<std::int32_t>(edges_.count_); }
    std::int32_t face_count() const { return static_cast<std::int32_t>(faces_.count_); }

    /// Every element and pool emptied; the standard arrays stay.
    void clear();
    std::int32_t add_vertex(const vec3& p);
    /// Two half-edges a->b and b->a; -1 when a equals b.
    std::int32_t new_edge(std::int32_t a, std::int32_t b);
    /// A polygon through the vertices in order; -1, nothing changed, for
    /// fewer than three vertices, a repeated or unknown vertex or a failed
    /// re-link. A non-manifold insertion goes onto copies of the vertices.
    std::int32_t add_face(const std::vector<std::int32_t>& vertices);
    std::int32_t add_triangle(std::int32_t a, std::int32_t b, std::int32_t c) { return add_face({a, b, c}); }
    /// New vertices copying every vertex property, without half-edges.
    std::vector<std::int32_t> duplicate_vertices(const std::vector<std::int32_t>& vertices);

    std::int32_t get_start_vertex(std::int32_t h) const { return hconn(h).vertex; }
    std::int32_t get_end_vertex(std::int32_t h) const { return hconn(h ^ 1).vertex; }
    bool is_boundary(std::int32_t h) const;
    bool is_boundary_vertex(std::int32_t v) const;
    std::int32_t next(std::int32_t h) const { return hconn(h).next; }
    std::int32_t prev(std::int32_t h) const { return hconn(h).prev; }
    std::int32_t face_of(std::int32_t h) const { return hconn(h).face; }
    std::int32_t vertex_halfedge(std::int32_t v) const { return vconn_[static_cast<std::size_t>(v)].halfedge; }
    std::int32_t face_halfedge(std::int32_t f) const { return fconn_[static_cast<std::size_t>(f)].halfedge; }
    /// The face's first half-edge and the two that follow (-1 when invalid).
    std::array<std::int32_t, 3> face_corners_begin(std::int32_t f) const;
    /// The half-edges of a face's cycle, from its first one.
    std::vector<std::int32_t> face_halfedges(std::int32_t f) const;
    /// The normalised fan sum of the face's corner cross products.
    vec3 face_normal(std::int32_t f) const;

    std::vector<vec3>& positions() { return position_.array->data(); }
    const std::vector<vec3>& positions() const { return position_.array->data(); }
    std::int32_t& normal_index(std::int32_t h) { return normal_index_[static_cast<std::size_t>(h)].index; }
    std::int32_t& tex_coord_index(std::int32_t h) { return tex_index_[static_cast<std::size_t>(h)].index; }
    std::int32_t normal_index(std::int32_t h) const { return normal_index_[static_cast<std::size_t>(h)].index; }
    std::int32_t tex_coord_index(std::int32_t h) const { return tex_index_[static_cast<std::size_t>(h)].index; }

    /// Corners in the face's ring, counted from its first half-edge; 0 for an
    /// invalid face.
    std::int32_t face_corner_count(std::int32_t f) const;
    /// Half the cross product of the two sides at the corner (previous to
    /// it, previous to next): its direction tells which way the ring turns
    /// there, its length is the area of the corner triangle.
    vec3 corner_normal(std::int32_t h) const;
    /// The best-shaped ear of the face seen along `normal` (convex, with no
    /// corner of the face strictly inside), -1 when none qualifies.
    std::int32_t find_best_ear(std::int32_t f, const vec3& normal) const;
    /// Clips ears off the face until it is a triangle; the face keeps its
    /// index and data, the new triangles go after the last face. Steps that
    /// find no ear change nothing.
    void triangulate_concave_face(std::int32_t f);

    /// Per edge: 0.5 x the cotangent of the angle opposite it in each face.
    property_handle<double> add_cotangent_weights();
    /// 1 planar, 2 cylindrical, 3 spherical; any other mode only resets.
    void generate_texture_coordinates(int mode);
    /// Adds a copy of `other` transformed by `m` (normals unchanged).
    void append(const model_3d& other, const affine3x4& m);
    /// Bounds, centre, radius and texture-coordinate bounds, sub-meshes too.
    void update_bounds();

    void build_triangle_vertices(std::vector<gl::gl_vertex_t2f_n3f_v3f>& out,
                                 const std::vector<vec3>* positions = nullptr) const;
    /// Two points per face corner with a valid normal: the corner and the
    /// corner moved along its normal by |length / 5|.
    void build_normal_lines(std::vector<float>& out, double length) const;

    /// Deletes display lists queued by meshes released where no GL context
    /// was current (a GL context must be current here).
    static void drain_release_queue();
    /// Forgets and releases the display list compiled for that object id
    /// (as the destructor releases its lists).
    void release_object_list(std::int32_t object_id);

    std::string name_;
    std::string display_name_;
    property_manager vertices_;
    property_manager halfedges_;
    property_manager edges_;
    property_manager faces_;
    property_handle<vertex_connectivity> vconn_;
    property_handle<vec3> position_;
    /// 0-255 per component; only point importers create it.
    property_handle<vec3> vertex_colors_;
    property_handle<halfedge_connectivity> hconn_;
    property_handle<wedge> normal_index_;
    property_handle<wedge> tex_index_;
    std::vector<vec3> normals_;
    std::vector<vec3> tex_coords_;
    property_handle<face_connectivity> fconn_;
    vec3 bbox_min_{1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308};
    vec3 bbox_max_{-1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
    bool bbox_valid_ = false;
    vec3 center_{0.0, 0.0, 0.0};
    double radius_ = 1.0;
    bool mesh_list_dirty_ = true;
    bool normals_list_dirty_ = true;
    std::uint32_t mesh_list_ = 0;
    std::uint32_t normals_list_ = 0;
    std::map<std::int32_t, std::uint32_t> object_lists_;
    quad2d tex_bbox_;
    std::vector<std::shared_ptr<model_3d>> frames_;
    std::int32_t current_frame_ = 0;

private:
    halfedge_connectivity& hconn(std::int32_t h) { return hconn_[static_cast<std::size_t>(h)]; }
    const halfedge_connectivity& hconn(std::int32_t h) const { return hconn_[static_cast<std::size_t>(h)]; }
    bool valid_halfedge(std::int32_t h) const { return h >= 0 && h < halfedge_count(); }
    std::int32_t find_halfedge(std::int32_t a, std::int32_t b) const;
    void release_lists();
    /// Deletes at once on a thread with a GL context, else queues.
    static void release(const std::vector<std::uint32_t>& lists);
};

} // namespace kesa::sg
