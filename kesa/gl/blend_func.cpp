#include "kesa/gl/blend_func.h"

#include <GL/glew.h>

namespace kesa::gl {

namespace {

constexpr const char* names[blend_func_count] = {
    "",
    "Mix",
    "Add",
    "Sub",
    "Sub Reverse",
    "Maximum",
    "Minimum",
    "Mix Alpha",
    "Multiply",
    "Screen",
    "Overlay",
    "Soft-Light",
    "Hard-Light",
    "Multiply + Mix Alpha",
    "Multiply + Mix Alpha 2",
    "Color",
    "Color Dodge",
    "Color Burn",
    "Linear Burn",
    "Divide",
    "Difference",
    "Screen Alpha",
    "Exclusion",
    "Hue",
    "Saturation",
    "Luminosity",
};

void set_state(GLenum equation, GLenum source, GLenum destination)
{
    glBlendEquation(equation);
    glBlendFunc(source, destination);
}

} // namespace

const char* blend_func_name(std::int32_t value)
{
    return value >= 0 && value < blend_func_count ? names[value] : "";
}

bool is_custom_blend_func(std::int32_t value) { return value >= first_custom_blend_func && value < blend_func_count; }

std::int32_t transform_program_index(std::int32_t value)
{
    if (!is_custom_blend_func(value))
        return 0;
    const std::int32_t shared = value >= static_cast<std::int32_t>(blend_func::multiply_mix_alpha_2) ? 1 : 0;
    return value - first_custom_blend_func + 1 - shared;
}

bool uses_straight_program(bool parameters_neutral, std::int32_t value, bool downscaling)
{
    return parameters_neutral && value < first_custom_blend_func && !downscaling;
}

void apply_blend_func(std::int32_t value, float opacity)
{
    const float o = opacity;
    glColor4f(1.0f, 1.0f, 1.0f, o);
    switch (static_cast<blend_func>(value)) {
    case blend_func::none:
        set_state(GL_FUNC_ADD, GL_ONE, GL_ZERO);
        break;
    case blend_func::mix:
    case blend_func::overlay:
    case blend_func::soft_light:
    case blend_func::hard_light:
        set_state(GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case blend_func::add:
        set_state(GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE);
        break;
    case blend_func::sub:
        set_state(GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE);
        break;
    case blend_func::sub_reverse:
        set_state(GL_FUNC_SUBTRACT, GL_SRC_ALPHA, GL_ONE);
        break;
    case blend_func::maximum:
        set_state(GL_MAX, GL_SRC_ALPHA, GL_ONE);
        glColor4f(o, o, o, 1.0f);
        break;
    case blend_func::minimum:
        set_state(GL_MIN, GL_SRC_ALPHA, GL_ONE);
        glColor4f(o, o, o, 1.0f);
        break;
    case blend_func::mix_alpha:
        set_state(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(o, o, o, o);
        break;
    case blend_func::multiply:
        set_state(GL_FUNC_ADD, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(o, o, o, o);
        break;
    case blend_func::screen:
        set_state(GL_FUNC_ADD, GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        glColor4f(o, o, o, o);
        break;
    case blend_func::multiply_mix_alpha:
        set_state(GL_FUNC_ADD, GL_ONE, GL_ONE);
        glColor4f(o, o, o, o);
        break;
    default:
        break; // the blend state stays as it is
    }
}

} // namespace kesa::gl
