// The soft-silhouette program and its buffers.
#include "kesa/sg/render/soft_silhouette.h"

#include <GL/glew.h>

#include <mutex>

#include "kesa/gl/manager.h"
#include "kesa/gl/program.h"
#include "kesa/log_stream.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/vec3_ops.h"

namespace kesa::sg {

namespace {

const char* const vertex_text = R"glsl(#version 460
layout(location = 0) in vec3 i_pos;
layout(location = 2) in vec3 i_nor;
layout(location = 0) uniform mat4 model_view;
layout(location = 0) out vec3 o_nor;
void main()
{
    gl_Position = model_view * vec4(i_pos, 1.0);
    o_nor = mat3(transpose(inverse(model_view))) * i_nor;
}
)glsl";

const char* const geometry_text = R"glsl(#version 460
layout(triangles_adjacency) in;
layout(triangle_strip, max_vertices = 128) out;
layout(location = 0) in vec3 i_nor[];
layout(location = 1) uniform mat4 projection;
layout(location = 2) uniform float interior_width = 0.1;
layout(location = 3) uniform float exterior_width = 0.2;
layout(location = 0) out vec4 o_col;
layout(location = 1) out vec2 o_tex;
layout(location = 2) out float o_edge_scale;

void emit(vec3 p, vec2 t, float scale)
{
    o_col = vec4(0.0, 0.0, 0.0, 1.0);
    o_tex = t;
    o_edge_scale = scale;
    gl_Position = projection * vec4(p, 1.0);
    EmitVertex();
}

/// The point where the ray from the camera through q meets the plane
/// through a with normal u.
vec3 on_plane(vec3 q, vec3 a, vec3 u) { return q * (dot(a, u) / dot(q, u)); }

void fin(vec3 a, vec3 e, vec3 f, vec3 na, vec3 nb)
{
    vec3 b = a + e;
    vec3 u = normalize(cross(e, f));
    vec3 a_in = on_plane(a - na * interior_width, a, u);
    vec3 b_in = on_plane(b - nb * interior_width, b, u);
    vec3 a_out = a + na * exterior_width;
    vec3 b_out = b + nb * exterior_width;
    a.z *= 0.9999;
    b.z *= 0.9999;
    a_in.z *= 0.9999;
    b_in.z *= 0.9999;
    float l2 = dot(e, e);
    float l = sqrt(l2);
    float da_out = dot(a_out - a, e) / l2;
    float db_out = 1.0 + dot(b_out - b, e) / l2;
    float da_in = dot(a_in - a, e) / l2;
    float db_in = 1.0 + dot(b_in - b, e) / l2;
    float inner = l / interior_width;
    emit(a, vec2(0.0, 0.0), inner);
    emit(a_in, vec2(da_in, 1.0), inner);
    emit(b, vec2(1.0, 0.0), inner);
    emit(b_in, vec2(db_in, 1.0), inner);
    EndPrimitive();
    float outer = l / exterior_width;
    emit(b, vec2(1.0, 0.0), outer);
    emit(b_out, vec2(db_out, 1.0), outer);
    emit(a, vec2(0.0, 0.0), outer);
    emit(a_out, vec2(da_out, 1.0), outer);
    EndPrimitive();
}

void main()
{
    vec3 p0 = gl_in[0].gl_Position.xyz;
    vec3 p1 = gl_in[1].gl_Position.xyz;
    vec3 p2 = gl_in[2].gl_Position.xyz;
    vec3 p3 = gl_in[3].gl_Position.xyz;
    vec3 p4 = gl_in[4].gl_Position.xyz;
    vec3 p5 = gl_in[5].gl_Position.xyz;
    vec3 e02 = p2 - p0;
    vec3 e24 = p4 - p2;
    vec3 e40 = p0 - p4;
    vec3 e01 = p1 - p0;
    vec3 e23 = p3 - p2;
    vec3 e45 = p5 - p4;
    vec3 main_n = cross(e02, -e40);
    float main_side = dot(main_n, -p0);
    bool front = main_side > 0.0;
    float side012 = dot(cross(e01, e02), -p0);
    float side234 = dot(cross(e23, e24), -p2);
    float side450 = dot(cross(e45, e40), -p0);
    bool s02 = p1 == p0 || (front && side012 * main_side < 0.0);
    bool s24 = p3 == p2 || (front && side234 * main_side < 0.0);
    bool s40 = p5 == p4 || (front && side450 * main_side < 0.0);
    if (s02)
        fin(p0, e02, e24, i_nor[0], i_nor[2]);
    if (s24)
        fin(p2, e24, e40, i_nor[2], i_nor[4]);
    if (s40)
        fin(p4, e40, e02, i_nor[4], i_nor[0]);
}
)glsl";

const char* const fragment_text = R"glsl(#version 460
layout(location = 0) in vec4 i_col;
layout(location = 1) in vec2 i_tex;
layout(location = 2) in float i_edge_scale;
layout(location = 4) uniform float opacity = 1.0;
layout(location = 0) out vec4 o_col;
void main()
{
    float h = clamp(i_tex.x, 0.0, 1.0);
    float d = length(vec2((i_tex.x - h) * i_edge_scale, i_tex.y));
    o_col = vec4(0.0, 0.0, 0.0, (1.0 - d) * opacity);
}
)glsl";

std::mutex& program_mutex()
{
    static std::mutex m;
    return m;
}

} // namespace

bool soft_silhouette_program::ensure(soft_silhouette_data& data)
{
    {
        std::lock_guard<std::mutex> lock(program_mutex());
        data.program = &gl::manager::instance().get_program("soft_silhouette");
    }
    gl::program& p = *data.program;
    if (p.is_valid())
        return true;
    log_info() << "Recompiling shader";
    p.set_language(gl::shader_lang::glsl);
    if (!p.get_vertex_stage().compile(gl::shader_lang::glsl, gl::shader_type::vertex, vertex_text, "main"))
        return false;
    if (!p.get_geometry_stage().compile(gl::shader_lang::glsl, gl::shader_type::geometry, geometry_text, "main"))
        return false;
    if (!p.get_fragment_stage().compile(gl::shader_lang::glsl, gl::shader_type::fragment, fragment_text, "main"))
        return false;
    return p.link();
}

halfedge_triangle_cursor::halfedge_triangle_cursor(const model_3d& mesh, std::int32_t i) : start_(i)
{
    const std::int32_t count = mesh.halfedge_count();
    if (i < 0 || i >= count)
        return;
    current_ = i;
    next_ = mesh.next(i);
    if (next_ >= 0 && next_ < count) {
        next_next_ = mesh.next(next_);
    } else {
        next_ = -1;
        next_next_ = -1;
    }
}

void build_soft_silhouette_buffers(const model_3d& mesh, soft_silhouette_data& data)
{
    data.vertices.clear();
    data.indices.clear();
    const auto& positions = mesh.positions();
    std::vector<vec3> normals(positions.size(), vec3{0.0, 0.0, 0.0});
    for (std::int32_t f = 0; f < mesh.face_count(); ++f) {
        const vec3 n = mesh.face_normal(f);
        for (std::int32_t h : mesh.face_halfedges(f)) {
            vec3& v = normals[static_cast<std::size_t>(mesh.get_start_vertex(h))];
            for (std::size_t k = 0; k < 3; ++k)
                v[k] += n[k];
        }
    }
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const double l = detail::length(normals[i]);
        for (std::size_t k = 0; k < 3; ++k)
            data.vertices.push_back(static_cast<float>(positions[i][k]));
        for (std::size_t k = 0; k < 3; ++k)
            data.vertices.push_back(static_cast<float>(l > 0.0 ? normals[i][k] / l : 0.0));
    }
    for (std::int32_t f = 0; f < mesh.face_count(); ++f) {
        const halfedge_triangle_cursor c(mesh, mesh.face_halfedge(f));
        if (c.current() < 0 || c.next() < 0 || c.next_next() < 0 || mesh.next(c.next_next()) != c.current())
            continue;
        for (std::int32_t h : {c.current(), c.next(), c.next_next()}) {
            const auto start = static_cast<std::uint32_t>(mesh.get_start_vertex(h));
            data.indices.push_back(start);
            // The vertex opposite the edge in the neighbouring triangle.
            const std::int32_t twin = h ^ 1;
            std::uint32_t opposite = start;
            if (!mesh.is_boundary(twin)) {
                const std::int32_t across = mesh.prev(twin);
                if (across >= 0)
                    opposite = static_cast<std::uint32_t>(mesh.get_start_vertex(across));
            }
            data.indices.push_back(opposite);
        }
    }
}

void draw_soft_silhouette(const soft_silhouette_data& data, const double* model_view, const double* projection,
                          float interior_width, float exterior_width, float opacity)
{
    if (!data.program || data.indices.empty())
        return;
    float mv[16], pr[16];
    for (int i = 0; i < 16; ++i) {
        mv[i] = static_cast<float>(model_view[i]);
        pr[i] = static_cast<float>(projection[i]);
    }
    GLuint vao = 0, vbo = 0, ibo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)), data.vertices.data(),
                 GL_STREAM_DRAW);
    glGenBuffers(1, &ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t)),
                 data.indices.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
    const GLuint program = data.program->get_glsl_program_name();
    glUseProgram(program);
    glProgramUniformMatrix4fv(program, ss_model_view, 1, GL_TRUE, mv);
    glProgramUniformMatrix4fv(program, ss_projection, 1, GL_TRUE, pr);
    glProgramUniform1f(program, ss_interior_width, interior_width);
    glProgramUniform1f(program, ss_exterior_width, exterior_width);
    glProgramUniform1f(program, ss_opacity, opacity);
    glDrawElements(GL_TRIANGLES_ADJACENCY, static_cast<GLsizei>(data.indices.size()), GL_UNSIGNED_INT, nullptr);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &vbo);
    glDeleteBuffers(1, &ibo);
    glDeleteVertexArrays(1, &vao);
}

} // namespace kesa::sg
