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
    /// The base element stands in `<vc_object>`.
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    /// The output picture's size and offset, in pixels.
    double out_w_ = 1920.0;
    double out_h_ = 1080.0;
    double w_off_ = 0.0;
    double h_off_ = 0.0;
    /// The output is shown.
    bool calib_view_ = true;
    double brightness_ = 0.0;
    double contrast_ = 1.0;
    /// The quads go out as DMX instead of being drawn.
    bool output_dmx_ = false;
};

} // namespace kesa::sg
