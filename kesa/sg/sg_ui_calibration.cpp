// The scene editor's parts that live in the scene code: the calibration
// display of an output, the editor's state element and its snapshot undo
// action.
#include <GL/glew.h>

#include <istream>
#include <iterator>
#include <ostream>

#include "kesa/gl/gfx.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/sg/virtual_camera.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/undo_manager.h"
#include "kesa/xml_value_element.h"

namespace kesa::sg {

bool sg_ui::draw_calibration_output(primitive* pj, gl::texture_rectangle* texture)
{
    if (!KESA_ASSERT(pj))
        return false;
    auto& engine = structured_light_auto_calibration::instance();
    if (!pj->is_type_of(camera_type)) {
        std::int32_t width = 1920;
        std::int32_t height = 1080;
        if (pj->is_type_of(virtual_camera_type)) {
            const auto& res = static_cast<virtual_camera*>(pj)->projector_resolution_;
            width = res[0];
            height = res[1];
        }
        if (engine.is_busy()) {
            engine.draw_task_pattern(texture, pj->get_id(), width, height);
            return engine.is_busy();
        }
        if (engine.show_focus_grid_) {
            engine.draw_focus_grid_pattern(texture, pj->get_id(), width, height);
            return true;
        }
        return false;
    }
    if (!engine.show_map_debug_)
        return false;
    gl::texture_rectangle image = engine.camera_image(pj->get_id());
    if (image.is_valid()) {
        gl::GFX::instance().set_color(1.0f, 1.0f, 1.0f, 1.0f);
        image.draw(0.0f, 0.0f, 1.0f, 1.0f, true, true, false);
    }
    return true;
}

void sg_ui::write_data(std::ostream& os) const
{
    xml_utils::write_value_element(os, "selected_calibration_display_id", selected_calibration_display_id_);
    xml_utils::write_value_element(os, "task_mode", mode_);
    os << "<sg_cdo>\n";
    write_cdo(os, display_options_);
    os << "\n</sg_cdo>\n";
    write_pss(os, projection_study_);
}

std::ostream& write_sg_ui_data(std::ostream& os, const sg_ui& editor)
{
    os << "<" << "sg_ui_data" << ">" << '\n';
    editor.write_data(os);
    os << "</" << "sg_ui_data" << ">" << '\n';
    return os;
}

std::unique_ptr<undo_action> make_sg_ui_undo_action(undoable_object* owner, std::istream& snapshot)
{
    if (!owner || !owner->is_enabled() || !undo_manager::instance().is_enable_)
        return nullptr;
    auto action = std::make_unique<undo_action>(owner, "sg_ui_undo_action", "sg_ui_undo_action");
    action->undo_action_state.assign(std::istreambuf_iterator<char>(snapshot), std::istreambuf_iterator<char>());
    return action;
}

} // namespace kesa::sg
