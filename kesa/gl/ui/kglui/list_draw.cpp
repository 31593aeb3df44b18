// The list's drawing beyond the container's: the marker of a row drag, and
// the combo box's drop-down that shares it.
#include <GL/glew.h>

#include <memory>

#include "kesa/gl/ui/kglui/combo_drop_down.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/kesa_utils.h"

namespace kesa::kglui {

combo::combo_drop_down::combo_drop_down() : list("", invalid_id, true, false, true, {0, 0})
{
    set_edge_offset(0);
    set_item_spacing(0);
}

void list::draw_children(const point& p, double alpha)
{
    container::draw_children(p, alpha);
    if (!drop_hover_ || !drag_over_ || rows_.empty())
        return;
    scroll_during_drag();
    for (list_item* row : rows_)
        row->set_drop_hover(false);
    if (drop_as_child_ && kglui_interface::instance().current_mouse_event().ctrl) {
        if (list_item* row = item_at(row_index_at(drop_position_)))
            row->set_drop_hover(true);
        return;
    }
    if (!show_drop_line_)
        return;
    const bool across = layout_mode_ != 0;
    const point row = items_size_;
    const point at = drop_line_position();
    auto marker = std::make_unique<line>(across ? 2 : row.x, across ? row.y : 2, 2.0f, across, invalid_id);
    marker->set_position(at);
    marker->draw({p.x + at.x, p.y + at.y}, alpha);
}

} // namespace kesa::kglui
