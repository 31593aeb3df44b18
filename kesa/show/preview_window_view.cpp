#include "kesa/show/preview_window_view.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <numbers>
#include <sstream>

#include "kesa/log_stream.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/keyframe.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/parameter_eval.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"

namespace kesa::show {

namespace {

/// Row-major 4 x 4 while composing; handed out column-major.
using mat = std::array<std::array<double, 4>, 4>;

mat identity()
{
    mat m{};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0;
    return m;
}

mat operator*(const mat& a, const mat& b)
{
    mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

mat scale(double x, double y, double z)
{
    mat m = identity();
    m[0][0] = x;
    m[1][1] = y;
    m[2][2] = z;
    return m;
}

mat translate(double x, double y, double z)
{
    mat m = identity();
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
    return m;
}

double radians(double degrees) { return degrees / 360.0 * 2.0 * std::numbers::pi; }

mat rotate(int axis, double degrees)
{
    const double c = std::cos(radians(degrees)), s = std::sin(radians(degrees));
    mat m = identity();
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m[a][a] = c;
    m[a][b] = -s;
    m[b][a] = s;
    m[b][b] = c;
    return m;
}

gl_matrix to_gl(const mat& m)
{
    gl_matrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[static_cast<std::size_t>(c * 4 + r)] = m[r][c];
    return out;
}

bool usable(double v) { return std::isfinite(v) && v != 0.0; }

std::array<double, 2> offsets(const preview_window& w)
{
    const double z = w.view_zoom;
    return {(1.0 - w.fit_scale[0]) / 2.0 / w.fit_scale[0] + (1.0 - z) / 2.0 + z * w.view_pan[0] / 2.0,
            (1.0 - w.fit_scale[1]) / 2.0 / w.fit_scale[1] + (1.0 - z) / 2.0 + z * w.view_pan[1] / 2.0};
}

std::string fixed(double v, int decimals)
{
    std::ostringstream os;
    os << std::fixed << std::setprecision(decimals) << v;
    return os.str();
}

} // namespace

gl_matrix view_transform(preview_window& w, const std::array<double, 2>& content, const std::array<double, 2>& window,
                         bool clip_transform, bool about_pivot, const std::optional<fx_transform>& fx)
{
    // A window or content without extent, or zoom 0, has no letterbox: the
    // identity keeps NaN out of the window's geometry.
    if (!usable(content[0]) || !usable(content[1]) || !usable(window[0]) || !usable(window[1]) ||
        !usable(w.view_zoom))
        return to_gl(identity());
    const double d = window[1] / window[0];
    const double e = content[1] / content[0];
    w.window_aspect = d;
    w.fit_scale = d > e ? std::array<double, 2>{1.0, e / d} : std::array<double, 2>{d / e, 1.0};
    const double sx = w.fit_scale[0], sy = w.fit_scale[1], z = w.view_zoom;
    const auto o = offsets(w);
    mat m = scale(sx, sy, 1.0) * translate(o[0] * window[0], o[1] * window[1], 0.0);
    if (!clip_transform)
        return to_gl(m * scale(z, z, 1.0) * scale(window[0], window[1], 1.0));
    m = m * scale(z / sx, z / sy, 1.0);
    const double fx_w = sx * window[0], fy_w = sy * window[1];
    if (fx) {
        if (about_pivot) {
            const double px = (fx->anchor[0] + w.fx_pivot_offset[0]) * fx_w;
            const double py = (fx->anchor[1] + w.fx_pivot_offset[1]) * fy_w;
            m = m * translate(px, py, 0.0) * rotate(0, fx->rotation_x) * rotate(1, fx->rotation_y) *
                rotate(2, w.fx_rotation) * translate(-px, -py, 0.0);
        } else {
            const double px = (fx->position[0] + fx->anchor[0]) * fx_w;
            const double py = (fx->position[1] + fx->anchor[1]) * fy_w;
            m = m * translate(px, py, fx->depth) * rotate(0, fx->rotation_x) * rotate(1, fx->rotation_y) *
                rotate(2, fx->rotation_z) * translate(-px, -py, -fx->depth);
        }
    }
    return to_gl(m * scale(fx_w, fy_w, 1.0));
}

std::array<double, 2> window_to_content(const preview_window& w, const std::array<double, 2>& p, double width,
                                        double height, bool clip_transform, const std::optional<fx_transform>& fx)
{
    const double sx = w.fit_scale[0], sy = w.fit_scale[1], z = w.view_zoom;
    if (!usable(sx) || !usable(sy) || !usable(z) || !usable(width) || !usable(height))
        return p;
    const auto o = offsets(w);
    const double x = p[0] / sx - o[0] * width;
    const double y = p[1] / sy - o[1] * height;
    if (!clip_transform)
        return {x / (z * width), y / (z * height)};
    std::array<double, 3> q{x * sx / z, y * sy / z, 0.0};
    if (fx) {
        const std::array<double, 2> pivot{(fx->position[0] + fx->anchor[0]) * sx * width,
                                          (fx->position[1] + fx->anchor[1]) * sy * height};
        q = rotate_point_euler(q, pivot, {-fx->rotation_x, -fx->rotation_y, -fx->rotation_z});
    }
    return {q[0] / (sx * width), q[1] / (sy * height)};
}

std::array<double, 3> rotate_point_euler(const std::array<double, 3>& p, const std::array<double, 2>& pivot,
                                         const std::array<double, 3>& degrees)
{
    std::array<double, 4> v{p[0] - pivot[0], p[1] - pivot[1], p[2], 1.0};
    for (int axis = 0; axis < 3; ++axis) {
        const mat r = rotate(axis, degrees[static_cast<std::size_t>(axis)]);
        std::array<double, 4> n{};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                n[static_cast<std::size_t>(i)] += r[i][k] * v[static_cast<std::size_t>(k)];
        v = n;
    }
    return {v[0] + pivot[0], v[1] + pivot[1], v[2]};
}

std::array<std::array<double, 2>, 2> rotation_matrix_2d(double a)
{
    return {{{std::cos(a), -std::sin(a)}, {std::sin(a), std::cos(a)}}};
}

bool snap_clip_to_uv(layer_container& clip, const std::vector<std::array<double, 2>>& uvs)
{
    if (uvs.empty())
        return false;
    std::array<double, 2> lo = uvs.front(), hi = uvs.front();
    for (const auto& uv : uvs)
        for (std::size_t k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], uv[k]);
            hi[k] = std::max(hi[k], uv[k]);
        }
    const std::array<double, 4> values{(lo[0] + hi[0]) / 2.0, (lo[1] + hi[1]) / 2.0, hi[0] - lo[0], hi[1] - lo[1]};
    for (std::int64_t p = 0; p < 4; ++p) {
        auto it = clip.parameters_.find(p);
        if (it == clip.parameters_.end()) {
            log_error("show") << "kesa/show/layer_container_impl : assertion failed : dkf != 0";
            continue;
        }
        if (it->second.default_keyframe.value != values[static_cast<std::size_t>(p)])
            it->second.default_keyframe.set_value(values[static_cast<std::size_t>(p)]);
    }
    return true;
}

std::vector<motion_path_point> build_motion_path(layer_container& clip, const std::array<double, 2>& anchor)
{
    std::vector<motion_path_point> path;
    auto xs = clip.keyframes_.find(0), ys = clip.keyframes_.find(1);
    const parameter_entry* px = clip.find_parameter_entry(0);
    const parameter_entry* py = clip.find_parameter_entry(1);
    if (xs == clip.keyframes_.end() || ys == clip.keyframes_.end() || !px || !py || !px->enabled_ || !py->enabled_)
        return path;
    const auto us = [](const container_keyframe& k) { return std::llround(k.time.usec); };
    // Key times are counted from the clip's start; the curves are read at show times.
    const auto at = [&](const container_keyframe& k) { return clip.ti + k.time; };
    const auto handles = [](const container_keyframe& k) {
        const auto h = absolute_handles(k);
        return std::array<double, 2>{h[0][1], h[1][1]};
    };
    const auto eased = [](const container_keyframe& k) { return k.interpolation == interpolation_type::smooth; };
    std::size_t i = 0, j = 0;
    while (i < xs->second.size() || j < ys->second.size()) {
        const container_keyframe* kx = i < xs->second.size() ? xs->second[i].get() : nullptr;
        const container_keyframe* ky = j < ys->second.size() ? ys->second[j].get() : nullptr;
        motion_path_point p;
        const container_keyframe* k = nullptr;
        if (kx && (!ky || us(*kx) < us(*ky))) {
            const double y = sample_parameter(clip, 1, at(*kx)).value;
            const auto hx = handles(*kx);
            p.position = {kx->value, y};
            p.in_handle = {hx[0], y};
            p.out_handle = {hx[1], y};
            p.ease = eased(*kx);
            k = kx;
            ++i;
        } else if (ky && (!kx || us(*ky) < us(*kx))) {
            const double x = sample_parameter(clip, 0, at(*ky)).value;
            const auto hy = handles(*ky);
            p.position = {x, ky->value};
            p.in_handle = {x, hy[0]};
            p.out_handle = {x, hy[1]};
            p.ease = eased(*ky);
            k = ky;
            ++j;
        } else {
            const auto hx = handles(*kx), hy = handles(*ky);
            p.position = {kx->value, ky->value};
            p.in_handle = {hx[0], hy[0]};
            p.out_handle = {hx[1], hy[1]};
            p.ease = eased(*kx) || eased(*ky);
            k = kx;
            ++i;
            ++j;
        }
        p.raw_handles = {k->ease_in, k->ease_out};
        for (auto* v : {&p.position, &p.in_handle, &p.out_handle}) {
            (*v)[0] += anchor[0];
            (*v)[1] += anchor[1];
        }
        p.size = {sample_parameter(clip, 2, at(*k)).value, sample_parameter(clip, 3, at(*k)).value};
        p.key = k;
        path.push_back(p);
    }
    return path;
}

std::optional<std::array<double, 2>> overlay_screen_size(show_interface& show, std::int32_t sub_sequence_id)
{
    sequence_interface& si = show.get_show_data().sequence_interface_;
    sequence* current = si.current_sequence();
    if (!current)
        return std::nullopt;
    for (sequence* s : si.sequences_)
        if (sub_sequence* u = s ? s->find_sub_sequence_by_id(sub_sequence_id) : nullptr) {
            auto it = current->resolutions_.find(u->sequence_screen_id);
            if (it == current->resolutions_.end())
                return std::nullopt;
            return std::array<double, 2>{it->second.first, it->second.second};
        }
    return std::nullopt;
}

bool make_pair_texts(overlay_record& r, bool size_lines, bool percent,
                     const std::optional<std::array<double, 2>>& screen)
{
    const auto& v = size_lines ? r.size : r.position;
    const char* first = size_lines ? "W: " : "X: ";
    const char* second = size_lines ? "H: " : "Y: ";
    if (percent) {
        r.lines.push_back(first + fixed(v[0] * 100.0, 2) + " %");
        r.lines.push_back(second + fixed(v[1] * 100.0, 2) + " %");
        return true;
    }
    if (!screen)
        return false;
    r.lines.push_back(first + fixed(std::trunc((*screen)[0]) * v[0], 0) + " px");
    r.lines.push_back(second + fixed(std::trunc((*screen)[1]) * v[1], 0) + " px");
    return true;
}

void make_angle_text(overlay_record& r)
{
    r.lines.push_back("angle: " + fixed(r.angle, 0) + " deg.");
}

std::array<double, 4> overlay_box(const overlay_record& r, double line_height, double widest_line)
{
    const double w = widest_line + 10.0;
    const double h = static_cast<double>(r.lines.size()) * (line_height + 2.0) + 2.0;
    double top = r.anchor[1] + r.alignment[1] * h;
    if (top < 0.0)
        top = 10.0;
    else if (top + h > r.window_size[1])
        top = r.window_size[1] - h - 10.0;
    double left = r.anchor[0] + r.alignment[0] * w;
    if (left < 0.0)
        left = 10.0;
    else if (left + w > r.window_size[0])
        left = r.window_size[0] - w - 10.0;
    return {left, top, w, h};
}

} // namespace kesa::show
