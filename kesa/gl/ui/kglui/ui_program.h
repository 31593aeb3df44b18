// The toolkit's fragment program: one source behind a rectangle-texture or a
// 2D-texture preamble, colouring skin pictures, flat shapes and text.
#pragma once

namespace kesa::kglui {

/// Entry point of the UI program.
inline constexpr char ui_program_entry[] = "kglui_fp";
/// The preambles that choose the texture target of the UI program.
extern const char ui_program_preamble_2d[];
extern const char ui_program_preamble_rect[];
/// The program text that follows either preamble.
extern const char ui_program_source[];

/// Parameter ids of the UI program.
enum ui_program_parameter : int {
    ui_texture = 0,
    ui_colorize = 1,
    ui_global_brightness = 2,
    ui_color_brightness = 3,
    ui_intensity = 4,
    ui_ignore_global_brightness = 5,
    ui_sdf_filter_size = 6,
    ui_sdf_premultiplied = 7,
    ui_tex_kernel = 8,
};

} // namespace kesa::kglui
