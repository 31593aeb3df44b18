// A mesh drawn as a point cloud: one client-side vertex array in the layout
// its optional colours and texture coordinates call for.
#include <GL/glew.h>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/sg/model_3d.h"

namespace kesa::sg {

int model_3d::point_layout() const
{
    const bool colours = vertex_colors_.array != nullptr;
    const bool tex = !tex_coords_.empty() && static_cast<std::int32_t>(tex_coords_.size()) == vertex_count();
    return (colours ? 1 : 0) | (tex ? 2 : 0);
}

namespace {

template <class Vertex, class Make>
void draw_points(std::size_t count, Make make)
{
    std::vector<Vertex> vertices;
    vertices.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        vertices.push_back(make(i));
    gl::GFX::instance().draw_vertex_array(vertices, GL_POINTS);
}

} // namespace

void model_3d::render_points(const std::vector<vec3>* replacement)
{
    glEnable(GL_POINT_SMOOTH);
    const auto& stored = positions();
    const std::size_t count = stored.size();
    const auto at = [&](std::size_t i) {
        const vec3& p = replacement && i < replacement->size() ? (*replacement)[i] : stored[i];
        return std::array<float, 3>{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    };
    const auto colour = [&](std::size_t i) {
        const vec3& c = (*vertex_colors_.array)[i];
        return std::array<float, 4>{static_cast<float>(c[0] / 255.0), static_cast<float>(c[1] / 255.0),
                                    static_cast<float>(c[2] / 255.0), 1.0f};
    };
    const auto uv = [&](std::size_t i) {
        return std::array<float, 2>{static_cast<float>(tex_coords_[i][0]), static_cast<float>(tex_coords_[i][1])};
    };
    switch (point_layout()) {
    case 1:
        draw_points<gl::gl_vertex_c4f_v3f>(count, [&](std::size_t i) {
            const auto c = colour(i);
            const auto p = at(i);
            return gl::gl_vertex_c4f_v3f{{c[0], c[1], c[2], c[3]}, {p[0], p[1], p[2]}};
        });
        break;
    case 3:
        draw_points<gl::gl_vertex_c4f_t2f_v3f>(count, [&](std::size_t i) {
            const auto c = colour(i);
            const auto t = uv(i);
            const auto p = at(i);
            return gl::gl_vertex_c4f_t2f_v3f{{c[0], c[1], c[2], c[3]}, {t[0], t[1]}, {p[0], p[1], p[2]}};
        });
        break;
    case 2:
        draw_points<gl::gl_vertex_t2f_v3f>(count, [&](std::size_t i) {
            const auto t = uv(i);
            const auto p = at(i);
            return gl::gl_vertex_t2f_v3f{{t[0], t[1]}, {p[0], p[1], p[2]}};
        });
        break;
    default:
        draw_points<gl::gl_vertex_v3f>(count, [&](std::size_t i) {
            const auto p = at(i);
            return gl::gl_vertex_v3f{{p[0], p[1], p[2]}};
        });
        break;
    }
}

} // namespace kesa::sg
