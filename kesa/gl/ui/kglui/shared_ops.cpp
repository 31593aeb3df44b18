// Small operations of the toolkit's bases that panels of every subsystem
// call directly.
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

bool item::was_drawn_this_frame() const
{
    return kglui_interface::has_instance() && last_draw_frame_ == kglui_interface::instance().frame_count();
}

int container::count_visible_before(int n) const
{
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const item* child = child_at(i);
        if (!child)
            break; // the rest are missing too
        if (child->is_visible())
            ++count;
    }
    return count;
}

void container::set_children_forward_mouse(bool on, bool recursive)
{
    for (item* child : children_) {
        child->set_forward_mouse(on);
        if (recursive && dynamic_cast<widget*>(child) && child->get_type() == 9)
            static_cast<container*>(child)->set_children_forward_mouse(on, true);
    }
}

void container::set_layout_direction(const int& direction)
{
    layout_mode_ = direction;
    update_size();
}

void container::set_visible_in_place(bool on)
{
    if (on != visible_) {
        visibility_time_ = ui_now_ms();
        visible_ = on;
        if (parent_)
            parent_->update_size();
    }
    if (!on)
        fade_ = 0.0f;
}

} // namespace kesa::kglui
