// The grouping primitive: no geometry of its own. The scene's root and the
// groups made by the editor and by imports are nulls.
#pragma once

#include "kesa/sg/primitive.h"

namespace kesa::sg {

class null_primitive : public primitive {
public:
    explicit null_primitive(const std::string& model_name) : primitive(model_name) {}
    null_primitive(const null_primitive&) = default;

    std::int32_t type() const override { return null_primitive_type; }
    bool is_type_of(int type) const override { return type == null_primitive_type; }
    void render(const render_params* params) override;
    bool casts_shadow() const override { return false; }
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    /// Light-sensor id: when 0 or more, calibration takes the null's world
    /// position as that sensor's position; -1 none.
    std::int32_t lt_id_ = -1;
};

} // namespace kesa::sg
