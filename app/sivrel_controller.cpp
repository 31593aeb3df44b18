#include "app/sivrel_controller.h"

#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa {

void sivrel_controller::set_ui_visible(bool visible)
{
    ui_visible_ = visible;
    kglui::kglui_interface::instance().set_ui_shown(visible);
}

} // namespace kesa
