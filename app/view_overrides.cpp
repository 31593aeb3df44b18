#include "app/view_overrides.h"

#include "app/data.h"
#include "app/display_ident_manager.h"
#include "app/sivrel_data.h"
#include "app/sivrel_view.h"
#include "kesa/config_singleton.h"
#include "kesa/structured_light/auto_calibration.h"

namespace kesa {

bool structured_light_takes_frame()
{
    auto& engine = structured_light_auto_calibration::instance();
    if (engine.releases_frame())
        return false;
    engine.process_render_queue();
    return true;
}

bool output_shows_ident(data& project, const sivrel_output& output)
{
    if (!config_singleton::get_toggle(menu_cs_new_display_ident))
        return false;
    if (!project.get_scene().display_ident_enabled)
        return false;
    if (!output.dia && !project.get_display_identification().force_display_ident)
        return false;
    return !structured_light_auto_calibration::instance().is_busy();
}

bool draw_output_ident(data& project, const sivrel_data& local, const sivrel_output& output, std::int32_t width,
                       std::int32_t height)
{
    if (!output_shows_ident(project, output))
        return false;
    const double intensity = project.projector_view_factor * output.dic;
    project.get_display_identification().renderer().render_output(
        output, local.get_name(), intensity, local.options.projector_resolution_x, local.options.projector_resolution_y,
        width, height);
    return true;
}

} // namespace kesa
