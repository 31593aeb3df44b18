#include "kesa/gl/ui/kglui/show_widgets.h"

namespace kesa::kglui {

namespace {
constexpr int layer_row_height = 20;
constexpr int clip_item_style = 15;
} // namespace

layer_widget::layer_widget(std::string name, int id) : container(name, id, true, false, true, point{})
{
    set_edge_offset(0);
    set_item_spacing(0);
    compute_layout();
    set_size(get_width(), layer_row_height);
}

layer_clip_item::layer_clip_item(std::string name, int id, bool va) : item(name, id), va(va)
{
    set_style(clip_item_style);
}

keyframe_editor_widget::keyframe_editor_widget(std::string name, int id) : item(name, id) {}

} // namespace kesa::kglui
