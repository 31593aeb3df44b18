// The parameter set of one colour correction (a look or a clip's live
// correction) and its four tone curves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kesa/math/vector.h"
#include "kesa/picture.h"

namespace kesa {

/// Four tone curves (red, green, blue, master) given by control points
/// (input x, output y), and the table the GPU samples: 256 x 1 texels of 4
/// floats, texel i holding each curve's value at x = i / 255.
class curve_points {
public:
    using point = math::vector<2, double>;
    static constexpr int curve_count = 4;
    static constexpr int table_size = 256;

    /// Every curve the identity: the points (0, 0) and (1, 1).
    curve_points();

    /// Control points, in the order red, green, blue, master. Call `update`
    /// after changing them.
    std::array<std::vector<point>, curve_count> ctrl_pts;

    /// Replaces every list of fewer than two points by the identity pair,
    /// sets the identity flag and rebuilds the table.
    void update();

    const picture_float4& table() const { return table_; }
    /// True when all four lists are exactly (0, 0), (1, 1).
    bool is_identity() const { return identity_; }

private:
    picture_float4 table_;
    bool identity_ = true;
};

/// One colour correction. Copies copy every member, the curves' points and
/// their table included.
class color_correction_data {
public:
    explicit color_correction_data(std::int32_t target = 0) : target(target) {}

    std::string name;
    std::int32_t target = 0; ///< 0 look, 1 clip, 2 projector
    double shadows_hue = 0.0;
    double shadows_gain = 0.0;
    double midtones_hue = 0.0;
    double midtones_gain = 0.0;
    double highlights_hue = 0.0;
    double highlights_gain = 0.0;
    double hue = 0.0;
    double saturation = 1.0;
    double lightness = 0.0;
    double brightness = 0.0;
    double contrast = 0.0;
    double gamma_r = 1.0;
    double gamma_g = 1.0;
    double gamma_b = 1.0;
    double gain_r = 1.0;
    double gain_g = 1.0;
    double gain_b = 1.0;
    bool invert_r = false;
    bool invert_g = false;
    bool invert_b = false;
    double output_black_level = 0.0;
    double output_white_level = 1.0;
    double input_black_level = 0.0;
    double input_white_level = 1.0;
    curve_points curve;
    std::int32_t id = -1;

    /// Tells a clip's entry the id of the clip it belongs to.
    void set_clip_id(std::int32_t clip_id) { id = clip_id; }
};

} // namespace kesa
