#include <algorithm>
#include <cmath>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

multipreview_widget::multipreview_widget(const std::string& name, int id, int tile_id)
    : widget(name, id, true, true, false, {0, 0}), tile_id_(tile_id)
{
    set_layout_mode(2);
}

multipreview_widget::multipreview_widget(const std::string& name, int id, int count, bool visible,
                                         bool title_bar_visible, bool fixed)
    : widget(name, id, visible, title_bar_visible, fixed, {0, 0}), tile_id_(id), preview_count_(count)
{
    set_layout_mode(2);
    update_size();
    resizable_ = true;
    set_item_spacing(2);
}

void multipreview_widget::arrange(int count, int width, int height)
{
    set_size(width, height);
    if (count > 0) {
        const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
        const int gap = 20 / columns;
        int side = get_width() / columns - gap;
        if (get_height() < side * columns)
            side = get_height() / columns - gap;
        // A small panel with many tiles still gets tiles that can be drawn.
        side = std::max(side, 1);
        if (point{side, side} != tile_size_) {
            tile_size_ = {side, side};
            update_size();
        }
    }
    set_tile_count(count);
}

void multipreview_widget::set_tile_count(int count)
{
    const std::vector<item*> tiles = get_children();
    if (count < 0 || count == static_cast<int>(tiles.size()))
        return;
    for (int i = static_cast<int>(tiles.size()) - 1; i >= count; --i)
        remove_child(tiles[i], true);
    for (int i = static_cast<int>(tiles.size()); i < count; ++i) {
        auto* tile = new widget_gl("", tile_id_, true, false, true, {0, 0});
        tile->set_size(tile_size_);
        add_item(tile);
    }
}

} // namespace kesa::kglui
