// A path through the primitive's children, evaluated by the renderer.
#pragma once

#include "kesa/sg/primitive.h"

namespace kesa::sg {

class curve_primitive : public primitive {
public:
    explicit curve_primitive(const std::string& model_name) : primitive(model_name) {}
    curve_primitive(const curve_primitive&) = default;

    std::int32_t type() const override { return curve_primitive_type; }
    bool is_type_of(int type) const override { return type == curve_primitive_type; }
    void render() override;
    bool casts_shadow() const override { return false; }

    double ct_ = 0.0; ///< position along the curve, a fraction of its length
    std::int32_t da_ = 0;
};

} // namespace kesa::sg
