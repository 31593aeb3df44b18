#include "kesa/sg/measurement_primitive.h"

#include <atomic>
#include <cmath>
#include <sstream>

namespace kesa::sg {

namespace {

std::atomic<std::int32_t>& unit_system()
{
    static std::atomic<std::int32_t> units{0};
    return units;
}

} // namespace

std::int32_t get_unit_system() { return unit_system().load(); }
void set_unit_system(std::int32_t units) { unit_system().store(units); }

// Drawing belongs to the scene renderer; the element to the scene
// persistence.

std::vector<vec3> measurement_primitive::positions() const
{
    std::vector<vec3> out{positions_[0].position, positions_[1].position};
    if (line_broken_)
        out.push_back(positions_[2].position);
    return out;
}

std::vector<vec3> measurement_primitive::get_frozen_vertices(bool frozen) const
{
    std::vector<vec3> out = positions();
    if (!frozen)
        return out;
    const affine3x4 f = get_transformation_freeze();
    for (vec3& p : out) {
        const vec3 q = p;
        for (std::size_t r = 0; r < 3; ++r)
            p[r] = f(r, 0) * q[0] + f(r, 1) * q[1] + f(r, 2) * q[2] + f(r, 3);
    }
    return out;
}

std::vector<vec3> measurement_primitive::get_world_vertices() const
{
    std::vector<vec3> out = positions();
    for (vec3& p : out)
        p = to_world(p, false);
    return out;
}

std::string measurement_primitive::distance_text(const vec3& a, const vec3& b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    std::ostringstream text;
    switch (get_unit_system()) {
    case 0:
        text << d << " m";
        break;
    case 1:
        text << d * 3.2808 << " ft";
        break;
    default:
        text << d;
        break;
    }
    return text.str();
}

} // namespace kesa::sg
