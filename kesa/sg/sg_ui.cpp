#include "kesa/sg/sg_ui.h"

#include "kesa/log_stream.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"

namespace kesa::sg {

primitive* sg_ui::get_selected_calibration_display() const
{
    scene_graph* sg = get_scene_graph();
    if (mode_ != 1 || !sg || selected_calibration_display_id_ < 0)
        return nullptr;
    primitive* p = sg->get_primitive(selected_calibration_display_id_);
    if (!p)
        return nullptr;
    if (!is_output_primitive(*p)) {
        log_error("scene_graph") << "sg_ui::get_selected_calibration_display() : invalid calibration display";
        return nullptr;
    }
    return p;
}

primitive* sg_ui::get_current_primitive() const
{
    scene_graph* sg = get_scene_graph();
    return sg && current_primitive_id_ >= 0 ? sg->get_primitive(current_primitive_id_) : nullptr;
}

// The scene-tree panel and the editor's panel layout come with the editor's
// frame; until then the preset panels refresh their own controls alone.
void sg_ui::refresh_scene_tree_panel(kglui::container&) {}

void sg_ui::reapply_panel_sizes() {}

} // namespace kesa::sg
