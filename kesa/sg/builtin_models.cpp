#include "kesa/sg/builtin_models.h"

#include <array>
#include <cmath>
#include <map>
#include <numbers>

#include "kesa/sg/model_3d.h"

namespace kesa::sg {

namespace {

// The four tables a shape is assembled from; a face holds three vertex,
// three normal and three texture-coordinate indices, corner by corner.
struct shape_tables {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 2>> tex_coords;
    std::vector<std::array<int, 9>> faces;

    // One triangle whose corners each get a normal and a coordinate of their own.
    void triangle(int a, int b, int c, std::array<float, 3> n, const std::array<std::array<float, 2>, 3>& uv)
    {
        const int first_normal = static_cast<int>(normals.size());
        const int first_uv = static_cast<int>(tex_coords.size());
        for (int k = 0; k < 3; ++k) {
            normals.push_back(n);
            tex_coords.push_back(uv[static_cast<std::size_t>(k)]);
        }
        faces.push_back({a, b, c, first_normal, first_normal + 1, first_normal + 2, first_uv, first_uv + 1,
                         first_uv + 2});
    }
};

shape_tables cube()
{
    shape_tables t;
    t.positions = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                   {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    const float lo = -0.001089f;
    t.triangle(1, 2, 0, {0, 0, 1}, {{{0.666f, lo}, {0.333f, 1}, {0.333f, lo}}});
    t.triangle(1, 3, 2, {0, 0, 1}, {{{0.666f, lo}, {0.666f, 1}, {0.333f, 1}}});
    t.triangle(4, 1, 0, {0, 1, 0}, {{{0.666f, 1}, {1, 0}, {1, 1}}});
    t.triangle(4, 5, 1, {0, 1, 0}, {{{0.666f, 1}, {0.666f, 0}, {1, 0}}});
    t.triangle(2, 4, 0, {1, 0, 0}, {{{0.333f, 1}, {0, 0}, {0.333f, lo}}});
    t.triangle(2, 6, 4, {1, 0, 0}, {{{0.333f, 1}, {0, 1}, {0, 0}}});
    return t;
}

// The closed cube [-0.5, 0.5]^3, each face an 8 by 8 grid of cells split
// into two triangles, vertices shared between faces, outward normals, and
// texture coordinates in a horizontal cross of 4 by 3 cells.
shape_tables cube_full()
{
    struct face {
        std::array<int, 3> n, u, v; // outward normal and grid axes, u x v = n
    };
    static constexpr face faces[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    shape_tables t;
    std::map<std::array<int, 3>, int> index; // grid coordinates in eighths
    auto vertex = [&](const std::array<int, 3>& g) {
        const auto [it, added] = index.emplace(g, static_cast<int>(t.positions.size()));
        if (added)
            t.positions.push_back({static_cast<float>(g[0]) / 8.0f, static_cast<float>(g[1]) / 8.0f,
                                   static_cast<float>(g[2]) / 8.0f});
        return it->second;
    };
    auto uv = [](const std::array<int, 3>& n, const std::array<int, 3>& g) {
        const float x = static_cast<float>(g[0]) / 8.0f, y = static_cast<float>(g[1]) / 8.0f,
                    z = static_cast<float>(g[2]) / 8.0f;
        if (n[1] == 1)
            return std::array<float, 2>{0.375f - z / 4.0f, 0.8333f - x / 3.0f};
        if (n[1] == -1)
            return std::array<float, 2>{0.375f - z / 4.0f, 0.1667f + x / 3.0f};
        const float v = 0.5f + y / 3.0f;
        if (n[2] == 1)
            return std::array<float, 2>{0.125f + x / 4.0f, v};
        if (n[0] == 1)
            return std::array<float, 2>{0.375f - z / 4.0f, v};
        if (n[2] == -1)
            return std::array<float, 2>{0.625f - x / 4.0f, v};
        return std::array<float, 2>{0.875f + z / 4.0f, v};
    };
    for (const face& f : faces) {
        auto grid = [&f](int i, int j) {
            std::array<int, 3> g{};
            for (int k = 0; k < 3; ++k)
                g[k] = 4 * f.n[k] + (i - 4) * f.u[k] + (j - 4) * f.v[k];
            return g;
        };
        const std::array<float, 3> normal{static_cast<float>(f.n[0]), static_cast<float>(f.n[1]),
                                          static_cast<float>(f.n[2])};
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                const auto a = grid(i, j), b = grid(i + 1, j), c = grid(i + 1, j + 1), d = grid(i, j + 1);
                t.triangle(vertex(a), vertex(b), vertex(c), normal, {{uv(f.n, a), uv(f.n, b), uv(f.n, c)}});
                t.triangle(vertex(a), vertex(c), vertex(d), normal, {{uv(f.n, a), uv(f.n, c), uv(f.n, d)}});
            }
    }
    return t;
}

// The unit square in the XY plane, 10 by 10 cells, facing +Z.
shape_tables plane()
{
    shape_tables t;
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i)
            t.positions.push_back({-0.5f + 0.1f * static_cast<float>(i), -0.5f + 0.1f * static_cast<float>(j), 0.0f});
    auto uv = [&t](int v) { return std::array<float, 2>{t.positions[v][0] + 0.5f, t.positions[v][1] + 0.5f}; };
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
            const int a = j * 11 + i, b = a + 1, c = a + 12, d = a + 11;
            t.triangle(a, b, c, {0, 0, 1}, {{uv(a), uv(b), uv(c)}});
            t.triangle(a, c, d, {0, 0, 1}, {{uv(a), uv(c), uv(d)}});
        }
    return t;
}

// A disk of radius 1 in the XY plane: the centre and 8 rings of 32 vertices.
shape_tables circle()
{
    shape_tables t;
    t.positions.push_back({0, 0, 0});
    for (int k = 1; k <= 8; ++k)
        for (int s = 0; s < 32; ++s) {
            const double r = 0.01 + 0.12375 * k;
            const double a = s * 11.25 * std::numbers::pi / 180.0;
            t.positions.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a)), 0.0f});
        }
    auto uv = [&t](int v) { return std::array<float, 2>{0.5f + t.positions[v][0] / 2, 0.5f + t.positions[v][1] / 2}; };
    auto ring = [](int k, int s) { return 1 + (k - 1) * 32 + (s % 32); };
    for (int s = 0; s < 32; ++s)
        t.triangle(0, ring(1, s), ring(1, s + 1), {0, 0, 1}, {{uv(0), uv(ring(1, s)), uv(ring(1, s + 1))}});
    for (int k = 1; k < 8; ++k)
        for (int s = 0; s < 32; ++s) {
            const int a = ring(k, s), b = ring(k + 1, s), c = ring(k + 1, s + 1), d = ring(k, s + 1);
            t.triangle(a, b, c, {0, 0, 1}, {{uv(a), uv(b), uv(c)}});
            t.triangle(a, c, d, {0, 0, 1}, {{uv(a), uv(c), uv(d)}});
        }
    return t;
}

shape_tables tables_of(int shape)
{
    switch (shape) {
    case 0:
        return cube();
    case 24:
    case 39:
        return cube_full();
    case 26:
        return circle();
    case 27:
        return plane();
    default:
        return {};
    }
}

} // namespace

const std::vector<std::pair<std::string, int>>& builtin_model_table()
{
    static const std::vector<std::pair<std::string, int>> table = {
        {"Null", 35},       {"Circle", 26},         {"Cone", 23},           {"Cube", 0},
        {"Cube Full", 24},  {"Cylinder", 25},       {"Hemisphere", 5},      {"Hemisphere ISO", 9},
        {"Hemisphere LOLLY", 10}, {"Plane", 27},    {"Pyramid", 28},        {"Sphere", 29},
        {"Virtual Projector", 32}, {"Projector", 32}, {"Camera", 32},       {"Moving Light", 32},
        {"Depth Sensor", 38}, {"Depth Sensor Mesher", 39}, {"LED Processor", 34}, {"Automation", 37},
    };
    return table;
}

std::shared_ptr<model_3d> build_builtin_model(const std::string& name, int shape)
{
    const shape_tables t = tables_of(shape);
    auto mesh = std::make_shared<model_3d>();
    for (const auto& p : t.positions)
        mesh->add_vertex(vec3{p[0], p[1], p[2]});
    if (!t.positions.empty() && t.normals.empty())
        mesh->normals_.assign(t.positions.size(), vec3{-1.0, -1.0, -1.0});
    for (const auto& n : t.normals)
        mesh->normals_.push_back(vec3{n[0], n[1], n[2]});
    for (const auto& uv : t.tex_coords)
        mesh->tex_coords_.push_back(vec3{uv[0], uv[1], 0.0});
    for (const auto& f : t.faces) {
        const std::int32_t face = mesh->add_triangle(f[0], f[1], f[2]);
        const auto corners = mesh->face_halfedges(face);
        for (std::size_t k = 0; k < corners.size() && k < 3; ++k) {
            mesh->normal_index(corners[k]) = f[3 + k];
            mesh->tex_coord_index(corners[k]) = f[6 + k];
        }
    }
    mesh->update_bounds();
    mesh->name_ = mesh->display_name_ = name;
    return mesh;
}

} // namespace kesa::sg
