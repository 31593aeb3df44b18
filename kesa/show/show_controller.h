// The show's editor modules, in the order the show builds them.
#pragma once

#include <array>

#include "kesa/show/editor_modules.h"

namespace kesa {
class scheduler;
}

namespace kesa::show {

/// Holds the eight editor modules, built in member order and destroyed in
/// reverse order, so the clip editor goes last.
class show_controller {
public:
    show_controller() = default;
    show_controller(const show_controller&) = delete;
    show_controller& operator=(const show_controller&) = delete;
    ~show_controller();

    /// The modules in show-controller order.
    std::array<show_controller_module*, 8> modules();

    layer_interface layer_interface_;
    time_line time_line_;
    time_code_interface time_code_interface_;
    media_file_interface media_file_interface_;
    rendering_interface rendering_interface_;
    keyframe_editor keyframe_editor_;
    preview_window_manager preview_window_manager_;
    clip_creator clip_creator_;
    /// The scheduler the application handed the show (not owned).
    scheduler* scheduler_ = nullptr;
};

} // namespace kesa::show
