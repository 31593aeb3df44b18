#include "kesa/sg/builtin_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "kesa/sg/model_3d.h"

namespace kesa::sg {

namespace {

using point = std::array<double, 3>;
using tex = std::array<float, 2>;

point minus(const point& a, const point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
point cross(const point& a, const point& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const point& a, const point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
point unit(const point& a)
{
    const double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}
point sum(const point& a, const point& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Around Y: u runs once round the axis from a = atan2(z, x).
float around_u(const point& p)
{
    const double u = 0.75 - std::atan2(p[2], p[0]) / (2.0 * std::numbers::pi);
    return static_cast<float>(u - std::floor(u));
}

// A cell or triangle that straddles the seam (u near 0 against u near 1)
// continues past 1 instead of running back across the whole texture.
template <std::size_t N>
void unwrap_u(std::array<tex, N>& uv)
{
    float lo = uv[0][0], hi = uv[0][0];
    for (const tex& t : uv) {
        lo = std::min(lo, t[0]);
        hi = std::max(hi, t[0]);
    }
    if (hi - lo <= 0.5f)
        return;
    for (tex& t : uv)
        if (t[0] < 0.5f)
            t[0] += 1.0f;
}

// The four tables a shape is assembled from; a face holds three vertex,
// three normal and three texture-coordinate indices, corner by corner.
struct shape_tables {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 2>> tex_coords;
    std::vector<std::array<int, 9>> faces;

    int vertex(const point& p)
    {
        positions.push_back({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
        return static_cast<int>(positions.size()) - 1;
    }
    int normal(const point& n)
    {
        normals.push_back({static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
        return static_cast<int>(normals.size()) - 1;
    }
    int uv(const tex& t)
    {
        tex_coords.push_back(t);
        return static_cast<int>(tex_coords.size()) - 1;
    }
    point at(int v) const
    {
        const auto& p = positions[static_cast<std::size_t>(v)];
        return {p[0], p[1], p[2]};
    }

    // A triangle whose corners each get a normal and a texture coordinate of
    // their own, turned round when needed so that it winds counter-clockwise
    // seen from the side its normals point to.
    void triangle(std::array<int, 3> v, std::array<point, 3> n, std::array<tex, 3> t)
    {
        const point facing = cross(minus(at(v[1]), at(v[0])), minus(at(v[2]), at(v[0])));
        if (dot(facing, sum(sum(n[0], n[1]), n[2])) < 0.0) {
            std::swap(v[1], v[2]);
            std::swap(n[1], n[2]);
            std::swap(t[1], t[2]);
        }
        std::array<int, 9> f{v[0], v[1], v[2]};
        for (std::size_t k = 0; k < 3; ++k) {
            f[3 + k] = normal(n[k]);
            f[6 + k] = uv(t[k]);
        }
        faces.push_back(f);
    }
    void triangle(int a, int b, int c, point n, const std::array<tex, 3>& t) { triangle({a, b, c}, {n, n, n}, t); }

    // Two triangles over a ring of four vertices; the four corners share
    // their normal and texture entries between the two.
    void cell(std::array<int, 4> v, std::array<point, 4> n, std::array<tex, 4> t)
    {
        const point facing = cross(minus(at(v[2]), at(v[0])), minus(at(v[3]), at(v[1])));
        if (dot(facing, sum(sum(n[0], n[1]), sum(n[2], n[3]))) < 0.0) {
            std::swap(v[1], v[3]);
            std::swap(n[1], n[3]);
            std::swap(t[1], t[3]);
        }
        std::array<int, 4> ni{}, ti{};
        for (std::size_t k = 0; k < 4; ++k) {
            ni[k] = normal(n[k]);
            ti[k] = uv(t[k]);
        }
        faces.push_back({v[0], v[1], v[2], ni[0], ni[1], ni[2], ti[0], ti[1], ti[2]});
        faces.push_back({v[0], v[2], v[3], ni[0], ni[2], ni[3], ti[0], ti[2], ti[3]});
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

// A surface of revolution about Y: `rings` rings of 32 vertices every 11.25
// degrees from +X, ring k at height y(k) and radius r(k), two triangles per
// cell, normals from `normal_at`.
template <class Height, class Radius, class Normal>
shape_tables around_y(int rings, Height y, Radius r, Normal normal_at)
{
    shape_tables t;
    for (int k = 0; k < rings; ++k)
        for (int s = 0; s < 32; ++s) {
            const double a = s * 11.25 * std::numbers::pi / 180.0;
            t.vertex({r(k) * std::cos(a), y(k), r(k) * std::sin(a)});
        }
    for (int k = 0; k + 1 < rings; ++k)
        for (int s = 0; s < 32; ++s) {
            const std::array<int, 4> v{k * 32 + s, k * 32 + (s + 1) % 32, (k + 1) * 32 + (s + 1) % 32,
                                       (k + 1) * 32 + s};
            std::array<point, 4> n;
            std::array<tex, 4> uv;
            for (std::size_t c = 0; c < 4; ++c) {
                const point p = t.at(v[c]);
                n[c] = normal_at(p);
                uv[c] = {around_u(p), static_cast<float>((p[1] + 1.0) / 2.0)};
            }
            unwrap_u(uv);
            t.cell(v, n, uv);
        }
    return t;
}

shape_tables cone()
{
    // The top ring sits just off the axis so that no triangle collapses.
    return around_y(
        9, [](int k) { return -1.0 + 0.25 * k; }, [](int k) { return k == 8 ? 0.00001 : 0.5 - 0.0625 * k; },
        [](const point& p) {
            const double a = std::atan2(p[2], p[0]);
            return unit({std::cos(a), 0.25, std::sin(a)});
        });
}

shape_tables cylinder()
{
    return around_y(
        11, [](int k) { return -1.0 + 0.2 * k; }, [](int) { return 0.5; },
        [](const point& p) { return unit({p[0], 0.0, p[2]}); });
}

// The closed unit cube, each side an 8 by 8 grid, texture coordinates in a
// horizontal cross of 4 by 3 cells.
shape_tables cube_full()
{
    struct side {
        point n, s, t; // normal and the two grid directions
        float (*u)(const point&);
        float (*v)(const point&);
    };
    static const side sides[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, [](const point& p) { return 0.125f + float(p[0]) / 4; },
         [](const point& p) { return 0.5f + float(p[1]) / 3; }},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, [](const point& p) { return 0.375f - float(p[2]) / 4; },
         [](const point& p) { return 0.5f + float(p[1]) / 3; }},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, [](const point& p) { return 0.625f - float(p[0]) / 4; },
         [](const point& p) { return 0.5f + float(p[1]) / 3; }},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, [](const point& p) { return 0.875f + float(p[2]) / 4; },
         [](const point& p) { return 0.5f + float(p[1]) / 3; }},
        {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}, [](const point& p) { return 0.375f - float(p[2]) / 4; },
         [](const point& p) { return 5.0f / 6.0f - float(p[0]) / 3; }},
        {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}, [](const point& p) { return 0.375f - float(p[2]) / 4; },
         [](const point& p) { return 1.0f / 6.0f + float(p[0]) / 3; }},
    };
    shape_tables t;
    // Grid points are multiples of 1/16, so sixteenths name them exactly.
    std::map<std::array<int, 3>, int> ids;
    auto vertex = [&t, &ids](const point& p) {
        const std::array<int, 3> key{int(std::lround(p[0] * 16)), int(std::lround(p[1] * 16)),
                                     int(std::lround(p[2] * 16))};
        const auto [it, added] = ids.try_emplace(key, 0);
        if (added)
            it->second = t.vertex(p);
        return it->second;
    };
    for (const side& f : sides)
        for (int j = 0; j < 8; ++j)
            for (int i = 0; i < 8; ++i) {
                std::array<int, 4> v{};
                std::array<tex, 4> uv{};
                const int di[] = {0, 1, 1, 0}, dj[] = {0, 0, 1, 1};
                for (std::size_t c = 0; c < 4; ++c) {
                    const double a = -0.5 + 0.125 * (i + di[c]), b = -0.5 + 0.125 * (j + dj[c]);
                    point p{};
                    for (std::size_t k = 0; k < 3; ++k)
                        p[k] = 0.5 * f.n[k] + a * f.s[k] + b * f.t[k];
                    v[c] = vertex(p);
                    uv[c] = {f.u(p), f.v(p)};
                }
                t.cell(v, {f.n, f.n, f.n, f.n}, uv);
            }
    return t;
}

// Four sides from the base square to the apex, each 8 columns by 8 rows; the
// apex is held once per side, and a sliver at each slanted edge joins two
// apex copies so that the sides close round the top.
shape_tables pyramid()
{
    const point corners[4] = {{0.5, -1, 0}, {0, -1, 0.5}, {-0.5, -1, 0}, {0, -1, -0.5}};
    const auto table = pyramid_normals();
    // Sides in the order of the normal table: (-x, +z), (+x, +z), (+x, -z), (-x, -z).
    const int order[4] = {1, 0, 3, 2};
    shape_tables t;
    auto ring_point = [&corners](int row, int side, int column) {
        const point& a = corners[side];
        const point& b = corners[(side + 1) % 4];
        const double f = 1.0 - row / 8.0, c = column / 8.0;
        return point{f * (a[0] + (b[0] - a[0]) * c), -1.0 + 0.25 * row, f * (a[2] + (b[2] - a[2]) * c)};
    };
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < 32; ++i)
            t.vertex(ring_point(row, i / 8, i % 8));
    for (int side = 0; side < 4; ++side)
        t.vertex({0, 1, 0});
    auto ring = [](int row, int side, int column) { return row * 32 + (side * 8 + column) % 32; };
    auto uv_of = [](const point& p) { return tex{around_u(p), static_cast<float>((p[1] + 1.0) / 2.0)}; };
    std::size_t next_normal = 0;
    auto take_normal = [&table, &next_normal] {
        const point n{table[next_normal], table[next_normal + 1], table[next_normal + 2]};
        next_normal += 3;
        return n;
    };
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 8; ++column)
            for (int side : order) {
                const std::array<int, 4> v{ring(row, side, column), ring(row, side, column + 1),
                                           ring(row + 1, side, column + 1), ring(row + 1, side, column)};
                std::array<point, 4> n;
                std::array<tex, 4> uv;
                for (std::size_t c = 0; c < 4; ++c) {
                    n[c] = take_normal();
                    uv[c] = uv_of(t.at(v[c]));
                }
                unwrap_u(uv);
                t.cell(v, n, uv);
            }
    for (int side : order) {
        const int apex = 256 + side;
        std::array<int, 9> top{};
        std::array<tex, 9> top_uv{};
        for (int column = 0; column <= 8; ++column) {
            top[static_cast<std::size_t>(column)] = ring(7, side, column);
            top_uv[static_cast<std::size_t>(column)] = uv_of(t.at(ring(7, side, column)));
        }
        unwrap_u(top_uv);
        const point mid = sum(corners[side], corners[(side + 1) % 4]);
        const tex apex_uv{uv_of(mid)[0], 1.0f};
        int ni[11], ti[11];
        for (int k = 0; k < 11; ++k) {
            ni[k] = t.normal(take_normal());
            ti[k] = t.uv(k < 9 ? top_uv[static_cast<std::size_t>(k)] : apex_uv);
        }
        // Seen from outside the columns run clockwise, so each triangle goes
        // back one column before it climbs.
        for (int column = 0; column < 8; ++column)
            t.faces.push_back({top[static_cast<std::size_t>(column + 1)], top[static_cast<std::size_t>(column)], apex,
                               ni[column + 1], ni[column], ni[9], ti[column + 1], ti[column], ti[9]});
        const int previous_apex = 256 + (side + 3) % 4;
        t.faces.push_back({top[0], previous_apex, apex, ni[0], ni[10], ni[9], ti[0], ti[10], ti[9]});
    }
    return t;
}

// Radius 0.5 about the origin: the two poles and 15 rings of 32 vertices.
shape_tables sphere()
{
    shape_tables t;
    const int south = t.vertex({0, -0.5, 0});
    const int north = t.vertex({0, 0.5, 0});
    for (int k = 1; k <= 15; ++k) {
        const double lat = (-90.0 + 11.25 * k) * std::numbers::pi / 180.0;
        for (int s = 0; s < 32; ++s) {
            const double a = s * 11.25 * std::numbers::pi / 180.0;
            t.vertex({0.5 * std::cos(lat) * std::cos(a), 0.5 * std::sin(lat), 0.5 * std::cos(lat) * std::sin(a)});
        }
    }
    auto ring = [](int k, int s) { return 2 + (k - 1) * 32 + s % 32; };
    auto uv_of = [&t](int v) {
        const point p = t.at(v);
        return tex{around_u(p), static_cast<float>(std::asin(std::clamp(p[1] / 0.5, -1.0, 1.0)) / std::numbers::pi + 0.5)};
    };
    auto normal_of = [&t](int v) { return unit(t.at(v)); };
    for (int k = 1; k < 15; ++k)
        for (int s = 0; s < 32; ++s) {
            const std::array<int, 4> v{ring(k, s), ring(k, s + 1), ring(k + 1, s + 1), ring(k + 1, s)};
            std::array<tex, 4> uv{uv_of(v[0]), uv_of(v[1]), uv_of(v[2]), uv_of(v[3])};
            unwrap_u(uv);
            t.cell(v, {normal_of(v[0]), normal_of(v[1]), normal_of(v[2]), normal_of(v[3])}, uv);
        }
    for (const auto& [pole, k, v] : {std::tuple{south, 1, 0.0f}, std::tuple{north, 15, 1.0f}})
        for (int s = 0; s < 32; ++s) {
            const int a = ring(k, s), b = ring(k, s + 1);
            std::array<tex, 2> uv{uv_of(a), uv_of(b)};
            unwrap_u(uv);
            t.triangle({pole, a, b}, {normal_of(pole), normal_of(a), normal_of(b)}, {tex{0.5f, v}, uv[0], uv[1]});
        }
    return t;
}

// Dome corners take their normal and texture coordinate from the unit
// direction d of the vertex from the dome's centre.
template <class Entries>
void dome_triangle(shape_tables& t, const std::vector<point>& directions, std::array<int, 3> v, Entries entries)
{
    std::array<point, 3> n;
    std::array<tex, 3> uv;
    for (std::size_t c = 0; c < 3; ++c)
        std::tie(n[c], uv[c]) = entries(directions[static_cast<std::size_t>(v[c])]);
    t.triangle(v, n, uv);
}

// The upper half of an octahedron, each face a 20 by 20 triangular grid,
// pushed onto the sphere of radius 0.5 about (0, 0, -0.25); outward normals.
shape_tables hemisphere()
{
    shape_tables t;
    std::vector<point> directions;
    std::map<std::array<int, 3>, int> ids;
    auto vertex = [&](int x, int y, int z) {
        const auto [it, added] = ids.try_emplace({x, y, z}, 0);
        if (added) {
            const point d = unit({double(x), double(y), double(z)});
            directions.push_back(d);
            it->second = t.vertex({0.5 * d[0], 0.5 * d[1], -0.25 + 0.5 * d[2]});
        }
        return it->second;
    };
    // The diamond |x| + |y| <= 1 of the grid turned onto the unit square,
    // so that the rim runs along its border.
    auto entries = [](const point& d) {
        const double l = std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]);
        const double x = d[0] / l, y = d[1] / l;
        const double u = (x + y + 1.0) / 2.0, v = (x - y + 1.0) / 2.0;
        return std::pair{d, tex{static_cast<float>(0.0018 + 0.9962 * u), static_cast<float>(v)}};
    };
    for (int sx : {1, -1})
        for (int sy : {1, -1})
            for (int i = 0; i < 20; ++i)
                for (int j = 0; i + j < 20; ++j) {
                    auto p = [&](int a, int b) { return vertex(sx * a, sy * b, 20 - a - b); };
                    dome_triangle(t, directions, {p(i, j), p(i + 1, j), p(i, j + 1)}, entries);
                    if (i + j < 19)
                        dome_triangle(t, directions, {p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)}, entries);
                }
    return t;
}

// The half sphere of radius 0.5 about (0, -0.25, 0) above the plane
// y = -0.25, seen from inside: a vertex on direction d from the centre.
std::pair<point, tex> inner_dome_entries(const point& d, double margin)
{
    const double half = 0.5 - margin;
    return {point{-d[0], -d[1], -d[2]},
            tex{static_cast<float>(0.5 + half * d[0]), static_cast<float>(0.5 + half * d[2])}};
}

point on_inner_dome(const point& d) { return {0.5 * d[0], -0.25 + 0.5 * d[1], 0.5 * d[2]}; }

// A geodesic dome: the upper half of an icosahedron with a vertex on top,
// every face divided at frequency 40; the rim is the middle row of the band
// of ten faces round the equator.
shape_tables hemisphere_iso()
{
    std::array<point, 11> ico;
    ico[0] = {0, 1, 0};
    const double e = std::atan(0.5);
    for (int k = 0; k < 5; ++k)
        for (int ring = 0; ring < 2; ++ring) {
            const double az = (18.0 + 72.0 * k + 36.0 * ring) * std::numbers::pi / 180.0;
            const double el = ring == 0 ? e : -e;
            ico[static_cast<std::size_t>(1 + ring * 5 + k)] = {std::cos(el) * std::cos(az), std::sin(el),
                                                                std::cos(el) * std::sin(az)};
        }
    std::vector<std::array<int, 3>> faces;
    for (int k = 0; k < 5; ++k) {
        const int u0 = 1 + k, u1 = 1 + (k + 1) % 5, l0 = 6 + k, l1 = 6 + (k + 1) % 5;
        faces.push_back({0, u0, u1});
        faces.push_back({u0, u1, l0});
        faces.push_back({l0, l1, u1});
    }
    shape_tables t;
    std::vector<point> directions;
    // A lattice point is named by its weights on the icosahedron's vertices,
    // summed in vertex order, so that faces sharing an edge meet exactly.
    std::map<std::array<int, 6>, int> ids;
    constexpr int frequency = 40;
    auto vertex = [&](std::array<std::pair<int, int>, 3> w) {
        std::sort(w.begin(), w.end());
        std::array<int, 6> key{-1, 0, -1, 0, -1, 0};
        point p{0, 0, 0};
        std::size_t n = 0;
        for (const auto& [corner, weight] : w) {
            if (weight == 0)
                continue;
            key[2 * n] = corner;
            key[2 * n + 1] = weight;
            ++n;
            for (std::size_t c = 0; c < 3; ++c)
                p[c] += weight * ico[static_cast<std::size_t>(corner)][c];
        }
        const auto [it, added] = ids.try_emplace(key, 0);
        if (!added)
            return it->second;
        if (std::abs(p[1]) < 1e-9)
            p[1] = 0.0; // the rim lies in its plane exactly
        const point d = unit(p);
        if (d[1] < 0.0)
            return it->second = -1;
        directions.push_back(d);
        return it->second = t.vertex(on_inner_dome(d));
    };
    auto entries = [](const point& d) { return inner_dome_entries(d, 0.0095); };
    for (const auto& f : faces)
        for (int i = 0; i < frequency; ++i)
            for (int j = 0; i + j < frequency; ++j) {
                auto p = [&](int a, int b) {
                    return vertex({std::pair{f[0], frequency - a - b}, std::pair{f[1], a}, std::pair{f[2], b}});
                };
                const std::array<int, 3> up{p(i, j), p(i + 1, j), p(i, j + 1)};
                if (up[0] >= 0 && up[1] >= 0 && up[2] >= 0)
                    dome_triangle(t, directions, up, entries);
                if (i + j + 1 < frequency) {
                    const std::array<int, 3> down{p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)};
                    if (down[0] >= 0 && down[1] >= 0 && down[2] >= 0)
                        dome_triangle(t, directions, down, entries);
                }
            }
    return t;
}

// The same half sphere by latitude and longitude: the top and 50 rings of 128.
shape_tables hemisphere_lolly()
{
    shape_tables t;
    std::vector<point> directions{{0, 1, 0}};
    t.vertex(on_inner_dome(directions[0]));
    for (int k = 1; k <= 50; ++k)
        for (int s = 0; s < 128; ++s) {
            const double polar = 1.8 * k * std::numbers::pi / 180.0, az = 2.8125 * s * std::numbers::pi / 180.0;
            point d{std::sin(polar) * std::cos(az), std::cos(polar), std::sin(polar) * std::sin(az)};
            if (k == 50)
                d[1] = 0.0;
            directions.push_back(d);
            t.vertex(on_inner_dome(d));
        }
    auto ring = [](int k, int s) { return 1 + (k - 1) * 128 + s % 128; };
    auto entries = [](const point& d) { return inner_dome_entries(d, 0.0074); };
    for (int s = 0; s < 128; ++s)
        dome_triangle(t, directions, {0, ring(1, s), ring(1, s + 1)}, entries);
    for (int k = 1; k < 50; ++k)
        for (int s = 0; s < 128; ++s) {
            dome_triangle(t, directions, {ring(k, s), ring(k + 1, s), ring(k + 1, s + 1)}, entries);
            dome_triangle(t, directions, {ring(k, s), ring(k + 1, s + 1), ring(k, s + 1)}, entries);
        }
    return t;
}

shape_tables tables_of(int shape)
{
    switch (shape) {
    case 0:
        return cube();
    case 5:
        return hemisphere();
    case 9:
        return hemisphere_iso();
    case 10:
        return hemisphere_lolly();
    case 23:
        return cone();
    case 24:
    case 39: // the depth-sensor mesher shows the closed cube
        return cube_full();
    case 25:
        return cylinder();
    case 26:
        return circle();
    case 27:
        return plane();
    case 28:
        return pyramid();
    case 29:
        return sphere();
    default:
        return {};
    }
}

} // namespace

std::vector<float> pyramid_normals()
{
    // The outward normals of the four slanted sides: (±1, 0.25, ±1) made unit.
    const float x = static_cast<float>(1.0 / std::sqrt(2.0625)), y = static_cast<float>(0.25 / std::sqrt(2.0625));
    // Sides in table order: (-x, +z), (+x, +z), (+x, -z), (-x, -z).
    const float sx[4] = {-x, x, x, -x}, sz[4] = {x, x, -x, -x};
    std::vector<float> out;
    out.reserve(2820);
    auto put = [&out, &sx, &sz, y](int side, int count) {
        for (int i = 0; i < count; ++i)
            out.insert(out.end(), {sx[side], y, sz[side]});
    };
    // Four corners per cell of the seven lower rows, sides taken in turn,
    for (int cell = 0; cell < 7 * 8; ++cell)
        for (int side = 0; side < 4; ++side)
            put(side, 4);
    // then per side the nine points of the top row, the apex and its copy.
    for (int side = 0; side < 4; ++side)
        put(side, 11);
    return out;
}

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
