// The shared "transform_fx" effect: draws one texture into the current
// target through the layer transform program, with the clip's geometry,
// crop, colour correction, alpha transfer and blend formula. The layer
// drawing hands it one clip's values at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kesa/media/fx/light_fx.h"

namespace kesa {
class color_correction_data;
}

namespace kesa::media::fx {

/// Everything `transform_fx` draws with besides the geometry of `draw_quad`.
struct transform_values {
    /// Crop left, right, bottom and top (0..1 of the texture).
    std::array<double, 4> crop{0.0, 1.0, 0.0, 1.0};
    double crop_pan_x = 0.0;
    double crop_pan_y = 0.0;
    double crop_soft_edge = 0.0;
    bool crop_resize = false;
    double rotation_x = 0.0;
    double rotation_y = 0.0;
    /// Degrees about the clip's centre.
    double angle = 0.0;
    /// Field of view in degrees; 0 draws without perspective.
    double perspective = 0.0;
    bool downscale_hq = true;
    std::int32_t blend_mode = 1;
    /// Alpha transfer: brightness, contrast, gamma, invert.
    std::array<double, 4> alpha_bcg{0.0, 1.0, 1.0, 0.0};
    bool disable_alpha_transfer = false;
    bool alpha_from_intensity = false;
    bool show_alpha = false;
    /// The colour-correction look, or null for none (copied when set).
    std::shared_ptr<const color_correction_data> look;
};

/// The effect. Input slots: 0 the texture drawn, 1 the backdrop copy the
/// custom blend formulas read, 2 the matte. Render thread only.
class transform_fx : public light_fx {
public:
    transform_fx();
    ~transform_fx() override;
    std::unique_ptr<light_fx> clone() const override;

    /// The type name of the effect registry.
    static constexpr const char* type_name_text = "transform_fx";
    /// Registers the built-in creator unless the registry already has one.
    static void register_builtin();

    void set_values(const transform_values& v) { values_ = v; }
    const transform_values& values() const { return values_; }

    /// Draws input 0 over a target of `width` x `height` pixels: the clip's
    /// centre at (x, y) (0..1 of the target), turned by `angle` degrees
    /// about that centre moved by (center_x, center_y), `size_x` x `size_y`
    /// of the target. Texture coordinates are texels of input 0, through
    /// the current GL texture matrix. `z` and the last argument are unused.
    void draw_quad(double width, double height, double x, double y, double z, double center_x, double center_y,
                   double size_x, double size_y, double angle, void* unused) override;

private:
    struct programs;
    transform_values values_;
    std::shared_ptr<programs> programs_;
};

} // namespace kesa::media::fx
