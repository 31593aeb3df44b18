#include "kesa/gl/graphic_state.h"

#include <GL/glew.h>

#include <array>
#include <utility>

#include "kesa/log_stream.h"

namespace kesa::engine {

namespace {

using entry = std::pair<std::uint32_t, GLenum>;

template <std::size_t N>
std::int32_t translate(const std::array<entry, N>& table, std::uint32_t value, const char* prefix)
{
    for (const auto& [from, to] : table)
        if (from == value)
            return static_cast<std::int32_t>(to);
    log_warning("graphics") << prefix << value;
    return gl_invalid_enum;
}

constexpr std::array<entry, 3> cull_faces{{
    {gcf_front_and_back, GL_FRONT_AND_BACK},
    {gcf_front, GL_FRONT},
    {gcf_back, GL_BACK},
}};

constexpr std::array<entry, 3> polygon_modes{{
    {gpm_point, GL_POINT},
    {gpm_line, GL_LINE},
    {gpm_fill, GL_FILL},
}};

constexpr std::array<entry, 3> hint_modes{{
    {ghm_dont_care, GL_DONT_CARE},
    {ghm_fastest, GL_FASTEST},
    {ghm_nicest, GL_NICEST},
}};

constexpr std::array<entry, 8> hint_targets{{
    {ght_fragment_shader_derivative, GL_FRAGMENT_SHADER_DERIVATIVE_HINT},
    {ght_texture_compression, GL_TEXTURE_COMPRESSION_HINT},
    {ght_generate_mipmap, GL_GENERATE_MIPMAP_HINT},
    {ght_perspective_correction, GL_PERSPECTIVE_CORRECTION_HINT},
    {ght_point_smooth, GL_POINT_SMOOTH_HINT},
    {ght_line_smooth, GL_LINE_SMOOTH_HINT},
    {ght_polygon_smooth, GL_POLYGON_SMOOTH_HINT},
    {ght_fog, GL_FOG_HINT},
}};

constexpr std::array<entry, 28> states{{
    {gs_blend, GL_BLEND},
    {gs_depth_test, GL_DEPTH_TEST},
    {gs_scissor_test, GL_SCISSOR_TEST},
    {gs_line_smooth, GL_LINE_SMOOTH},
    {gs_polygon_smooth, GL_POLYGON_SMOOTH},
    {gs_point_smooth, GL_POINT_SMOOTH},
    {gs_texture_2d, GL_TEXTURE_2D},
    {gs_texture_rectangle, GL_TEXTURE_RECTANGLE},
    {gs_polygon_offset_line, GL_POLYGON_OFFSET_LINE},
    {gs_multisample, GL_MULTISAMPLE},
    {gs_cull_face, GL_CULL_FACE},
    {gs_lighting, GL_LIGHTING},
    {gs_line_stipple, GL_LINE_STIPPLE},
    {gs_current_color, GL_CURRENT_COLOR},
    {gs_color_clear_value, GL_COLOR_CLEAR_VALUE},
    {gs_line_width, GL_LINE_WIDTH},
    {gs_point_size, GL_POINT_SIZE},
    {gs_polygon_mode, GL_POLYGON_MODE},
    {gs_line_stipple_pattern, GL_LINE_STIPPLE_PATTERN},
    {gs_blend_src, GL_BLEND_SRC},
    {gs_blend_dst, GL_BLEND_DST},
    {gs_viewport, GL_VIEWPORT},
    {gs_texture_min_filter, GL_TEXTURE_MIN_FILTER},
    {gs_texture_mag_filter, GL_TEXTURE_MAG_FILTER},
    {gs_nearest, GL_NEAREST},
    {gs_linear, GL_LINEAR},
    {gs_depth_func, GL_DEPTH_FUNC},
    {gs_color_writemask, GL_COLOR_WRITEMASK},
}};

} // namespace

std::int32_t translate_graphic_cull_face_mode_to_gl(std::uint32_t value)
{
    return translate(cull_faces, value, "engine::translate_graphic_cull_face_mode_to_gl() : mode not translated yet : ");
}

std::int32_t translate_graphic_polygon_mode_to_gl(std::uint32_t value)
{
    return translate(polygon_modes, value, "engine::translate_graphic_polygon_mode_to_gl() : mode not translated yet : ");
}

std::int32_t translate_graphic_hint_mode_to_gl(std::uint32_t value)
{
    return translate(hint_modes, value, "engine::translate_graphic_hint_mode_to_gl() : mode not translated yet : ");
}

std::int32_t translate_graphic_hint_target_to_gl(std::uint32_t value)
{
    return translate(hint_targets, value,
                     "engine::translate_graphic_hint_target_to_gl() : target not translated yet : ");
}

std::int32_t translate_graphic_state_to_gl(std::uint32_t value)
{
    return translate(states, value, "engine::translate_graphic_state_to_gl() : graphic state not translated yet : ");
}

} // namespace kesa::engine
