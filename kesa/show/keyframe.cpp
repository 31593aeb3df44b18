#include "kesa/show/keyframe.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kesa::show {

bool container_keyframe::operator==(const container_keyframe& o) const
{
    return time == o.time && std::fabs(value - o.value) < std::numeric_limits<double>::epsilon() &&
           text_value == o.text_value && parameter_id == o.parameter_id;
}

const std::vector<keyframe_parameter>& keyframe_parameters()
{
    // A function-local table: built on the first call (first clip, first
    // keyframe read or first lookup) and kept for the process.
    static const std::vector<keyframe_parameter> table = {
        {"media index", 147, 0, 255, 0, 0, 255},
        {"media playlist index", 148, 0, 255, 0, 0, 255},
        {"position x", 0, -1.5, 2.5, 0.5, 0, 100},
        {"position y", 1, -1.5, 2.5, 0.5, 0, 100},
        {"size x", 2, -1, 3, 1, 0, 100},
        {"size y", 3, -1, 3, 1, 0, 100},
        {"blend mode", 4, 1, 25, 1, 0, 1},
        {"opacity", 5, 0, 1, 1, 0, 1},
        {"fx parameters", 6, 0, 1, 1, 0, 1},
        {"snap to source", 7, 0, 1, 1, 0, 1},
        {"play mov", 8, 0, 1, 0, 0, 1},
        {"free run", 9, 0, 1, 0, 0, 1},
        {"free run play/pause", 150, 0, 1, 1, 0, 1},
        {"frame accurate", 10, 0, 1, 1, 0, 1},
        {"frame blending", 11, 0, 1, 0, 0, 1},
        {"RT splitting", 146, 0, 1, 1, 0, 1},
        {"downscale hq", 145, 0, 1, 1, 0, 1},
        {"cross mix duration", 149, 0, 5, 0, 0, 1},
        {"scaling quality", 144, 0, 2, 1, 0, 1},
        {"volume", 14, 0, 100, 0, 0, 1},
        {"speed", 15, -5, 5, 1, 0, 1},
        {"play mode", 18, 0, 2, 0, 0, 1},
        {"in point (F)", 151, 0, 65535, 0, 0, 1},
        {"in point (S)", 152, 0, 65535, 0, 0, 1},
        {"in point (M)", 153, 0, 65535, 0, 0, 1},
        {"in point (H)", 154, 0, 65535, 0, 0, 1},
        {"out point (F)", 155, 0, 65535, 0, 0, 1},
        {"out point (S)", 156, 0, 65535, 0, 0, 1},
        {"out point (M)", 157, 0, 65535, 0, 0, 1},
        {"out point (H)", 158, 0, 65535, 0, 0, 1},
        {"rotation x", 121, -360, 360, 0, 0, 1},
        {"rotation y", 122, -360, 360, 0, 0, 1},
        {"angle", 123, -360, 360, 0, 0, 1},
        {"translate z", 124, -20, 20, 0, 0, 1},
        {"perspective", 125, 0, 180, 0, 0, 1},
        {"brightness", 126, -1, 1, 0, 0, 1},
        {"contrast", 127, -1, 1, 0, 0, 1},
        {"gamma", 128, 0, 2, 1, 0, 1},
        {"hue", 129, 0, 360, 0, 0, 1},
        {"saturation", 130, 0, 2, 1, 0, 1},
        {"color r", 131, 0, 2, 1, 0, 1},
        {"color g", 132, 0, 2, 1, 0, 1},
        {"color b", 133, 0, 2, 1, 0, 1},
        {"crop left", 134, 0, 1, 0, 0, 1},
        {"crop right", 135, 0, 1, 1, 0, 1},
        {"crop bottom", 136, 0, 1, 0, 0, 1},
        {"crop top", 137, 0, 1, 1, 0, 1},
        {"crop soft edge", 138, 0, 1, 0, 0, 1},
        {"crop pan x", 139, -1, 1, 0, 0, 1},
        {"crop pan y", 140, -1, 1, 0, 0, 1},
        {"crop resize", 141, 0, 1, 0, 0, 1},
        {"center x", 142, -5, 5, 0, 0, 1},
        {"center y", 143, -5, 5, 0, 0, 1},
    };
    return table;
}

std::size_t parameter_count()
{
    return keyframe_parameters().size();
}

std::int32_t parameter_index(std::int64_t id)
{
    // Ids are small (0 to 158): a direct index table keeps lookups cheap for
    // the per-clip value arrays.
    static const std::array<std::int8_t, 160> by_id = [] {
        std::array<std::int8_t, 160> t{};
        t.fill(-1);
        const auto& rows = keyframe_parameters();
        for (std::size_t i = 0; i < rows.size(); ++i)
            t[static_cast<std::size_t>(rows[i].id)] = static_cast<std::int8_t>(i);
        return t;
    }();
    if (id < 0 || id >= static_cast<std::int64_t>(by_id.size()))
        return -1;
    return by_id[static_cast<std::size_t>(id)];
}

const keyframe_parameter* find_parameter(std::int64_t id)
{
    const std::int32_t i = parameter_index(id);
    return i < 0 ? nullptr : &keyframe_parameters()[static_cast<std::size_t>(i)];
}

std::int64_t find_parameter_id(std::string_view name)
{
    for (const auto& row : keyframe_parameters())
        if (name == row.name)
            return row.id;
    return no_parameter;
}

bool is_common_parameter(std::int64_t id)
{
    return (id >= 0 && id <= 5) || (id >= 121 && id <= 143) || id == 145;
}

} // namespace kesa::show

namespace kesa::show {

double frame_position(const timing::time& t)
{
    return static_cast<double>(t.to_frame()) + static_cast<double>(t.get_subframes()) / 100.0;
}

double interpolate_linear(const container_keyframe& k0, const container_keyframe& k1, double tf)
{
    const double f0 = static_cast<double>(k0.frame());
    const double f1 = static_cast<double>(k1.frame());
    const double s = f1 > f0 ? (tf - f0) / (f1 - f0) : 0.0;
    return (1.0 - s) * k0.value + s * k1.value;
}

double interpolate_smooth(const container_keyframe& k0, const container_keyframe& k1, double tf)
{
    const double f0 = static_cast<double>(k0.frame());
    const double f1 = static_cast<double>(k1.frame());
    // A time before the earlier key's frame (within a frame of a key off the
    // frame grid) or keys sharing a frame hold the earlier key's value: the
    // curve is not defined there, and its old marker -1 would become a value.
    if (!(f1 > f0))
        return k0.value;
    const double s = (tf - f0) / (f1 - f0);
    if (!(s >= 0.0))
        return k0.value;
    const double u = 1.0 - s;
    return u * u * u * k0.value + 3.0 * u * u * s * (k0.value + k0.ease_out[1]) +
           3.0 * u * s * s * (k1.value + k1.ease_in[1]) + s * s * s * k1.value;
}

double interpolate_keys(const container_keyframe* k0, const container_keyframe* k1, double tf)
{
    if (!k0 || !k1)
        return 0.0;
    if (*k0 == *k1)
        return k0->value;
    if (k0->interpolation == interpolation_type::constant)
        return k0->value;
    if (k0->interpolation == interpolation_type::linear && k1->interpolation == interpolation_type::linear)
        return interpolate_linear(*k0, *k1, tf);
    return interpolate_smooth(*k0, *k1, tf);
}

std::array<std::array<double, 2>, 2> absolute_handles(const container_keyframe& k)
{
    const double f = static_cast<double>(k.frame());
    return {{{f + k.ease_in[0], k.value + k.ease_in[1]}, {f + k.ease_out[0], k.value + k.ease_out[1]}}};
}

void limit_handles(container_keyframe& k)
{
    if (k.ease_in[0] > 1.0)
        k.set_ease_in({-1.0, k.ease_in[1]});
    if (k.ease_out[0] < 1.0)
        k.set_ease_out({1.0, k.ease_out[1]});
}

void set_automatic_handles(container_keyframe& k, const container_keyframe* p, const container_keyframe* n,
                           bool value_flag)
{
    const double b = static_cast<double>(k.frame());
    const auto slope = [&](double frame) {
        return value_flag && p && n ? (*p == *n ? p->value : interpolate_smooth(*p, *n, frame)) - k.value : 0.0;
    };
    std::array<double, 2> in = k.ease_in;
    std::array<double, 2> out = k.ease_out;
    if (p) {
        const double d = std::max((b - static_cast<double>(p->frame())) / 3.0, 1.0);
        const double sample = std::trunc(b - d);
        in = {sample - b, slope(sample)};
    }
    if (n) {
        const double d = std::max((static_cast<double>(n->frame()) - b) / 3.0, 1.0);
        const double sample = std::trunc(b + d);
        out = {sample - b, slope(sample)};
    }
    if (p && n) {
        in = {in[0] - out[0], in[1] - out[1]};
        out = {-in[0], -in[1]};
    }
    k.set_ease_in(in);
    k.set_ease_out(out);
    limit_handles(k);
}

bool is_discrete_parameter(std::int64_t id)
{
    switch (id) {
    case 4: case 9: case 10: case 11: case 18: case 141: case 146: case 147: case 148: case 150:
        return true;
    default:
        return false;
    }
}

} // namespace kesa::show
