// The interface's drawing modes: which UI program is bound and with what
// colour parameters.
#include <string>

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/font_renderer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/ui_program.h"

namespace kesa::kglui {

namespace {

constexpr int rect_program = 0;
constexpr int texture_2d_program = 1;

bool built(const std::unique_ptr<gl::fragment_program>& p) { return p && p->is_valid(); }

void set_colour_parameters(gl::fragment_program& p, int mode, float intensity, bool ignore_global_brightness)
{
    p.set_parameter(ui_colorize, static_cast<float>(mode));
    p.set_parameter(ui_intensity, intensity);
    p.set_parameter(ui_ignore_global_brightness, ignore_global_brightness ? 1.0f : 0.0f);
}

} // namespace

void kglui_interface::build_ui_programs()
{
    if (built(ui_programs_[texture_2d_program]))
        return;
    const char* preambles[2] = {ui_program_preamble_rect, ui_program_preamble_2d};
    for (int i = 0; i < 2; ++i) {
        auto program = std::make_unique<gl::fragment_program>();
        program->load_program(std::string(preambles[i]) + ui_program_source, ui_program_entry);
        program->set_parameter(ui_global_brightness, static_cast<float>(global_brightness()));
        program->set_parameter(ui_color_brightness, color_brightness_);
        if (i == texture_2d_program)
            program->set_parameter3(ui_tex_kernel, 0.0f, 0.0f, 0.0f);
        ui_programs_[i] = std::move(program);
    }
    current_program_ = ui_programs_[rect_program].get();
    // Distance-field text from the font manager goes through mode 3.
    gl::set_shader_mode_switch([](std::int32_t mode) {
        if (!has_instance())
            return 0;
        auto& ui = instance();
        const int previous = ui.shader_mode();
        ui.set_shader_mode(mode);
        return previous;
    });
}

gl::fragment_program* kglui_interface::ui_program(int mode) const
{
    const auto& p = ui_programs_[mode == 1 ? rect_program : texture_2d_program];
    return built(p) ? p.get() : nullptr;
}

void kglui_interface::set_shader_mode(int mode)
{
    if (mode != shader_mode_)
        end_shader_mode();
    switch (mode) {
    case 0: current_program_ = nullptr; return;
    case 1:
    case 2: {
        auto& p = ui_programs_[mode == 1 ? rect_program : texture_2d_program];
        if (!built(p))
            return;
        p->enable();
        shader_mode_ = mode;
        current_program_ = p.get();
        return;
    }
    case 3: {
        auto& p = ui_programs_[texture_2d_program];
        if (!built(p))
            return;
        p->set_parameter(ui_colorize, 6.0f);
        p->set_parameter(ui_sdf_filter_size, sdf_filter_size_);
        p->set_parameter(ui_sdf_premultiplied, sdf_premultiplied_ ? 1.0f : 0.0f);
        p->enable();
        shader_mode_ = 3;
        current_program_ = p.get();
        return;
    }
    default: return;
    }
}

void kglui_interface::end_shader_mode()
{
    if (shader_mode_ >= 1 && shader_mode_ <= 3) {
        auto& p = ui_programs_[shader_mode_ == 1 ? rect_program : texture_2d_program];
        if (built(p))
            p->disable();
    }
    shader_mode_ = 0;
    current_program_ = nullptr;
}

void kglui_interface::set_theme_color(int mode, float alpha, float intensity, bool ignore_global_brightness)
{
    gl::GFX::instance().set_color(static_cast<float>(intensity * theme_color_[0]),
                                  static_cast<float>(intensity * theme_color_[1]),
                                  static_cast<float>(intensity * theme_color_[2]),
                                  static_cast<float>(alpha * theme_color_[3]));
    for (auto& p : ui_programs_)
        if (built(p))
            set_colour_parameters(*p, mode, intensity, ignore_global_brightness);
}

void kglui_interface::set_draw_color(const rgba& color, int mode, float alpha, float intensity,
                                     bool ignore_global_brightness)
{
    gl::GFX::instance().set_color(static_cast<float>(intensity * color[0]), static_cast<float>(intensity * color[1]),
                                  static_cast<float>(intensity * color[2]), static_cast<float>(alpha * color[3]));
    if (current_program_ && current_program_->is_valid())
        set_colour_parameters(*current_program_, mode, intensity, ignore_global_brightness);
}

} // namespace kesa::kglui
