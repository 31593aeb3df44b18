// An LED processor: maps parts of the scene onto LED screens, one set per
// state key. What the scene core needs of it; the LED subsystem fills the
// rest.
#pragma once

#include "kesa/sg/primitive.h"

namespace kesa::sg {

class led_processor : public primitive {
public:
    /// One LED processor key.
    explicit led_processor(const std::string& model_name);
    led_processor(const led_processor&) = default;

    std::int32_t type() const override { return led_processor_type; }
    bool is_type_of(int type) const override { return type == led_processor_type; }
    void render(const render_params* params) override;
    bool casts_shadow() const override { return false; }

    double contrast_ = 1.0;
};

} // namespace kesa::sg
