// The layer blend functions: the twenty-six values a layer's "Blend Func"
// takes, their names, which compositing program each one draws with and
// the fixed-function blend state each one sets around the draw.
#pragma once

#include <cstdint>

namespace kesa::gl {

/// The blend function of a layer. Stored and passed as its number: any other
/// number is accepted where a value is taken and behaves as `none`, except
/// that `apply_blend_func` then changes only the current colour.
enum class blend_func : std::int32_t {
    none = 0, ///< opaque replacement; not offered in the combo
    mix = 1,
    add = 2,
    sub = 3,
    sub_reverse = 4,
    maximum = 5,
    minimum = 6,
    mix_alpha = 7,
    multiply = 8,
    screen = 9,
    overlay = 10,
    soft_light = 11,
    hard_light = 12,
    multiply_mix_alpha = 13,
    multiply_mix_alpha_2 = 14,
    color = 15,
    color_dodge = 16,
    color_burn = 17,
    linear_burn = 18,
    divide = 19,
    difference = 20,
    screen_alpha = 21,
    exclusion = 22,
    hue = 23,
    saturation = 24,
    luminosity = 25,
};

inline constexpr std::int32_t blend_func_count = 26;
/// The first value blended in the shader with the backdrop.
inline constexpr std::int32_t first_custom_blend_func = 10;
/// Distinct transform programs: the plain one and one per custom formula
/// (14 shares the program of 13).
inline constexpr std::int32_t transform_program_count = 16;

/// The name shown in the combo ("Mix" ... "Luminosity"); empty for 0 and
/// for values outside 0..25.
const char* blend_func_name(std::int32_t value);

/// True for 10..25: the shader blends the layer with the backdrop.
bool is_custom_blend_func(std::int32_t value);

/// Which of the transform programs a value draws with: 0 for the plain
/// program (every value outside 10..25), 1..15 for the custom formulas in
/// value order, 13 and 14 sharing one.
std::int32_t transform_program_index(std::int32_t value);

/// A layer draws with the straight program when nothing needs the transform
/// program: every correction, crop and matte parameter neutral, a value below
/// 10 and no downscaling.
bool uses_straight_program(bool parameters_neutral, std::int32_t value, bool downscaling);

/// Sets the fixed-function blend equation, factors and current colour of a
/// value for a layer drawn at `opacity` (0..1). Enables nothing: the caller
/// enables GL_BLEND and afterwards restores the plain mix with (1, 1).
/// Needs a compatibility GL context current.
void apply_blend_func(std::int32_t value, float opacity);

} // namespace kesa::gl
