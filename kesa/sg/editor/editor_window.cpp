// The editor window's size and visibility, reached through the toolkit's
// item ids.
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/editor/editor_frame.h"

namespace kesa::sg {

namespace {

constexpr std::int32_t window_offset = 1;
constexpr std::int32_t viewer_offset = 53;
constexpr std::int32_t view_container_offset = 54;
constexpr std::int32_t reference_object_offset = 9007;

} // namespace

void editor_frame::set_view_size(std::pair<std::int32_t, std::int32_t> size, std::int32_t view_mode)
{
    view_width_ = size.first;
    view_height_ = size.second;
    if (!kglui::kglui_interface::has_instance())
        return;
    auto& ui = kglui::kglui_interface::instance();
    if (auto* view = dynamic_cast<kglui::container*>(ui.get_item(ui_id_base_ + view_container_offset, 0))) {
        view->set_size(size.first, size.second);
        if (view_mode == 1 && view->is_title_bar_visible())
            view_height_ -= view->get_title_bar_size().y;
    }
    if (kglui::item* reference = ui.get_item(ui_id_base_ + reference_object_offset, 0))
        reference->set_size(size.first, size.second);
    if (kglui::item* viewer = ui.get_item(ui_id_base_ + viewer_offset, 0))
        viewer->set_size(view_width_, view_height_);
}

void editor_frame::set_window_visible(bool visible)
{
    if (!kglui::kglui_interface::has_instance())
        return;
    if (kglui::container* window = kglui::kglui_interface::instance().get_widget(ui_id_base_ + window_offset, 0))
        window->set_visible(visible);
}

void editor_frame::toggle_window()
{
    if (!kglui::kglui_interface::has_instance())
        return;
    kglui::container* window = kglui::kglui_interface::instance().get_widget(ui_id_base_ + window_offset, 0);
    if (window)
        window->set_visible(!(window->is_visible() && window->is_in_front()));
}

} // namespace kesa::sg
