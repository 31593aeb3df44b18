// Measures the distance between two points, or an angle through a third;
// each point may be attached to a vertex of another primitive.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "kesa/sg/primitive.h"

namespace kesa::sg {

struct measure_point {
    std::int32_t linked_id = -1; ///< the primitive the point is attached to
    vec3 position{0.0, 0.0, 0.0};
    std::uint32_t vertex_index = 0;
};

/// The units every measurement shows: 0 metres, 1 feet, others bare numbers.
std::int32_t get_unit_system();
void set_unit_system(std::int32_t units);

class measurement_primitive : public primitive {
public:
    explicit measurement_primitive(const std::string& model_name) : primitive(model_name) {}
    measurement_primitive(const measurement_primitive&) = default;

    std::int32_t type() const override { return measurement_primitive_type; }
    bool is_type_of(int type) const override { return type == measurement_primitive_type; }
    void render(const render_params* params) override;
    /// Start and final positions, and the angle position when the line is
    /// broken; through the frozen transform when `frozen`.
    std::vector<vec3> get_frozen_vertices(bool frozen) const override;
    /// The same positions in the world, without offsets.
    std::vector<vec3> get_world_vertices() const override;
    bool casts_shadow() const override { return false; }
    /// Reading sets the process-wide unit system.
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    /// |a - b| in the process-wide units: "1 m", "3.2808 ft" (six
    /// significant digits).
    static std::string distance_text(const vec3& a, const vec3& b);

    bool line_broken_ = false;
    bool pick_state_ = false;
    bool render_ = false;
    /// Start, final and angle point.
    std::array<measure_point, 3> positions_{};

private:
    std::vector<vec3> positions() const;
};

} // namespace kesa::sg
