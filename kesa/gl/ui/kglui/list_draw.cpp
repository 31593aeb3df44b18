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
    if (!drop_hover_ || !accepts_drops_ || children_.empty())
        return;
    std::vector<list_item*> collected;
    for (item* child : children_)
        if (child->get_type() == 14)
            collected.push_back(static_cast<list_item*>(child));
    KESA_ASSERT(collected.size() == rows_.size(), "list_items.size() == items_.size()");
    for (list_item* row : collected)
        row->set_drop_hover(false);
    auto& ui = kglui_interface::instance();
    if (drop_onto_rows_ && ui.current_mouse_event().ctrl) {
        const point at = ui.mouse_position();
        const point here = get_absolute_position();
        for (list_item* row : collected) {
            const point r{here.x + row->get_position().x + row->get_offset().x,
                          here.y + row->get_position().y + row->get_offset().y};
            if (row->is_visible() && row->hit_test({at.x - r.x, at.y - r.y})) {
                row->set_drop_hover(true);
                break;
            }
        }
        return;
    }
    if (!show_insertion_line_)
        return;
    const bool across = layout_mode_ == 1;
    const int length = row_width_ > 0 ? row_width_ : (across ? get_height() : get_width());
    auto marker = std::make_unique<line>(across ? 2 : length, across ? length : 2, 2.0f, across, invalid_id);
    marker->set_position(drop_line_position_);
    marker->draw({p.x + drop_line_position_.x, p.y + drop_line_position_.y}, alpha);
}

} // namespace kesa::kglui
