// The engine's own names for graphic states, hints, polygon faces and
// polygon modes, so that code above the GL layer needs no GL header, and
// their translation into GL enums. An untranslatable value is logged and
// answered with GL_INVALID_ENUM, which callers test before calling GL.
#pragma once

#include <cstdint>

namespace kesa::engine {

/// What every translation answers for a value it does not know.
inline constexpr std::int32_t gl_invalid_enum = 0x0500;

/// A polygon face.
enum graphic_cull_face_mode : std::uint32_t {
    gcf_front_and_back = 1,
    gcf_front = 2,
    gcf_back = 3,
};

/// How polygons are rasterised.
enum graphic_polygon_mode : std::uint32_t {
    gpm_point = 1,
    gpm_line = 2,
    gpm_fill = 3,
};

enum graphic_hint_mode : std::uint32_t {
    ghm_dont_care = 1,
    ghm_fastest = 2,
    ghm_nicest = 3,
};

enum graphic_hint_target : std::uint32_t {
    ght_fragment_shader_derivative = 1,
    ght_texture_compression = 2,
    ght_generate_mipmap = 3,
    ght_perspective_correction = 4,
    ght_point_smooth = 5,
    ght_line_smooth = 6,
    ght_polygon_smooth = 7,
    ght_fog = 8,
};

/// 2 to 14: capabilities (enable bits); 16 to 26, 29 and 30: parameters
/// whose values can be saved; 27 and 28: texture-filter values.
enum graphic_state : std::uint32_t {
    gs_blend = 2,
    gs_depth_test = 3,
    gs_scissor_test = 4,
    gs_line_smooth = 5,
    gs_polygon_smooth = 6,
    gs_point_smooth = 7,
    gs_texture_2d = 8,
    gs_texture_rectangle = 9,
    gs_polygon_offset_line = 10,
    gs_multisample = 11,
    gs_cull_face = 12,
    gs_lighting = 13,
    gs_line_stipple = 14,
    gs_current_color = 16,
    gs_color_clear_value = 17,
    gs_line_width = 18,
    gs_point_size = 19,
    gs_polygon_mode = 20,
    gs_line_stipple_pattern = 21,
    gs_blend_src = 22,
    gs_blend_dst = 23,
    gs_viewport = 24,
    gs_texture_min_filter = 25,
    gs_texture_mag_filter = 26,
    gs_nearest = 27,
    gs_linear = 28,
    gs_depth_func = 29,
    gs_color_writemask = 30,
};

/// True for the states that are enable bits (2 to 14).
constexpr bool is_graphic_capability(std::uint32_t state)
{
    return state >= gs_blend && state <= gs_line_stipple;
}

/// Each returns the GL enum of `value`, or `gl_invalid_enum` after a
/// WARNING on "graphics" naming the value.
std::int32_t translate_graphic_cull_face_mode_to_gl(std::uint32_t value);
std::int32_t translate_graphic_polygon_mode_to_gl(std::uint32_t value);
std::int32_t translate_graphic_hint_mode_to_gl(std::uint32_t value);
std::int32_t translate_graphic_hint_target_to_gl(std::uint32_t value);
std::int32_t translate_graphic_state_to_gl(std::uint32_t value);

} // namespace kesa::engine
