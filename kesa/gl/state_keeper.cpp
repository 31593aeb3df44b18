#include "kesa/gl/state_keeper.h"

#include <GL/glew.h>

#include "kesa/gl/graphic_state.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"

namespace kesa::gl {

// ---------------------------------------------------------------------------
// state_keeper

state_keeper state_keeper::save(std::uint32_t capability_)
{
    return state_keeper(capability_, glIsEnabled(capability_) == GL_TRUE);
}

void state_keeper::restore()
{
    if (capability == 0)
        return;
    const bool enabled = glIsEnabled(capability) == GL_TRUE;
    if (enabled == was_enabled)
        return;
    if (was_enabled)
        glEnable(capability);
    else
        glDisable(capability);
    capability = 0;
    was_enabled = false;
}

// ---------------------------------------------------------------------------
// value_keeper

struct value_keeper::values {
    GLfloat f[16] = {};
    GLint i[4] = {};
    GLboolean b[4] = {};
};

value_keeper::value_keeper() = default;

value_keeper::value_keeper(std::uint32_t parameter)
{
    keep(parameter);
}

value_keeper::~value_keeper()
{
    try {
        release();
    } catch (...) {
    }
}

void value_keeper::keep(std::uint32_t parameter)
{
    if (parameter_ != 0)
        release();
    parameter_ = parameter;
    auto saved = std::make_unique<values>();
    switch (parameter) {
    case GL_CURRENT_COLOR:
    case GL_COLOR_CLEAR_VALUE:
    case GL_POINT_SIZE:
    case GL_LINE_WIDTH:
    case GL_MODELVIEW_MATRIX:
    case GL_PROJECTION_MATRIX:
    case GL_TEXTURE_MATRIX:
        glGetFloatv(parameter, saved->f);
        break;
    case GL_POLYGON_MODE:
    case GL_DEPTH_FUNC:
    case GL_BLEND_SRC:
    case GL_BLEND_DST:
    case GL_BLEND_EQUATION:
    case GL_BLEND_EQUATION_ALPHA:
    case GL_VIEWPORT:
        glGetIntegerv(parameter, saved->i);
        break;
    case GL_DEPTH_WRITEMASK:
    case GL_COLOR_WRITEMASK:
        glGetBooleanv(parameter, saved->b);
        break;
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
        glGetTexParameteriv(GL_TEXTURE_2D, parameter, saved->i);
        break;
    default:
        log_error("gl.value_keeper") << "value_keeper : could not fetch values : parameter not implemented";
        return;
    }
    parameter_values_ = std::move(saved);
}

void value_keeper::release()
{
    if (parameter_ == 0)
        return;
    if (!report_assertion(parameter_values_ != nullptr, "parameter_values_", __FILE__, __LINE__,
                          "value_keeper::release : invalid parameter values"))
        return;
    const values& v = *parameter_values_;
    const auto current = [](GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return static_cast<GLenum>(value);
    };
    const auto load_matrix = [&v](GLenum mode) {
        glMatrixMode(mode);
        glLoadMatrixf(v.f);
    };
    switch (parameter_) {
    case GL_CURRENT_COLOR:
        glColor4f(v.f[0], v.f[1], v.f[2], v.f[3]);
        break;
    case GL_COLOR_CLEAR_VALUE:
        glClearColor(v.f[0], v.f[1], v.f[2], v.f[3]);
        break;
    case GL_POINT_SIZE:
        glPointSize(v.f[0]);
        break;
    case GL_LINE_WIDTH:
        glLineWidth(v.f[0]);
        break;
    case GL_POLYGON_MODE:
        if (v.i[0] == v.i[1]) {
            glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(v.i[0]));
        } else {
            glPolygonMode(GL_FRONT, static_cast<GLenum>(v.i[0]));
            glPolygonMode(GL_BACK, static_cast<GLenum>(v.i[1]));
        }
        break;
    case GL_DEPTH_WRITEMASK:
        glDepthMask(v.b[0]);
        break;
    case GL_DEPTH_FUNC:
        glDepthFunc(static_cast<GLenum>(v.i[0]));
        break;
    case GL_BLEND_SRC:
        glBlendFunc(static_cast<GLenum>(v.i[0]), current(GL_BLEND_DST));
        break;
    case GL_BLEND_DST:
        glBlendFunc(current(GL_BLEND_SRC), static_cast<GLenum>(v.i[0]));
        break;
    case GL_BLEND_EQUATION:
        glBlendEquationSeparate(static_cast<GLenum>(v.i[0]), current(GL_BLEND_EQUATION_ALPHA));
        break;
    case GL_BLEND_EQUATION_ALPHA:
        glBlendEquationSeparate(current(GL_BLEND_EQUATION), static_cast<GLenum>(v.i[0]));
        break;
    case GL_VIEWPORT:
        glViewport(v.i[0], v.i[1], v.i[2], v.i[3]);
        break;
    case GL_MODELVIEW_MATRIX:
        load_matrix(GL_MODELVIEW);
        break;
    case GL_PROJECTION_MATRIX:
        load_matrix(GL_PROJECTION);
        break;
    case GL_TEXTURE_MATRIX:
        load_matrix(GL_TEXTURE);
        break;
    case GL_COLOR_WRITEMASK:
        glColorMask(v.b[0], v.b[1], v.b[2], v.b[3]);
        break;
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER:
        glTexParameteriv(GL_TEXTURE_2D, parameter_, v.i);
        break;
    default:
        break;
    }
    parameter_values_.reset();
    parameter_ = 0;
}

// ---------------------------------------------------------------------------
// graphic_state_guard

graphic_state_guard::graphic_state_guard(std::uint32_t state) : state_(state)
{
    const auto gl_name = static_cast<std::uint32_t>(engine::translate_graphic_state_to_gl(state));
    if (engine::is_graphic_capability(state))
        state_keeper_ = std::make_unique<state_keeper>(state_keeper::save(gl_name));
    else
        value_keeper_ = std::make_unique<value_keeper>(gl_name);
}

graphic_state_guard::~graphic_state_guard()
{
    if (state_keeper_)
        state_keeper_->restore();
    state_keeper_.reset();
    value_keeper_.reset(); // restores
}

// ---------------------------------------------------------------------------
// scissor_state

scissor_state& scissor_state::instance()
{
    static auto* state = new scissor_state();
    return *state;
}

void scissor_state::set_rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height)
{
    rect_ = {x, y, width, height};
    glScissor(x, y, width, height);
}

void scissor_state::get(rect& out, bool& enabled) const
{
    out = rect_;
    enabled = enabled_;
}

void scissor_state::set_enabled(bool enabled)
{
    enabled_ = enabled;
    if (enabled_ && !suppressed_)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
}

} // namespace kesa::gl
