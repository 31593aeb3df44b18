// Tracked points of a primitive and the vertex weights through which moving
// a point (or the selected vertex) bends the mesh with a Gaussian fall-off.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/kesa_utils.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/vec3_ops.h"

namespace kesa::sg {

namespace {

// Points closer than this are the same point.
constexpr double same_point_distance = 0.01;

// The share of a move that a weight at distance w receives. A zero sigma
// would divide 0 by 0 at distance 0: it moves only what lies at distance 0.
double gaussian_share(double w, double sigma)
{
    if (sigma == 0.0)
        return w == 0.0 ? 1.0 : 0.0;
    const double s = std::exp(-(w * w) / (2.0 * sigma * sigma));
    return std::isfinite(s) ? s : 0.0;
}

} // namespace

std::int32_t primitive::find_tracked_point(const vec3& p) const
{
    for (std::size_t i = 0; i < ps_items_.size(); ++i)
        if (detail::length(detail::sub(ps_items_[i].position, p)) < same_point_distance)
            return static_cast<std::int32_t>(i);
    return -1;
}

void primitive::toggle_tracked_point(const vec3& p, bool select_only)
{
    const std::int32_t i = find_tracked_point(p);
    selected_ps_item_ = i;
    if (select_only)
        return;
    if (i == -1) {
        ps_items_.push_back(ps_item{-1, p});
        selected_ps_item_ = static_cast<std::int32_t>(ps_items_.size()) - 1;
        return;
    }
    ps_items_.erase(ps_items_.begin() + i);
}

std::vector<vec3> primitive::get_world_ps_positions(bool with_descendants)
{
    const affine3x4 w = get_world_matrix(false);
    std::vector<vec3> out;
    for (const ps_item& item : ps_items_)
        out.push_back(math::transform_point(w, item.position));
    if (!with_descendants)
        return out;
    const std::vector<primitive*> nodes = get_descendants();
    for (primitive* node : nodes) {
        if (!(node->get_opacity() > 0.0))
            continue;
        const auto own = node->get_world_ps_positions(false);
        out.insert(out.end(), own.begin(), own.end());
    }
    return out;
}

ps_item* primitive::get_selected_ps_item()
{
    if (selected_ps_item_ < 0 || selected_ps_item_ >= static_cast<std::int32_t>(ps_items_.size()))
        return nullptr;
    return &ps_items_[static_cast<std::size_t>(selected_ps_item_)];
}

void primitive::rebuild_vertex_info()
{
    vertex_info_list_.clear();
    vertex_info_valid_ = false;
    for (const vec3& p : get_frozen_vertices(false))
        vertex_info_list_.push_back(vertex_info{p, {}});
    geometry_dirty_ = true;
    vertex_info_valid_ = false;
    if (v_tracking_) {
        compute_weights_from_tracked_points();
        return;
    }
    compute_weights_from_vertices({sel_vertex_index_}, false);
    vertex_info_valid_ = false;
}

void primitive::compute_weights_from_tracked_points()
{
    std::vector<vec3> world_points;
    world_points.reserve(ps_items_.size());
    for (const ps_item& item : ps_items_)
        world_points.push_back(to_world(item.position, false));
    for (vertex_info& info : vertex_info_list_) {
        info.wl.clear();
        const vec3 v = to_world(info.pos, false);
        for (std::size_t j = 0; j < ps_items_.size(); ++j)
            info.wl.push_back(weight_info{static_cast<std::int32_t>(j),
                                          detail::length(detail::sub(world_points[j], v)), ps_items_[j].id});
        std::stable_sort(info.wl.begin(), info.wl.end(),
                         [](const weight_info& a, const weight_info& b) { return a.w < b.w; });
    }
    vertex_weight_cache_.clear();
    vertex_info_valid_ = true;
}

void primitive::compute_weights_from_vertices(const std::vector<std::int32_t>& indices, bool keep)
{
    const auto count = static_cast<std::int32_t>(vertex_info_list_.size());
    for (vertex_info& info : vertex_info_list_) {
        if (!keep)
            info.wl.clear();
        const vec3 v = to_world(info.pos, false);
        for (std::int32_t d : indices) {
            if (d < 0 || d >= count)
                continue;
            const vec3& pd = vertex_info_list_[static_cast<std::size_t>(d)].pos;
            info.wl.push_back(weight_info{find_tracked_point(pd), detail::length(detail::sub(to_world(pd, false), v)), -1});
        }
    }
}

void primitive::move_vertex(std::int32_t index, const vec3& target)
{
    if (vertex_info_list_.empty())
        rebuild_vertex_info();
    if (index < 0 || index >= static_cast<std::int32_t>(vertex_info_list_.size()))
        return;
    const auto vertices = get_frozen_vertices(false);
    if (!KESA_ASSERT(vertices.size() == vertex_info_list_.size()))
        return;
    const vec3 delta = detail::sub(target, vertex_info_list_[static_cast<std::size_t>(index)].pos);
    for (vertex_info& info : vertex_info_list_)
        for (const weight_info& wi : info.wl) {
            if (!(wi.w <= v_radius_))
                continue;
            const double s = gaussian_share(wi.w, v_sigma_);
            for (std::size_t k = 0; k < 3; ++k)
                info.pos[k] += delta[k] * s;
        }
    vertex_info_valid_ = true;
    geometry_dirty_ = true;
}

void primitive::draw_vertex_weights()
{
    if (vertex_info_list_.empty())
        rebuild_vertex_info();
    std::vector<gl::gl_vertex_c4f_v3f> points;
    points.reserve(vertex_info_list_.size());
    for (std::size_t i = 0; i < vertex_info_list_.size(); ++i) {
        const vertex_info& info = vertex_info_list_[i];
        gl::gl_vertex_c4f_v3f v;
        if (static_cast<std::int32_t>(i) == sel_vertex_index_) {
            v.c[0] = v.c[1] = 1.0f;
            v.c[2] = 0.0f;
            v.c[3] = 1.0f;
        } else {
            double s = 0.0;
            for (const weight_info& wi : info.wl)
                if (wi.w < v_radius_)
                    s += gaussian_share(wi.w, v_sigma_);
            v.c[0] = static_cast<float>(1.0 - s);
            v.c[1] = static_cast<float>(s);
            v.c[2] = 0.0f;
            v.c[3] = static_cast<float>(s);
        }
        for (std::size_t k = 0; k < 3; ++k)
            v.v[k] = static_cast<float>(info.pos[k]);
        points.push_back(v);
    }
    gl::GFX::instance().draw_vertex_array(points, GL_POINTS);
}

} // namespace kesa::sg
