#include "kesa/show/show_controller.h"

#include "kesa/timing/measurement.h"

namespace kesa::show {

show_controller::~show_controller()
{
    // Timed before anything is released, as the show's other destructors.
    timing::scoped_duration duration("~show_controller()", 0);
}

std::array<show_controller_module*, 8> show_controller::modules()
{
    return {&layer_interface_,     &time_line_,       &time_code_interface_,    &media_file_interface_,
            &rendering_interface_, &keyframe_editor_, &preview_window_manager_, &clip_creator_};
}

} // namespace kesa::show
